// Ctrl-C and the signals that end a run. The handler only records that an
// interrupt came (the one process-wide flag a handler may touch); the scans
// turn it into `abort_requested` when they poll.
#pragma once

// Installs the handlers for SIGINT (recorded), and for SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE (terminal restored, then the default action), and for
// SIGABRT, SIGSEGV, SIGFPE and SIGBUS (terminal restored, then the action
// they had before; a SIGBUS from a guarded mapping of a file cut short is
// turned into the file's end, see search/map_guard.h).
void install_signal_handlers();
// True once SIGINT has arrived in this process.
bool interrupt_pending();
// After a run that SIGINT ended, its ending lines written and the terminal
// restored: dies by SIGINT, as a program that catches it should, so that a
// shell loop or script running zelk stops too. Returns when no SIGINT came.
void end_by_interrupt();
// For tests: forget an interrupt seen before.
void reset_interrupt();
