// The display group: how many lines are shown after a match (/l##), or until
// a stop string or character (/l0??, /l???), and the blank lines after each
// group (/a##).
#pragma once

#include <cstddef>

#include "cli/state.h"

// Called after every displayed line with the line as searched (upper-cased
// under /g). Counts it and decides whether the next line is shown too.
void after_display(Zelk& z, const unsigned char* line, size_t len);
