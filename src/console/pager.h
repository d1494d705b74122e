// Pauses for the reader and the keys that steer a running search: Space
// pauses, Backspace skips the rest of the file, Esc or Ctrl-C stop the run.
#pragma once

#include "console/show_side.h"

// Shows "-- Pause --" at column 65 of the cursor's row, waits for one key,
// acts on it and removes the prompt. Returns at once when output is
// redirected or there is no interactive console.
void pause_screen(const ShowSide& s);
// Makes a pause when one is due: /pp with a page full, or /p and /ps after
// `last_owed`, the last line displayed for a match.
void check_pause(const ShowSide& s, bool last_owed);
// The rows of output one page holds: the screen's height less the prompt's
// row (and less the cursor's row below a prompt written as a line of its
// own).
int page_rows(const ShowSide& s);
// Before `rows` rows are written under /pp: pauses first when they would
// not fit on the page, so that no row is pushed off the screen unseen.
// False when the key at that pause stops the run or skips the file: what
// was to be written is then not shown (nor counted), as if the pause had
// come after the rows before it.
bool make_room(const ShowSide& s, int64_t rows);
// Takes at most one key between lines (or bytes) and acts on it.
void poll_keys(const ShowSide& s);
// Takes at most one key and acts only on Esc or Ctrl-C.
void poll_abort(const ShowSide& s);
// Waits until `fd` (a pipe, FIFO or terminal being searched, that may keep
// zelk waiting) has data or has ended, with the keys acting meanwhile as
// between lines and the status line drawn. False when the wait ended
// because the run stops or the rest of the file is skipped.
bool wait_for_input(const ShowSide& s, int fd);
