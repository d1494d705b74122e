// Ctrl-C and the signals that end a run. The handler only records that an
// interrupt came (base/interrupt.h, the one process-wide flag a handler may
// touch); the scans turn it into `abort_requested` when they poll.
#pragma once

#include "base/interrupt.h"

// Installs the handlers for SIGINT (recorded), and for SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE (terminal restored, then the default action), and for
// SIGABRT, SIGSEGV, SIGFPE and SIGBUS (terminal restored, then the action
// they had before, but for a SIGBUS that the handler set below takes).
void install_signal_handlers();
// Set before install_signal_handlers: a SIGBUS raised by an access is first
// given to `handled`, and ends nothing when it returns true (the driver
// gives the guarded mappings' handler, which turns a mapped file cut short
// into the file's end). Must be async-signal-safe.
void set_bus_fault_handler(bool (*handled)(const void* addr));
// After a run that SIGINT ended, its ending lines written and the terminal
// restored: dies by SIGINT, as a program that catches it should, so that a
// shell loop or script running zelk stops too. Returns when no SIGINT came.
void end_by_interrupt();
