// The SIGINT flag: a sig_atomic_t, the only kind a handler may write.
#include "base/interrupt.h"

#include <signal.h>

namespace {

// Set by the SIGINT handler, read by the key polls, the waits and the reads.
volatile sig_atomic_t g_interrupted = 0;

}  // namespace

bool interrupt_pending() { return g_interrupted != 0; }
void note_interrupt() { g_interrupted = 1; }
void reset_interrupt() { g_interrupted = 0; }
