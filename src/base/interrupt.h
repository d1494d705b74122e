// The one flag a signal handler sets: SIGINT (Ctrl-C) has come. Every layer
// may look at it (a read that a signal ended, a wait for a key); only the
// handler (console/signals.cc) sets it.
#pragma once

// True once SIGINT has arrived in this process.
bool interrupt_pending();
// Records SIGINT. Async-signal-safe.
void note_interrupt();
// For tests, and for the help screen, which ends with status 0 however it
// was stopped: forget an interrupt seen before.
void reset_interrupt();
