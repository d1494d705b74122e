// The display group: how many lines are shown after a match (/l##), or until
// a stop string or character (/l0??, /l???), and the blank lines after each
// group (/a##).
#pragma once

#include <cstddef>

#include "search/file_search.h"

// Called after every displayed line with the line as searched (upper-cased
// under /g). Counts it and decides whether the next line is shown too; a
// group that closes is reported to the sink (its /a blank lines).
void after_display(FileSearch& fs, const unsigned char* line, size_t len);

// Writes the /a blank lines after a display group, each followed by a pause
// check.
void show_blank_lines(Zelk& z, int count);
