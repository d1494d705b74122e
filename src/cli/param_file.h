// "+file": arguments read from a file, split at blanks and line ends, with
// double quotes around tokens that hold blanks.
#pragma once

#include <string>
#include <vector>

#include "cli/zelk.h"

// Splits the text of a parameter file into its tokens.
std::vector<std::string> split_parameter_text(const std::string& text);
// Reads the named file and applies every token with take_argument. A file
// that cannot be read adds nothing, and says why on standard error.
void read_parameter_file(Zelk& z, const std::string& name);
