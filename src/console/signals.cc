// Placeholder until the terminal layer lands.
#include "console/signals.h"

#include <csignal>

namespace {
// Set by the SIGINT handler, read by the scans' key polls.
volatile sig_atomic_t g_interrupted = 0;
void on_interrupt(int) { g_interrupted = 1; }
}  // namespace

void install_signal_handlers() { std::signal(SIGINT, on_interrupt); }
bool interrupt_pending() { return g_interrupted != 0; }
void reset_interrupt() { g_interrupted = 0; }
