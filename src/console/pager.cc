// The pauses and the keys that steer a running search. A Ctrl-C that came
// as a signal counts as the key 3 wherever a key is read.
#include "console/pager.h"

#include <algorithm>

#include "console/console.h"
#include "console/output.h"
#include "console/signals.h"

namespace {

constexpr char kPausePrompt[] = "-- Pause --";
constexpr int kPromptColumn = 65;
constexpr int kPromptCells = 14;  // blanked afterwards: columns 65 to 78
constexpr int kPageRows = 23;     // a page pause is due past this many rows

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

}  // namespace

void pause_screen(Zelk& z) {
  Console& c = *z.console;
  if (z.flags.output_redirected || !c.interactive()) return;
  if (z.out.is_terminal) out_flush(z);
  int row, col;
  c.con_get_cursor(&row, &col);
  // A terminal narrower than the prompt's place gets it at its right end.
  int at = std::max(0, std::min(kPromptColumn, c.con_columns() - 1 - kPromptCells));
  c.con_set_cursor(row, at);
  c.con_write_text(kPausePrompt, sizeof kPausePrompt - 1);
  c.con_flush();
  int key = wait_for_key(c);
  if (key == kKeyEsc || key == kKeyCtrlC)
    z.flags.abort_requested = 1;
  else if (key == kKeyBackspace)
    z.file.skip_rest_of_file = true;
  c.con_clear_cells(row, at, kPromptCells);
  c.con_set_cursor(row, col);
  c.con_flush();
}

void check_pause(Zelk& z, bool last_owed) {
  ScreenState& s = z.screen;
  bool page_full = s.pause_pages && s.screen_lines > kPageRows;
  bool match_done = last_owed && (s.pause_each || s.pause_first);
  if (!page_full && !match_done) return;
  pause_screen(z);
  s.screen_lines = 0;
  s.pause_first = false;
  if (z.file.skip_rest_of_file) {
    if (s.pause_each)
      s.pause_each = false;
    else
      s.pause_pages = false;
  }
}

void poll_keys(Zelk& z) {
  switch (next_key(*z.console)) {
    case kKeyNone:
      break;
    case kKeySpace:
      pause_screen(z);
      break;
    case kKeyEsc:
    case kKeyCtrlC:
      z.flags.abort_requested = 1;
      break;
    case kKeyBackspace:
      z.file.skip_rest_of_file = true;
      break;
    default:
      break;  // any other key is dropped
  }
}

void poll_abort(Zelk& z) {
  int key = next_key(*z.console);
  if (key == kKeyEsc || key == kKeyCtrlC) z.flags.abort_requested = 1;
}
