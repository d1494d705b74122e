// The help screen: 59 fixed texts, paged by 24 on a terminal.
#pragma once

#include "cli/zelk.h"

extern const char* const help_lines[59];

void show_help(Zelk& z);
