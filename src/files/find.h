// The directory enumerator: the entries that match one file pattern, one at
// a time, each directory's in byte order of their names. A directory
// component "**" stands for any number of directory levels. One enumeration
// exists at a time. The enumerator writes nothing: a directory it cannot
// list is handed back to the caller to report.
#pragma once

#include <string>

#include "cli/state.h"

enum : int {
  kFindNone = 0,        // no further entry; *out is empty
  kFindEntry = 1,       // *out is the next entry's path
  kFindUnlistable = 2,  // *out is a directory that could not be listed
                        // (z.find.error says why); the enumeration goes on
};

// Starts enumerating `spec` under z.flags.search_attributes (0: regular
// files only; 16: directories too). Writes the first entry's full path (the
// directory part as typed, then the names walked and the entry's name) into
// *out. Returns one of the results above.
int find_first(Zelk& z, const std::string& spec, std::string* out);
// The next entry, as find_first.
int find_next(Zelk& z, std::string* out);
// Whether `spec`'s directory part holds a "**" component.
bool has_tree_step(const std::string& spec);
// Where a "**" component begins in `text` (the first one), or npos.
size_t tree_step_at(const std::string& text);
