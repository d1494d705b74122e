// The transient status line "Search %s ... " that names the file being
// searched, drawn straight onto the screen at the cursor's row.
#pragma once

#include <string>

#include "cli/state.h"

void show_status(Zelk& z, const std::string& name);
void clear_status(Zelk& z);
