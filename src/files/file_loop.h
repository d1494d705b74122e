// Turns one file pattern into searches: every matching file is
// classified, prepared, opened, scanned and closed; after Esc or Ctrl-C the
// run's ending lines are written.
#pragma once

#include <string>

#include "cli/state.h"

void search_spec(Zelk& z, const std::string& spec);
// Prepares FileState for `z.file.current_file` (steps 2.2 to 2.4).
void prepare_file_state(Zelk& z);
