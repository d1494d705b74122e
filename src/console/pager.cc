// The pauses and the keys that steer a running search. A Ctrl-C that came
// as a signal counts as the key 3 wherever a key is read.
#include "console/pager.h"

#include <algorithm>

#include "console/console.h"
#include "base/interrupt.h"
#include "console/status.h"
#include "console/writer.h"

namespace {

constexpr char kPausePrompt[] = "-- Pause --";
constexpr int kPromptColumn = 65;
constexpr int kPromptCells = 14;  // blanked afterwards: columns 65 to 78
constexpr int kInputWaitMs = 100;  // one look at the keys while a read would wait

// Waits until one key comes; an interrupt ends the wait as Ctrl-C. A console
// that can never have a key ends the wait with no key.
int wait_for_key(Console& c) {
  for (;;) {
    if (interrupt_pending()) return kKeyCtrlC;
    int key = c.kbd_read();
    if (key != kKeyNone) return key;
    if (interrupt_pending()) return kKeyCtrlC;
    if (!c.kbd_wait()) return kKeyNone;
  }
}

// The key read without waiting, an interrupt counting as Ctrl-C.
int next_key(Console& c) {
  if (interrupt_pending()) return kKeyCtrlC;
  return c.kbd_read();
}

// The key that ends a pause or a wait decides what follows.
void act_on_key(const ShowSide& s, int key) {
  if (key == kKeyEsc || key == kKeyCtrlC)
    s.flags.abort_requested = true;
  else if (key == kKeyBackspace)
    s.file.skip_rest_of_file = true;
}

}  // namespace

void pause_screen(const ShowSide& s) {
  Console& c = *s.console;
  // --vimgrep's lines are for an editor: they never pause.
  if (s.flags.output_redirected || !c.interactive() || s.settings.vimgrep) return;
  if (!c.con_in_foreground()) return;  // a background job waits for no key
  if (s.out.is_terminal) out_flush(s);
  draw_wanted_status(s);
  if (c.con_plain()) {
    // Nothing can be drawn over: the prompt is a line of its own.
    c.con_write_text(kPausePrompt, sizeof kPausePrompt - 1);
    c.con_write_text("\n", 1);
    c.con_flush();
    act_on_key(s, wait_for_key(c));
    note_shown(s.screen, s.console);
    return;
  }
  int row, col;
  c.con_get_cursor(&row, &col);
  // A terminal narrower than the prompt's place gets it at its right end.
  int at = std::max(0, std::min(kPromptColumn, c.con_columns() - 1 - kPromptCells));
  c.con_set_cursor(row, at);
  c.con_home_column(kPromptColumn);  // where it goes back to when the screen widens
  c.con_write_text(kPausePrompt, sizeof kPausePrompt - 1);
  c.con_flush();
  act_on_key(s, wait_for_key(c));
  note_shown(s.screen, s.console);
  c.con_clear_cells(row, at, kPromptCells);
  c.con_set_cursor(row, col);
  c.con_flush();
}

namespace {

// A pause made by the pager's count: the count starts again, /p is done
// with, and a Backspace (at the prompt or polled before) ends one kind of
// pausing.
void page_pause(const ShowSide& s) {
  ScreenState& sc = s.screen;
  pause_screen(s);
  sc.screen_lines = 0;
  sc.pause_first = false;
  if (s.file.skip_rest_of_file) {
    if (sc.pause_each)
      sc.pause_each = false;
    else
      sc.pause_pages = false;
  }
}

}  // namespace

int page_rows(const ShowSide& s) {
  const Console* c = s.console;
  int height = c ? c->con_rows() : 25;
  // The prompt takes the cursor's row; on a terminal that cannot draw over
  // a row it is a line of its own, and the cursor's row comes below it.
  return std::max(1, height - (c && c->con_plain() ? 2 : 1));
}

bool make_room(const ShowSide& s, int64_t rows) {
  ScreenState& sc = s.screen;
  // No pause can come (a console stepped aside): the count and /p are kept
  // for later files.
  if (s.console && !s.console->interactive()) return true;
  if (!sc.pause_pages || sc.screen_lines == 0 || run_stopping(s.flags)) return true;
  if (sc.screen_lines + rows <= page_rows(s)) return true;
  page_pause(s);
  return !run_stopping(s.flags) && !s.file.skip_rest_of_file;
}

void check_pause(const ShowSide& s, bool last_owed) {
  ScreenState& sc = s.screen;
  // A page is full once it holds as many rows as the screen has above the
  // prompt's row.
  bool page_full = sc.pause_pages && sc.screen_lines >= page_rows(s);
  bool match_done = last_owed && (sc.pause_each || sc.pause_first);
  if (!page_full && !match_done) return;
  if (s.console && !s.console->interactive()) return;
  page_pause(s);
}

void poll_keys(const ShowSide& s) {
  status_tick(s);
  switch (next_key(*s.console)) {
    case kKeyNone:
      break;
    case kKeySpace:
      pause_screen(s);
      break;
    case kKeyEsc:
    case kKeyCtrlC:
      s.flags.abort_requested = true;
      break;
    case kKeyBackspace:
      s.file.skip_rest_of_file = true;
      break;
    default:
      break;  // any other key is dropped
  }
}

void poll_abort(const ShowSide& s) {
  int key = next_key(*s.console);
  if (key == kKeyEsc || key == kKeyCtrlC) s.flags.abort_requested = true;
}

bool wait_for_input(const ShowSide& s, int fd) {
  Console& c = *s.console;
  if (c.kbd_wait_input(fd, 0)) return true;  // data waiting: no wait at all
  if (s.out.is_terminal) out_flush(s);
  draw_status_before_read(s);
  for (;;) {
    if (interrupt_pending()) s.flags.abort_requested = true;
    for (int key; !run_stopping(s.flags) && !s.file.skip_rest_of_file &&
                  (key = next_key(c)) != kKeyNone;) {
      if (key == kKeySpace)
        pause_screen(s);
      else
        act_on_key(s, key);
    }
    if (run_stopping(s.flags) || s.file.skip_rest_of_file) return false;
    if (c.kbd_wait_input(fd, kInputWaitMs)) return true;
  }
}
