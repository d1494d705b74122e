// The signal handlers. SIGINT is only recorded (the one flag a handler may
// set; the key polls and the waits for a key read it). The signals that end
// the process put the terminal back first, then die as they would have;
// Ctrl-Z puts the modes back while stopped, and going on sets them again.
// Only async-signal-safe calls are made in the handlers.
#include "console/signals.h"

#include <errno.h>
#include <signal.h>

#include "base/interrupt.h"
#include "console/terminal.h"

namespace {

void on_interrupt(int) { note_interrupt(); }

// Asked first about every SIGBUS an access made (set once, before the
// handlers are installed).
bool (*g_bus_fault_handled)(const void* addr) = nullptr;

// Delivers `sig` again, unblocked, to whatever action it has now.
void raise_unblocked(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// Sets `sig` to its default action and delivers it again, now unblocked.
void die_by_default(int sig) {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise_unblocked(sig);
}

void on_fatal(int sig) {
  terminal_restore_for_signal();
  die_by_default(sig);
}

// What SIGABRT, SIGSEGV, SIGFPE and SIGBUS did before zelk's handlers (a
// sanitizer's report, or the default action).
struct sigaction g_previous_fault[NSIG];

// A fault or abort: the terminal is put back, then the signal takes the
// course it had before. A fault made by an instruction recurs when the
// handler returns; one sent (kill, raise, abort) is sent again.
void on_fault(int sig, siginfo_t* info, void*) {
  if (sig == SIGBUS && info && info->si_code > 0 && g_bus_fault_handled &&
      g_bus_fault_handled(info->si_addr))
    return;  // e.g. a mapped file cut short: the access now reads zeros
  terminal_restore_for_signal();
  sigaction(sig, &g_previous_fault[sig], nullptr);
  if (!info || info->si_code <= 0) raise_unblocked(sig);
}

void install_fault(int sig) {
  struct sigaction sa = {};
  sa.sa_sigaction = on_fault;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction == on_fault) return;  // installed already
  g_previous_fault[sig] = old;
  sigaction(sig, &sa, nullptr);
}

void install(int sig, void (*handler)(int), bool keep_ignored, int flags = SA_RESTART) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  struct sigaction old;
  if (keep_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
    return;  // a signal ignored by whoever started zelk (nohup, a background job) stays so
  sigaction(sig, &sa, nullptr);
}

void on_stop(int sig) {
  int saved_errno = errno;
  terminal_restore_for_signal();
  die_by_default(sig);  // stops here until SIGCONT
  install(sig, on_stop, false);
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  terminal_resume_after_stop();
  errno = saved_errno;
}

void on_resize(int) { terminal_note_resize(); }

}  // namespace

void install_signal_handlers() {
  // Not restarted: a read that waits (a FIFO, a terminal named as a file)
  // returns, so the reader may see the stop.
  install(SIGINT, on_interrupt, true, 0);
  install(SIGTERM, on_fatal, true);
  install(SIGHUP, on_fatal, true);
  install(SIGQUIT, on_fatal, true);
  install(SIGPIPE, on_fatal, true);
  // A mapped file cut short while it is searched ends where it was cut; any
  // other fault or an abort puts the terminal back before the process ends.
  install_fault(SIGBUS);
  install_fault(SIGSEGV);
  install_fault(SIGFPE);
  install_fault(SIGABRT);
  install(SIGTSTP, on_stop, true);
  install(SIGCONT, on_continue, false);
  install(SIGWINCH, on_resize, false);
}

void set_bus_fault_handler(bool (*handled)(const void* addr)) { g_bus_fault_handled = handled; }

void end_by_interrupt() {
  if (interrupt_pending()) die_by_default(SIGINT);
}
