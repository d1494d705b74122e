// Applies one argument to the settings: a switch ("-" or "/" and a letter,
// either case), the first plain argument as the pattern, later plain ones as
// file patterns.
#pragma once

#include <string>

#include "cli/zelk.h"

void take_argument(Zelk& z, const std::string& text);

// Whether an argument beginning with "/" is really an absolute path: it
// holds a further "/" after its first character, and either its first
// component names an entry of the root directory or the text up to and
// including its last "/" names an existing directory.
bool is_absolute_path_argument(const std::string& text);
