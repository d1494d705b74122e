// The real terminal: /dev/tty, its keyboard in non-canonical mode without
// echo, and the status line and the pause prompt drawn at the cursor's row
// with control sequences (carriage return, cursor column, erase in line,
// save and restore cursor). The cursor's row is always "the current row":
// the terminal is never asked where its cursor is.
#include "console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/signals.h"

namespace {

// State shared with the signal handlers, which may run at any moment; set up
// once by open_process_console.
int g_tty_fd = -1;                         // /dev/tty, open for the whole run
struct termios g_saved_mode;               // the modes as zelk found them
struct termios g_run_mode;                 // keys one at a time, no echo
volatile sig_atomic_t g_mode_wanted = 0;   // the run mode belongs on the terminal
volatile sig_atomic_t g_mode_set = 0;      // the run mode is on the terminal now
volatile sig_atomic_t g_foreground = 0;    // zelk may draw on and read the terminal
volatile sig_atomic_t g_resumes = 0;       // times zelk went on after a stop
volatile sig_atomic_t g_resized = 1;       // the width must be asked again
// The bytes that erase what the console left on the current row (a status
// line or a pause prompt), kept ready for a handler; empty when nothing is.
// The length is 0 while the bytes change and is set only once they are all
// in place: signal fences keep the compiler from moving the (plain) byte
// stores across the (volatile) length stores, or the handler's reads of the
// bytes before its read of the length.
char g_erase[32];
volatile sig_atomic_t g_erase_len = 0;

constexpr int kEscWaitMs = 30;      // a lone Esc: no next byte within this
constexpr long kLookEveryNs = 1000000;  // the keyboard is looked at this seldom
constexpr int kWaitSliceMs = 100;   // one wait for a key at a prompt

bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// Writes to the terminal (a non-blocking descriptor); a terminal held still
// (Ctrl-S) for a second loses the rest rather than hanging a handler.
void write_all(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) > 0) continue;
      return;
    }
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}

// Appends "ESC [ <n> G" (cursor to column n, 1-based) to `out`.
size_t column_sequence(int col, char* out) {
  char digits[12];
  int n = 0;
  unsigned v = static_cast<unsigned>(col) + 1;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  size_t len = 0;
  out[len++] = '\x1b';
  out[len++] = '[';
  while (n) out[len++] = digits[--n];
  out[len++] = 'G';
  return len;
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

bool is_dev_null(const struct stat& st) {
  struct stat null_st;
  return S_ISCHR(st.st_mode) && stat("/dev/null", &null_st) == 0 &&
         st.st_rdev == null_st.st_rdev;
}

class TerminalConsole : public Console {
 public:
  TerminalConsole() {
    pending_.reserve(256);
    shadow_.reserve(256);
  }

  bool interactive() const override { return true; }

  void con_get_cursor(int* row, int* col) override {
    pending_ += "\x1b" "7";  // remembered exactly, for con_set_cursor back
    saved_ = true;
    moved_since_save_ = false;
    saved_col_ = col_;
    saved_resumes_ = g_resumes;
    *row = 0;
    *col = col_;
  }

  void con_set_cursor(int, int col) override {
    if (saved_ && moved_since_save_ && col == saved_col_ && saved_resumes_ == g_resumes) {
      pending_ += "\x1b" "8";
      col_ = col;
    } else {
      move_to_column(col);
    }
  }

  void con_write_text(const char* text, size_t len) override {
    moved_since_save_ = true;
    for (size_t i = 0; i < len; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\r') {
        pending_ += '\r';
        col_ = 0;
      } else if (c == '\n') {
        pending_ += '\n';
        col_ = 0;
        shadow_.clear();
        set_drawn_from(-1);  // what was drawn is left on the row above
      } else {
        // The text is shown, never acted on.
        char shown = (c < 0x20 || c == 0x7F) ? '.' : static_cast<char>(c);
        pending_ += shown;
        if (shadow_.size() <= static_cast<size_t>(col_)) shadow_.resize(col_ + 1, ' ');
        shadow_[col_] = shown;
        if (drawn_from_ < 0 || col_ < drawn_from_) set_drawn_from(col_);
        ++col_;
      }
    }
  }

  void con_clear_cells(int, int col, int count) override {
    move_to_column(col);
    if (count == 0) return;
    pending_ += "\x1b[K";
    if (shadow_.size() > static_cast<size_t>(col)) shadow_.resize(col);
    if (drawn_from_ >= col) set_drawn_from(-1);
  }

  int kbd_read() override {
    if (drawn_resumes_ != g_resumes) redraw_after_resume();
    if (interrupt_pending()) return kKeyCtrlC;
    if (in_pos_ == in_end_) {
      if (dead_ || !g_foreground) return kKeyNone;
      long now = now_ns();
      if (now - last_look_ < kLookEveryNs) return kKeyNone;
      last_look_ = now;
      if (!fill()) return kKeyNone;
    }
    return decode();
  }

  bool kbd_wait() override {
    if (drawn_resumes_ != g_resumes) redraw_after_resume();
    if (in_pos_ < in_end_) return true;
    if (dead_) return false;
    if (!g_foreground) {
      poll(nullptr, 0, kWaitSliceMs);  // stopped drawing and reading until fg
      return true;
    }
    struct pollfd p = {g_tty_fd, POLLIN, 0};
    int r = poll(&p, 1, kWaitSliceMs);
    if (r > 0) {
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        dead_ = true;
        return false;
      }
      fill();
    }
    return true;
  }

  int con_columns() const override {
    if (g_resized) {
      g_resized = 0;
      struct winsize ws;
      columns_ = (ioctl(g_tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) ? ws.ws_col : 80;
    }
    return columns_;
  }

  void con_flush() override {
    if (g_foreground) write_all(g_tty_fd, pending_.data(), pending_.size());
    pending_.clear();
  }

 private:
  void move_to_column(int col) {
    moved_since_save_ = true;
    if (col == 0) {
      pending_ += '\r';
    } else {
      char seq[16];
      pending_.append(seq, column_sequence(col, seq));
    }
    col_ = col;
  }

  // Keeps g_erase the bytes that erase the row from `col` on.
  void set_drawn_from(int col) {
    drawn_from_ = col;
    g_erase_len = 0;
    if (col < 0) return;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // no text before the bytes change
    size_t n = 0;
    if (col == 0) {
      g_erase[n++] = '\r';
      std::memcpy(g_erase + n, "\x1b[K", 3);
      n += 3;
    } else {
      // A prompt: erased, and the cursor back where the prompt found it.
      n = column_sequence(col, g_erase);
      std::memcpy(g_erase + n, "\x1b[K\x1b" "8", 5);
      n += 5;
    }
    std::atomic_signal_fence(std::memory_order_release);  // every byte before the length
    g_erase_len = static_cast<sig_atomic_t>(n);
  }

  // A stop erased what the console had on its row (a status line, a pause
  // prompt still waiting for its key); once zelk is back in the foreground
  // it is drawn again on the row the cursor now stands on.
  void redraw_after_resume() {
    if (!g_foreground) return;  // until fg: nothing can be drawn
    drawn_resumes_ = g_resumes;
    size_t first = shadow_.find_first_not_of(' ');
    if (first == std::string::npos) return;
    size_t end = shadow_.find_last_not_of(' ') + 1;
    int back_to = col_;
    if (saved_) {
      // Where a prompt puts the cursor back to, on this row now.
      move_to_column(saved_col_);
      pending_ += "\x1b" "7";
      saved_resumes_ = g_resumes;
    }
    move_to_column(static_cast<int>(first));
    pending_.append(shadow_, first, end - first);
    set_drawn_from(static_cast<int>(first));
    move_to_column(back_to);
    con_flush();
  }

  // Reads what is waiting, without waiting.
  bool fill() {
    if (in_pos_ == in_end_) in_pos_ = in_end_ = 0;
    if (in_end_ == sizeof in_) return true;
    ssize_t n = read(g_tty_fd, in_ + in_end_, sizeof in_ - in_end_);
    if (n > 0) {
      in_end_ += static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) dead_ = true;
    return false;
  }

  // Whether a next byte is there, waiting up to kEscWaitMs for it.
  bool next_byte_soon() {
    if (in_pos_ < in_end_) return true;
    if (dead_ || !g_foreground) return false;
    in_pos_ = in_end_ = 0;  // all handed out: room from the start
    struct pollfd p = {g_tty_fd, POLLIN, 0};
    if (poll(&p, 1, kEscWaitMs) <= 0 || !(p.revents & POLLIN)) return false;
    ssize_t n = read(g_tty_fd, in_ + in_end_, sizeof in_ - in_end_);
    if (n <= 0) return false;
    in_end_ += static_cast<size_t>(n);
    return true;
  }

  // One key from the bytes read: a cursor or function key's sequence
  // ("ESC [" or "ESC O" and what follows) is one code of 256 or more.
  int decode() {
    unsigned char b = in_[in_pos_++];
    if (b == 127 || b == 8) return kKeyBackspace;
    if (b == 0) return 0x300;  // Ctrl-@: a key, not "no key"
    if (b != 27) return b;
    if (!next_byte_soon()) return kKeyEsc;
    unsigned char second = in_[in_pos_];
    if (second == 27) return kKeyEsc;  // Esc twice: the second is its own key
    ++in_pos_;
    if (second == 'O') {
      if (!next_byte_soon()) return 0x100 | 'O';
      return 0x100 | in_[in_pos_++];
    }
    if (second != '[') return 0x200 | second;  // Alt and a key
    // Parameters and intermediates, up to the final byte (0x40-0x7E).
    for (;;) {
      if (!next_byte_soon()) return 0x100 | '[';
      unsigned char c = in_[in_pos_++];
      if (c >= 0x40 && c <= 0x7E) return 0x100 | c;
      if (c < 0x20 || c > 0x3F) return 0x100 | '[';  // not a sequence after all
    }
  }

  mutable int columns_ = 80;
  std::string pending_;     // drawn, not yet written
  int col_ = 0;             // where the console last left the cursor
  bool saved_ = false;
  bool moved_since_save_ = false;
  int saved_col_ = 0;
  sig_atomic_t saved_resumes_ = 0;
  int drawn_from_ = -1;     // the console's text on the current row starts here
  std::string shadow_;      // the console's text on the current row, by column
  sig_atomic_t drawn_resumes_ = 0;  // g_resumes when the row was last drawn
  unsigned char in_[64];    // keyboard bytes read and not yet handed out
  size_t in_pos_ = 0;
  size_t in_end_ = 0;
  long last_look_ = 0;
  bool dead_ = false;       // the terminal hung up: no key will come
};

}  // namespace

std::unique_ptr<Console> open_process_console() {
  struct stat st;
  if (fstat(1, &st) != 0) return std::make_unique<NullConsole>();
  if (!isatty(1) && !S_ISREG(st.st_mode) && !is_dev_null(st))
    return std::make_unique<NullConsole>();  // a pipe: the other end owns the terminal
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::make_unique<NullConsole>();
  struct termios mode;
  if (!in_foreground(fd) || tcgetattr(fd, &mode) != 0) {
    close(fd);
    return std::make_unique<NullConsole>();
  }
  g_saved_mode = mode;
  mode.c_lflag &= ~(ICANON | ECHO | ECHONL);
  // Reads of zelk's own descriptor never wait (O_NONBLOCK); other readers of
  // the terminal, such as a search of /dev/stdin, wait for a byte as usual.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  g_run_mode = mode;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_tty_fd = fd;
  g_foreground = 1;
  g_mode_wanted = 1;
  if (tcsetattr(fd, TCSANOW, &g_run_mode) == 0) g_mode_set = 1;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(restore_terminal);
  }
  return std::make_unique<TerminalConsole>();
}

void terminal_restore_for_signal() {
  int fd = g_tty_fd;
  if (fd < 0 || !in_foreground(fd)) return;  // in the background: nothing to undo
  int len = g_erase_len;
  std::atomic_signal_fence(std::memory_order_acquire);  // the bytes after the length
  if (len > 0) {
    g_erase_len = 0;
    write_all(fd, g_erase, static_cast<size_t>(len));
  }
  if (g_mode_set) {
    tcsetattr(fd, TCSANOW, &g_saved_mode);
    g_mode_set = 0;
  }
}

void terminal_resume_after_stop() {
  int fd = g_tty_fd;
  if (fd < 0 || !g_mode_wanted) return;
  g_foreground = in_foreground(fd);
  if (g_foreground && !g_mode_set && tcsetattr(fd, TCSANOW, &g_run_mode) == 0) g_mode_set = 1;
  g_resumes = g_resumes + 1;
}

void terminal_note_resize() { g_resized = 1; }

void restore_terminal() {
  g_mode_wanted = 0;
  terminal_restore_for_signal();
}
