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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/interrupt.h"
#include "console/write_all.h"

namespace {

// A terminal held still (Ctrl-S) longer than this loses the rest of a write
// rather than hanging zelk or a signal handler.
constexpr int kTerminalWaitMs = 1000;

// State shared with the signal handlers, which may run at any moment; set up
// once by open_process_console.
int g_tty_fd = -1;                         // /dev/tty, open for the whole run
struct termios g_saved_mode;               // the modes as zelk found them
struct termios g_run_mode;                 // keys one at a time, no echo
volatile sig_atomic_t g_mode_wanted = 0;   // the run mode belongs on the terminal
volatile sig_atomic_t g_mode_set = 0;      // the run mode is on the terminal now
volatile sig_atomic_t g_foreground = 0;    // zelk may draw on and read the terminal
volatile sig_atomic_t g_resumes = 0;       // times zelk went on after a stop
volatile sig_atomic_t g_resizes = 0;       // size changes signalled so far
volatile sig_atomic_t g_have_modes = 0;    // g_saved_mode and g_run_mode are filled in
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
constexpr long kForegroundEveryNs = 100000000;  // who owns the terminal, looked at this seldom
constexpr int kReplyWaitMs = 200;   // the terminal's answer to "where is the cursor"

bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// Takes the terminal for the search: its modes as they are now are the
// ones put back later (a job brought to the foreground finds the shell's
// modes there), and the search's mode is set. Signals are held off so that
// a handler never sees the saved modes half written.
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

// A terminal that cannot take control sequences: an editor's shell buffer,
// a compile window.
bool dumb_terminal() {
  const char* term = getenv("TERM");
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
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

class TerminalConsole;
// The console of the process, for the last look at a width change when the
// run ends; null once it is gone.
TerminalConsole* g_console = nullptr;

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(bool plain) : plain_(plain) {
    pending_.reserve(256);
    shadow_.reserve(256);
  }

  ~TerminalConsole() override {
    if (g_console == this) g_console = nullptr;
  }

  bool interactive() const override { return true; }
  bool con_plain() const override { return plain_; }
  bool con_in_foreground() override {
    look_at_owner();
    return g_foreground;
  }
  int64_t con_now_ms() override { return now_ns() / 1000000; }

  void con_get_cursor(int* row, int* col) override {
    if (plain_) {
      *row = 0;
      *col = col_;
      return;
    }
    if (layout_seen_ != g_resizes) note_resize();
    pending_ += "\x1b" "7";  // remembered exactly, for con_set_cursor back
    saved_ = true;
    moved_since_save_ = false;
    saved_col_ = col_;
    saved_resumes_ = g_resumes;
    *row = 0;
    *col = col_;
  }

  void con_set_cursor(int, int col) override {
    if (plain_) return;
    if (saved_ && moved_since_save_ && col == saved_col_ && saved_resumes_ == g_resumes) {
      pending_ += "\x1b" "8";
      col_ = col;
    } else {
      move_to_column(col);
    }
  }

  void con_write_text(const char* text, size_t len) override {
    if (plain_) {
      write_plain(text, len);
      return;
    }
    moved_since_save_ = true;
    if (drawn_from_ < 0) {
      read_size();
      drawn_columns_ = columns_;  // what is drawn now is laid out for this width
      layout_seen_ = size_seen_;
    }
    // Text that stands apart from what is on the row already (a prompt at
    // its column) can be moved as one piece when the width shrinks.
    if (col_ > 0 && (shadow_.size() < static_cast<size_t>(col_) || shadow_[col_ - 1] == ' ')) {
      piece_from_ = col_;
      piece_home_ = col_;
    }
    for (size_t i = 0; i < len; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\r') {
        pending_ += '\r';
        col_ = 0;
      } else if (c == '\n') {
        pending_ += '\n';
        col_ = 0;
        shadow_.clear();
        piece_from_ = -1;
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
    if (plain_) return;
    if (layout_seen_ != g_resizes) note_resize();  // what was drawn may have wrapped since
    // A piece moved left to fit a narrower screen is cleared where it is.
    if (piece_from_ >= 0 && col == piece_home_) col = piece_from_;
    if (col <= piece_from_) piece_from_ = -1;
    move_to_column(col);
    if (count == 0) return;
    pending_ += "\x1b[K";
    if (shadow_.size() > static_cast<size_t>(col)) shadow_.resize(col);
    if (drawn_from_ >= col) set_drawn_from(-1);
  }

  int kbd_read() override {
    if (layout_seen_ != g_resizes) note_resize();
    if (drawn_resumes_ != g_resumes) redraw_after_resume();
    if (interrupt_pending()) return kKeyCtrlC;
    if (in_pos_ == in_end_) {
      if (dead_) return kKeyNone;
      long now = now_ns();
      if (now - last_look_ < kLookEveryNs) return kKeyNone;
      last_look_ = now;
      if (now - last_owner_look_ >= kForegroundEveryNs) {
        last_owner_look_ = now;
        look_at_owner();
      }
      if (!g_foreground || !fill()) return kKeyNone;
    }
    return decode();
  }

  bool kbd_wait() override {
    bool ready = false;
    return wait_slice(-1, kWaitSliceMs, &ready);
  }

  bool kbd_wait_input(int fd, int timeout_ms) override {
    bool ready = false;
    // A search of the terminal itself (/dev/stdin): its bytes are the
    // file's, not keys.
    if (isatty(fd)) return fd_readable(fd, timeout_ms);
    if (!wait_slice(fd, timeout_ms, &ready) && !ready) return fd_readable(fd, timeout_ms);
    return ready;
  }

  void con_note_text(const char* text, size_t len) override {
    if (plain_) return;
    read_size();
    drawn_columns_ = columns_;
    layout_seen_ = size_seen_;
    shadow_.assign(text, len);
    size_t first = shadow_.find_first_not_of(' ');
    col_ = static_cast<int>(len);
    piece_from_ = -1;
    saved_ = false;
    drawn_resumes_ = g_resumes;
    set_drawn_from(first == std::string::npos ? -1 : 0);
  }

  void con_forget_text() override {
    shadow_.clear();
    col_ = 0;
    set_drawn_from(-1);
  }

  int con_rows() const override {
    read_size();
    return rows_;
  }

  int con_columns() const override {
    read_size();
    return columns_;
  }

  // Before the process ends: a width change not yet seen must not leave
  // wrapped rows of a status line behind.
  void settle() {
    if (layout_seen_ != g_resizes) note_resize();
  }

  void con_flush() override {
    if (g_foreground) write_all(g_tty_fd, pending_.data(), pending_.size(), kTerminalWaitMs);
    pending_.clear();
  }

 private:
  void read_size() const {
    if (size_seen_ == g_resizes && size_known_) return;
    size_seen_ = g_resizes;
    struct winsize ws;
    bool ok = ioctl(g_tty_fd, TIOCGWINSZ, &ws) == 0;
    columns_ = ok && ws.ws_col > 0 ? ws.ws_col : 80;
    rows_ = ok && ws.ws_row > 0 ? ws.ws_row : 25;
    size_known_ = true;
  }

  // A dumb terminal gets the text as it is, nothing drawn over.
  void write_plain(const char* text, size_t len) {
    for (size_t i = 0; i < len; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      pending_ += (c < 0x20 && c != '\n' && c != '\r') || c == 0x7F ? '.' : static_cast<char>(c);
      col_ = c == '\n' || c == '\r' ? 0 : col_ + 1;
    }
  }

  // Whether zelk owns the terminal changed (fg after bg sends no signal):
  // take it up or stop drawing and reading.
  void look_at_owner() {
    if (g_tty_fd < 0 || !g_mode_wanted) return;
    bool fg = in_foreground(g_tty_fd);
    if (fg && !g_foreground) {
      take_terminal(g_tty_fd);
    } else if (!fg && g_foreground) {
      g_foreground = 0;
    }
  }

  // One wait for a key, or for `fd` as well when it is not -1; false when
  // no key can ever come.
  bool wait_slice(int fd, int timeout_ms, bool* fd_ready) {
    if (layout_seen_ != g_resizes) note_resize();
    if (drawn_resumes_ != g_resumes) redraw_after_resume();
    if (in_pos_ < in_end_) return true;
    if (dead_) return false;
    if (!g_foreground) {
      // Nothing drawn or read until zelk has the terminal again.
      if (fd >= 0)
        *fd_ready = fd_readable(fd, timeout_ms);
      else
        poll(nullptr, 0, timeout_ms);
      look_at_owner();
      if (drawn_resumes_ != g_resumes) redraw_after_resume();
      return true;
    }
    struct pollfd p[2] = {{g_tty_fd, POLLIN, 0}, {fd, POLLIN, 0}};
    int r = poll(p, fd >= 0 ? 2 : 1, timeout_ms);
    long now = now_ns();
    if (now - last_owner_look_ >= kForegroundEveryNs || r == 0) {
      last_owner_look_ = now;
      look_at_owner();
    }
    if (r > 0) {
      if (fd >= 0 && p[1].revents) *fd_ready = true;
      if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        dead_ = true;
        return false;
      }
      if (p[0].revents & POLLIN) fill();
    }
    return true;
  }

  // The width changed. A terminal that re-wraps its lines (tmux, most
  // others) may have wrapped what the console drew into the rows below its
  // start, carrying the cursor down with it; one that does not leaves the
  // cursor on its row. Which of the two happened is asked of the terminal
  // (the cursor's column) when the text was wider than the new width. The
  // rows are erased and the text is drawn again to fit.
  void note_resize() {
    layout_seen_ = g_resizes;
    read_size();
    int old_columns = drawn_columns_;
    drawn_columns_ = columns_;
    if (!g_foreground || plain_ || drawn_from_ < 0 || columns_ == old_columns) return;
    int up = 0;
    if (col_ >= columns_) {
      int at = cursor_column();
      if (at == col_ % columns_) up = col_ / columns_;
    }
    if (up > 0) {
      char seq[16];
      int n = snprintf(seq, sizeof seq, "\x1b[%dA", up);
      pending_.append(seq, static_cast<size_t>(n));
    }
    int from = std::min(drawn_from_, columns_ - 1);
    if (from == 0)
      pending_ += '\r';
    else
      pending_.append(column_seq_(from));
    pending_ += "\x1b[J";
    fit_to_width();
    drawn_resumes_ = g_resumes - 1;  // drawn again below, from the row's start
    redraw_after_resume();
  }

  std::string column_seq_(int col) {
    char seq[16];
    return std::string(seq, column_sequence(col, seq));
  }

  // Cuts the console's text to the width less one; a piece standing apart
  // (a prompt) moves left so that it still shows whole, and back towards
  // its own column when the screen widens again.
  void fit_to_width() {
    int room = std::max(1, columns_ - 1);
    if (piece_from_ >= 0) {
      std::string piece = shadow_.substr(static_cast<size_t>(piece_from_));
      size_t end = piece.find_last_not_of(' ');
      piece.resize(end == std::string::npos ? 0 : end + 1);
      int len = static_cast<int>(piece.size());
      int to = std::max(0, std::min(piece_home_, room - len - 3));
      shadow_.resize(static_cast<size_t>(piece_from_));
      if (shadow_.size() > static_cast<size_t>(to)) shadow_.resize(static_cast<size_t>(to));
      shadow_.resize(static_cast<size_t>(to), ' ');
      shadow_ += piece;
      if (saved_ && saved_col_ > to) saved_col_ = to;
      if (col_ >= piece_from_) col_ = col_ - piece_from_ + to;
      piece_from_ = to;
    }
    if (shadow_.size() > static_cast<size_t>(room)) shadow_.resize(static_cast<size_t>(room));
    col_ = std::min(col_, room);
  }

  // Asks the terminal where its cursor is ("ESC [ 6 n", answered with
  // "ESC [ row ; col R"); the keys typed meanwhile are kept. -1 when no
  // answer came.
  int cursor_column() {
    write_all(g_tty_fd, pending_.data(), pending_.size(), kTerminalWaitMs);
    pending_.clear();
    write_all(g_tty_fd, "\x1b[6n", 4, kTerminalWaitMs);
    long until = now_ns() + kReplyWaitMs * 1000000L;
    size_t scan_from = in_end_;
    for (;;) {
      // Look for the answer in what has been read.
      for (size_t i = scan_from; i + 1 < in_end_; ++i) {
        if (in_[i] != 27 || in_[i + 1] != '[') continue;
        size_t j = i + 2;
        int row = 0, col = 0;
        bool semi = false;
        while (j < in_end_ && ((in_[j] >= '0' && in_[j] <= '9') || in_[j] == ';')) {
          if (in_[j] == ';') semi = true;
          else if (semi) col = col * 10 + (in_[j] - '0');
          else row = row * 10 + (in_[j] - '0');
          ++j;
        }
        if (j < in_end_ && in_[j] == 'R' && semi && row > 0) {
          std::memmove(in_ + i, in_ + j + 1, in_end_ - j - 1);
          in_end_ -= j + 1 - i;
          return col - 1;
        }
      }
      long left = (until - now_ns()) / 1000000;
      if (left <= 0 || in_end_ == sizeof in_) return -1;
      if (in_pos_ > 0) {  // room at the end for the answer
        std::memmove(in_, in_ + in_pos_, in_end_ - in_pos_);
        in_end_ -= in_pos_;
        scan_from = scan_from > in_pos_ ? scan_from - in_pos_ : 0;
        in_pos_ = 0;
      }
      struct pollfd p = {g_tty_fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      ssize_t n = read(g_tty_fd, in_ + in_end_, sizeof in_ - in_end_);
      if (n > 0) in_end_ += static_cast<size_t>(n);
    }
  }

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
    if (plain_) return;
    fit_to_width();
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
      // "ESC [ row ; col R" is the terminal telling where its cursor is
      // (an answer that came late), not a key.
      if (c == 'R') return kKeyNone;
      if (c >= 0x40 && c <= 0x7E) return 0x100 | c;
      if (c < 0x20 || c > 0x3F) return 0x100 | '[';  // not a sequence after all
    }
  }

  bool plain_ = false;
  mutable int columns_ = 80;
  mutable int rows_ = 25;
  mutable bool size_known_ = false;
  mutable sig_atomic_t size_seen_ = 0;  // g_resizes when the size was read
  sig_atomic_t layout_seen_ = 0;        // g_resizes when the drawing was last fitted
  int drawn_columns_ = 80;              // the width the drawing was fitted to
  int piece_from_ = -1;     // where a piece standing apart starts now, or -1
  int piece_home_ = -1;     // the column it was written at
  long last_owner_look_ = 0;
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
    write_all(fd, g_erase, static_cast<size_t>(len), kTerminalWaitMs);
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
