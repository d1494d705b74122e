// The transient status line "Search %s ... " that names the file being
// searched, drawn straight onto the screen at the cursor's row.
#pragma once

#include <string>

#include "cli/zelk.h"

void show_status(Zelk& z, const std::string& name);
void clear_status(Zelk& z);

// The file loop's status line for the file z.file.current_file: a file
// searched in a few milliseconds is never seen, so the line is drawn only
// once its search has lasted kStatusDelayMs, or once the screen has shown
// nothing new for kProgressEveryMs (status_tick), or before zelk waits
// (draw_wanted_status). At the file's end (end_status) a line drawn stays
// as the run's progress, and names the file being shown again at most
// every kProgressEveryMs; whatever is written next clears it first, and
// clear_status blanks it only when drawn.
constexpr int64_t kStatusDelayMs = 20;
constexpr int64_t kProgressEveryMs = 100;
void want_status(Zelk& z);
void end_status(Zelk& z);
// Called between lines: draws the wanted status line when it is due.
inline void status_tick(Zelk& z);
void draw_wanted_status(Zelk& z);
void draw_status_if_due(Zelk& z);
// The screen showed something new now (output, or a key's answer).
void note_shown(Zelk& z);

inline void status_tick(Zelk& z) {
  if (z.screen.status_wanted && (!z.screen.status_shown || z.screen.status_stale))
    draw_status_if_due(z);
}

// Builds "Search %s ... " into `out` (80 bytes) for a line of at most
// `width` (and at most 79) characters: a path that does not fit loses its
// left part, "..." standing in for it; bytes a terminal would act on show as
// '.'. Returns the length.
size_t format_status(const std::string& name, int width, char* out);
