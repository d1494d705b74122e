// The transient status line "Search %s ... " that names the file being
// searched, drawn straight onto the screen at the cursor's row.
#pragma once

#include <string>

#include "cli/state.h"

void show_status(Zelk& z, const std::string& name);
void clear_status(Zelk& z);

// Builds "Search %s ... " into `out` (80 bytes) for a line of at most
// `width` (and at most 79) characters: a path that does not fit loses its
// left part, "..." standing in for it; bytes a terminal would act on show as
// '.'. Returns the length.
size_t format_status(const std::string& name, int width, char* out);
