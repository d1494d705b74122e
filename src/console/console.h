// The screen and keyboard as the search needs them: a cursor, text written
// at it, cells blanked, and one key read without waiting. The status line and
// the pause prompt are drawn through this interface; it is abstract so that
// tests can use the in-memory 25x80 screen of tests/console/screen_model.h instead of a
// real terminal.
#pragma once

#include <cstddef>
#include <cstdint>

// Key codes the program acts on; every other non-zero code is "some key".
enum : int {
  kKeyNone = 0,
  kKeyCtrlC = 3,
  kKeyBackspace = 8,
  kKeyEsc = 27,
  kKeySpace = 32,
};

// Whether `fd` can be read (data, its end or an error) within `timeout_ms`.
bool fd_readable(int fd, int timeout_ms);

class Console {
 public:
  virtual ~Console() = default;

  // Whether this console is drawn and read at all. A console that is not
  // interactive (no terminal of its own) draws nothing and never has a key.
  virtual bool interactive() const = 0;

  // The cursor's row and column, 0-based. A real terminal knows only the
  // column it left the cursor at; its row is always "the current row".
  virtual void con_get_cursor(int* row, int* col) = 0;
  virtual void con_set_cursor(int row, int col) = 0;
  // Writes text at the cursor, with wrap and scroll; the cursor ends after.
  virtual void con_write_text(const char* text, size_t len) = 0;
  // Moves the cursor to (row, col) and blanks count cells from there; the
  // cursor stays at (row, col).
  virtual void con_clear_cells(int row, int col, int count) = 0;
  // One waiting key, or 0 at once when none is waiting.
  virtual int kbd_read() = 0;
  // Width of the screen in columns (80 for the model).
  virtual int con_columns() const = 0;
  // Whether zelk may draw on and read the terminal now: a job in the
  // background leaves it alone (and waits for no key) until brought to the
  // foreground.
  virtual bool con_in_foreground() { return interactive(); }
  // Height of the screen in rows (25 for the model).
  virtual int con_rows() const { return 25; }
  // A terminal that takes no control sequences (TERM=dumb): nothing is
  // drawn at the cursor there, and prompts are plain lines of text.
  virtual bool con_plain() const { return false; }
  // A clock for deciding when something is worth drawing, in milliseconds.
  virtual int64_t con_now_ms() { return 0; }
  // Flushes anything drawn so far to the device.
  virtual void con_flush() {}
  // Blocks a short while (a tenth of a second or so) until a key may be
  // waiting or a signal arrives, for a caller that waits for a key; returns
  // false when no key can ever come, so that no wait goes on forever.
  virtual bool kbd_wait() { return false; }
  // Blocks up to `timeout_ms` until `fd` (a file being searched that may
  // keep zelk waiting: a pipe, a FIFO, a terminal) can be read, a key may be
  // waiting or a signal arrives; true when `fd` can be read.
  virtual bool kbd_wait_input(int fd, int timeout_ms) { return fd_readable(fd, timeout_ms); }
  // Text written on standard output at the cursor's row that belongs to the
  // console until con_forget_text (the help's prompt): erased while zelk is
  // stopped, drawn again after.
  virtual void con_note_text(const char*, size_t) {}
  virtual void con_forget_text() {}
  // The column that the next text written at the cursor (a prompt) belongs
  // at: a screen too narrow for it there gets it further left, and it goes
  // back there when the screen widens again.
  virtual void con_home_column(int) {}
  // Whether `fd` is this console's terminal itself.
  virtual bool con_is_own_terminal(int) { return false; }
  // While that terminal is searched as standard input, the user types the
  // input there: con_step_aside leaves the terminal's modes as zelk found
  // them (a line at a time, with echo) and makes the console draw nothing
  // and read no key, as one that is not interactive, until con_take_back.
  virtual void con_step_aside() {}
  virtual void con_take_back() {}
};


// A console with no screen and no keyboard: what a run without a terminal
// of its own (a pipe, a background job, cron) gets.
class NullConsole : public Console {
 public:
  bool interactive() const override { return false; }
  void con_get_cursor(int* row, int* col) override { *row = 0; *col = 0; }
  void con_set_cursor(int, int) override {}
  void con_write_text(const char*, size_t) override {}
  void con_clear_cells(int, int, int) override {}
  int kbd_read() override { return 0; }
  int con_columns() const override { return 80; }
};
