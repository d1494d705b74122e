// What the three parts of the real terminal share: the state the signal
// handlers read (the terminal's descriptor, its modes, what to erase), a
// few small helpers, and the console class whose members are defined by
// part: the modes and who owns the terminal (terminal_modes_posix.cc), the
// drawing at the cursor's row (terminal_draw_posix.cc), and the keys read
// and waited for (terminal_keys_posix.cc).
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/write_all.h"

namespace tty {

// Set up once by open_process_console; read by the signal handlers, which
// may run at any moment.
extern int g_tty_fd;                         // /dev/tty, open for the whole run
extern struct termios g_saved_mode;          // the modes as zelk found them
extern struct termios g_run_mode;            // keys one at a time, no echo
extern volatile sig_atomic_t g_mode_wanted;  // the run mode belongs on the terminal
extern volatile sig_atomic_t g_mode_set;     // the run mode is on the terminal now
extern volatile sig_atomic_t g_foreground;   // zelk may draw on and read the terminal
extern volatile sig_atomic_t g_resumes;      // times zelk went on after a stop
extern volatile sig_atomic_t g_resizes;      // size changes signalled so far
extern volatile sig_atomic_t g_have_modes;   // g_saved_mode and g_run_mode are filled in
// The bytes that erase what the console left on the current row (a status
// line or a pause prompt), kept ready for a handler; empty when nothing is.
// The length is 0 while the bytes change and is set only once they are all
// in place (see set_drawn_from).
extern char g_erase[32];
extern volatile sig_atomic_t g_erase_len;

constexpr long kForegroundEveryNs = 100000000;  // who owns the terminal, looked at this seldom

bool in_foreground(int fd);
// Takes the terminal for the search: the modes found there are the ones
// put back later, and the search's mode is set.
void take_terminal(int fd);
// Writes to the terminal (a non-blocking descriptor); a terminal held still
// (Ctrl-S) for a second loses the rest rather than hanging a handler.
constexpr int kTerminalWaitMs = 1000;
inline void write_terminal(int fd, const char* data, size_t len) {
  write_all(fd, data, len, kTerminalWaitMs);
}
// Puts "ESC [ <n> G" (cursor to column col, 0-based) at `out`; its length.
size_t column_sequence(int col, char* out);
// A cheap monotonic clock, in nanoseconds.
long now_ns();

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(bool plain);
  ~TerminalConsole() override;

  bool interactive() const override { return !aside_; }
  bool con_plain() const override { return plain_; }
  bool con_in_foreground() override;
  int64_t con_now_ms() override { return now_ns() / 1000000; }

  // Drawing (terminal_draw_posix.cc).
  void con_get_cursor(int* row, int* col) override;
  void con_set_cursor(int row, int col) override;
  void con_write_text(const char* text, size_t len) override;
  void con_clear_cells(int row, int col, int count) override;
  void con_note_text(const char* text, size_t len) override;
  void con_forget_text() override;
  void con_home_column(int col) override { home_wanted_ = col; }
  bool con_is_own_terminal(int fd) override;
  void con_step_aside() override;
  void con_take_back() override;
  int con_rows() const override;
  int con_columns() const override;
  void con_flush() override;
  // Before the process ends: a width change not yet seen must not leave
  // wrapped rows of a status line behind.
  void settle();

  // Keys (terminal_keys_posix.cc).
  int kbd_read() override;
  bool kbd_wait() override;
  bool kbd_wait_input(int fd, int timeout_ms) override;

 private:
  // Modes (terminal_modes_posix.cc).
  void look_at_owner();

  // Drawing.
  void read_size() const;
  void write_plain(const char* text, size_t len);
  void note_resize();
  void fit_to_width();
  void move_to_column(int col);
  void set_drawn_from(int col);
  void redraw_after_resume();

  // Keys.
  bool wait_slice(int fd, int timeout_ms, bool* fd_ready);
  // Asks the terminal where its cursor is: its column, and its row in
  // `*row` when given; -1 when no answer came.
  int cursor_column(int* row = nullptr);
  bool fill();
  bool next_byte_soon();
  int decode();

  bool plain_ = false;
  bool aside_ = false;      // standard input, this terminal, is being typed
  mutable int columns_ = 80;
  mutable int rows_ = 25;
  mutable bool size_known_ = false;
  mutable sig_atomic_t size_seen_ = 0;  // g_resizes when the size was read
  sig_atomic_t layout_seen_ = 0;        // g_resizes when the drawing was last fitted
  int drawn_columns_ = 80;              // the width the drawing was fitted to
  int piece_from_ = -1;     // where a piece standing apart starts now, or -1
  int piece_home_ = -1;     // the column it belongs at when the width allows
  int piece_at_ = -1;       // the column it was written at
  int home_wanted_ = -1;    // that column for the next piece, when told
  long last_owner_look_ = 0;
  std::string pending_;     // drawn, not yet written
  int col_ = 0;             // where the console last left the cursor
  bool saved_ = false;
  bool moved_since_save_ = false;
  int saved_col_ = 0;
  sig_atomic_t saved_resumes_ = 0;
  int drawn_from_ = -1;     // the console's text on the current row starts here
  // The console's text on the current row, a glyph's bytes for each column
  // it takes ("" for a wide glyph's second column, " " for a blank one).
  std::vector<std::string> shadow_;
  void put_glyph(const char* bytes, size_t n, int columns);
  sig_atomic_t drawn_resumes_ = 0;  // g_resumes when the row was last drawn
  unsigned char in_[64];    // keyboard bytes read and not yet handed out
  size_t in_pos_ = 0;
  size_t in_end_ = 0;
  long last_look_ = 0;
  bool dead_ = false;       // the terminal hung up: no key will come
};

// The console of the process, for the last look at a width change when the
// run ends; null once it is gone.
extern TerminalConsole* g_console;

}  // namespace tty
