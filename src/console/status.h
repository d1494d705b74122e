// The transient status line "Search %s ... " that names the file being
// searched, drawn straight onto the screen at the cursor's row once what
// standard output holds has reached it.
#pragma once

#include <cstdint>
#include <string>

#include "console/show_side.h"
#include "console/status_line.h"

void show_status(const ShowSide& s, const std::string& name);
void clear_status(const ShowSide& s);

// The file loop's status line for the file s.file.current_file: a file
// searched in a few milliseconds is never seen, so the line is drawn only
// once its search has lasted kStatusDelayMs, or once the screen has shown
// nothing new for kProgressEveryMs (status_tick), or before zelk waits
// (draw_wanted_status). At the file's end (end_status) a line drawn stays
// as the run's progress, and names the file being shown again at most
// every kProgressEveryMs; whatever is written next clears it first, and
// clear_status blanks it only when drawn.
constexpr int64_t kStatusDelayMs = 20;
constexpr int64_t kProgressEveryMs = 100;
void want_status(const ShowSide& s);
void end_status(const ShowSide& s);
// At the file's first match, before its header is written: the status line
// is blanked, and comes back in the file's silences (once the screen has
// shown nothing new for kProgressEveryMs, as while zelk waits for more of
// a pipe), blanked again before the next output (out_flush).
void status_after_match(const ShowSide& s);
// Called between lines: draws the wanted status line when it is due.
inline void status_tick(const ShowSide& s);
// Before a pause: the wanted status line, but a matched file's (the rows
// of the page and its prompt are what the user waits on).
void draw_wanted_status(const ShowSide& s);
// Before a read of a pipe, FIFO or terminal that blocks: the wanted status
// line, a matched file's too.
void draw_status_before_read(const ShowSide& s);
void draw_status_if_due(const ShowSide& s);
// While the showing thread waits on a long walk (no file to show yet):
// once the screen has shown nothing new for kProgressEveryMs, and then
// again at most every kProgressEveryMs, the status line names the last
// file shown, or the walk's pattern before any.
void walk_status_tick(const ShowSide& s);
// The screen showed something new now (output, or a key's answer).
inline void note_shown(const ShowSide& s) { note_shown(s.screen, s.console); }

inline void status_tick(const ShowSide& s) {
  if (s.screen.status_wanted && (!s.screen.status_shown || s.screen.status_stale))
    draw_status_if_due(s);
}
