// The status line on screen: its text "Search %s ... " and the blanking of
// it, drawn through the console alone (what standard output holds is the
// caller's to flush first: console/status.h).
#pragma once

#include <cstddef>
#include <string>

#include "console/console.h"
#include "console/output_state.h"

// Cells blanked under the status line.
constexpr int kStatusClearedCells = 70;

// "Search %s ... " for a line of at most `width` (and at most 79) columns:
// a path that does not fit loses its left part, "..." standing in for it;
// bytes a terminal would act on show as '.'.
std::string format_status(const std::string& name, int width);
// Draws the status line for `name` at the start of the cursor's row.
void draw_status_line(ScreenState& screen, Console& c, const std::string& name);
// No status line is wanted any more; one on screen is blanked.
void erase_status_line(ScreenState& screen, Console& c);
// The status line on screen is blanked (before output is written where it
// stands); it is still wanted, and drawn again after the next silence.
void blank_status_line(ScreenState& screen, Console& c);
// The screen showed something new now (output, or a key's answer): a status
// line standing as the run's progress waits a while longer.
void note_shown(ScreenState& screen, Console* c);
