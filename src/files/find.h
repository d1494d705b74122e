// The directory enumerator: the entries that match one file pattern,
// one at a time, sorted by name. One enumeration exists at a time.
#pragma once

#include <string>

#include "cli/state.h"

// Starts enumerating `spec` under z.flags.search_attributes (0: regular
// files only; 16: directories too). Writes the first entry's full path (the
// directory part as typed, then the entry's name) into *out and returns 1,
// or returns 0 with *out empty.
int find_first(Zelk& z, const std::string& spec, std::string* out);
// The next entry, as find_first.
int find_next(Zelk& z, std::string* out);
