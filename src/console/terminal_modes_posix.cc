// The terminal's modes and who owns it: the search's mode set while zelk
// has the terminal (keys one at a time without echo, NOFLSH), put back on
// every way out and while stopped, and taken up again after fg.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "console/terminal.h"
#include "console/terminal_posix.h"

namespace tty {

int g_tty_fd = -1;
struct termios g_saved_mode;
struct termios g_run_mode;
volatile sig_atomic_t g_mode_wanted = 0;
volatile sig_atomic_t g_mode_set = 0;
volatile sig_atomic_t g_foreground = 0;
volatile sig_atomic_t g_resumes = 0;
volatile sig_atomic_t g_resizes = 0;
volatile sig_atomic_t g_have_modes = 0;
char g_erase[32];
volatile sig_atomic_t g_erase_len = 0;
TerminalConsole* g_console = nullptr;

bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// A job brought to the foreground finds the shell's modes there: those are
// the ones put back later. Signals are held off so that a handler never
// sees the saved modes half written.
void take_terminal(int fd) {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  if (!g_mode_set) {
    struct termios mode;
    if (tcgetattr(fd, &mode) == 0) {
      g_saved_mode = mode;
      mode.c_lflag &= ~(ICANON | ECHO | ECHONL);
      // What is written stays queued when Ctrl-C or Ctrl-Z is typed: the
      // screen loses no row, and no header, of what zelk wrote.
      mode.c_lflag |= NOFLSH;
      // Reads of zelk's own descriptor never wait (O_NONBLOCK); other readers
      // of the terminal, such as a search of /dev/stdin, wait for a byte.
      mode.c_cc[VMIN] = 1;
      mode.c_cc[VTIME] = 0;
      g_run_mode = mode;
      g_have_modes = 1;
      if (tcsetattr(fd, TCSANOW, &g_run_mode) == 0) g_mode_set = 1;
    }
  }
  g_foreground = 1;
  g_resumes = g_resumes + 1;  // what the console had on screen is drawn again
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

long now_ns() {
  struct timespec ts;
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);  // no system call: cheap per line
#else
  clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
  return ts.tv_sec * 1000000000L + ts.tv_nsec;
}

TerminalConsole::TerminalConsole(bool plain) : plain_(plain) {
  pending_.reserve(256);
  shadow_.reserve(256);
}

TerminalConsole::~TerminalConsole() {
  if (g_console == this) g_console = nullptr;
}

bool TerminalConsole::con_in_foreground() {
  look_at_owner();
  return g_foreground;
}

// /dev/tty is a device of its own: the terminal behind it is the
// controlling terminal of zelk's session, which is the one `fd` is when the
// terminal names that session.
bool TerminalConsole::con_is_own_terminal(int fd) {
  if (g_tty_fd < 0 || !isatty(fd)) return false;
  const pid_t session = tcgetsid(fd);
  return session != -1 && session == getsid(0);
}

// The modes go back to those zelk found, as after a stop, and the run's
// mode is no longer wanted, so that neither the look at who owns the
// terminal nor a resume after fg sets it again meanwhile.
void TerminalConsole::con_step_aside() {
  if (aside_) return;
  con_flush();
  aside_ = true;
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  g_mode_wanted = 0;
  if (g_mode_set && in_foreground(g_tty_fd)) tcsetattr(g_tty_fd, TCSANOW, &g_saved_mode);
  g_mode_set = 0;
  g_foreground = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void TerminalConsole::con_take_back() {
  if (!aside_) return;
  aside_ = false;
  g_mode_wanted = 1;
  look_at_owner();
}

void TerminalConsole::look_at_owner() {
  if (g_tty_fd < 0 || !g_mode_wanted) return;
  bool fg = in_foreground(g_tty_fd);
  if (fg && !g_foreground) {
    take_terminal(g_tty_fd);
  } else if (!fg && g_foreground) {
    g_foreground = 0;
  }
}

}  // namespace tty

namespace {

// A terminal that cannot take control sequences: an editor's shell buffer,
// a compile window.
bool dumb_terminal() {
  const char* term = getenv("TERM");
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

bool is_dev_null(const struct stat& st) {
  struct stat null_st;
  return S_ISCHR(st.st_mode) && stat("/dev/null", &null_st) == 0 &&
         st.st_rdev == null_st.st_rdev;
}

}  // namespace

using namespace tty;

std::unique_ptr<Console> open_process_console() {
  struct stat st;
  if (fstat(1, &st) != 0) return std::make_unique<NullConsole>();
  if (!isatty(1) && !S_ISREG(st.st_mode) && !is_dev_null(st))
    return std::make_unique<NullConsole>();  // a pipe: the other end owns the terminal
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::make_unique<NullConsole>();
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    close(fd);
    return std::make_unique<NullConsole>();
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_tty_fd = fd;
  g_mode_wanted = 1;
  // A job started in the background leaves the terminal alone until it is
  // brought to the foreground.
  if (in_foreground(fd)) take_terminal(fd);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(restore_terminal);
  }
  auto console = std::make_unique<TerminalConsole>(dumb_terminal());
  g_console = console.get();
  return console;
}

bool terminal_takes_color() {
  const char* no_color = getenv("NO_COLOR");
  if (no_color != nullptr && *no_color != '\0') return false;
  return !dumb_terminal();
}

bool fd_readable(int fd, int timeout_ms) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) > 0;
}

void terminal_restore_for_signal() {
  int fd = g_tty_fd;
  if (fd < 0 || !in_foreground(fd)) return;  // in the background: nothing to undo
  int len = g_erase_len;
  std::atomic_signal_fence(std::memory_order_acquire);  // the bytes after the length
  if (len > 0) {
    g_erase_len = 0;
    write_terminal(fd, g_erase, static_cast<size_t>(len));
  }
  if (g_mode_set) {
    tcsetattr(fd, TCSANOW, &g_saved_mode);
    g_mode_set = 0;
  }
}

void terminal_resume_after_stop() {
  int fd = g_tty_fd;
  if (fd < 0 || !g_mode_wanted || !g_have_modes) return;
  g_foreground = in_foreground(fd);
  if (g_foreground && !g_mode_set && tcsetattr(fd, TCSANOW, &g_run_mode) == 0) g_mode_set = 1;
  g_resumes = g_resumes + 1;
}

void terminal_note_resize() { g_resizes = g_resizes + 1; }

void restore_terminal() {
  if (g_console && g_mode_wanted) g_console->settle();
  g_mode_wanted = 0;
  terminal_restore_for_signal();
}
