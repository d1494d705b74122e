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
// once its search has lasted kStatusDelayMs (status_tick) or before zelk
// waits (draw_wanted_status). clear_status then blanks it only when drawn.
constexpr int64_t kStatusDelayMs = 20;
void want_status(const ShowSide& s);
// Called between lines: draws the wanted status line when it is due.
inline void status_tick(const ShowSide& s);
void draw_wanted_status(const ShowSide& s);
void draw_status_if_due(const ShowSide& s);

inline void status_tick(const ShowSide& s) {
  if (s.screen.status_wanted && !s.screen.status_shown) draw_status_if_due(s);
}
