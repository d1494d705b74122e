// The help screen: 60 fixed texts, paged by the terminal's height.
#pragma once

#include "cli/zelk.h"

constexpr int kHelpLineCount = 60;
extern const char* const help_lines[kHelpLineCount];

void show_help(Zelk& z);
