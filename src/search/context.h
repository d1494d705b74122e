// The display group: how many lines are shown after a match (/l##), or until
// a stop string or character (/l0??, /l???); the sink hears when a group
// closes, for the blank lines after it (/a##).
#pragma once

#include <cstddef>

#include "search/file_search.h"

// Lines of a stop-mode group, the match included, unless /l## asks more.
constexpr int64_t kStopModeCap = 20;

// Called after every displayed line with the line as searched (upper-cased
// under /g). Counts it and decides whether the next line is shown too; a
// group that closes is reported to the sink (its /a blank lines).
void after_display(FileSearch& fs, const unsigned char* line, size_t len);
