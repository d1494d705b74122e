// The directory enumerator: the entries that match one file pattern, one at
// a time, each directory's in byte order of their names. A directory
// component "**" stands for any number of directory levels; one that ends
// the pattern, for every file at any depth below. One enumeration
// exists at a time. The enumerator writes nothing: a directory it cannot
// list is handed back to the caller to report.
#pragma once

#include <string>

#include "files/find_state.h"

enum : int {
  kFindNone = 0,        // no further entry; *out is empty
  kFindEntry = 1,       // *out is the next entry's path
  kFindUnlistable = 2,  // *out is a directory that could not be listed
                        // (FindState::error says why); the enumeration goes on
};

// The search attribute that asks for directories besides regular files.
constexpr int kDirectoryAttribute = 16;

// What a walk on the showing thread looks at between its steps: the keys
// (which may set FindWalk::abort_requested).
class WalkKeys {
 public:
  virtual void poll() const = 0;

 protected:
  ~WalkKeys() = default;
};

// What an enumeration reads besides its own state: the entries wanted and
// how it learns that it is to stop.
struct FindWalk {
  int search_attributes = 0;  // 0: regular files only; or kDirectoryAttribute
  // Set when the walk is to stop (Esc, Ctrl-C, or FindState::stop); looked
  // at before every step and written by the walk itself.
  bool* abort_requested = nullptr;
  // Looked at, at every entry read and every directory walked; without
  // them a pending interrupt or the engine's stop (WalkAhead) ends the
  // walk.
  const WalkKeys* keys = nullptr;
};

// Starts enumerating `spec` in `s` under w.search_attributes. Writes the
// first entry's full path (the directory part as typed, then the names
// walked and the entry's name) into *out. Returns one of the results above.
int find_first(FindState& s, const FindWalk& w, const std::string& spec, std::string* out);
// The next entry, as find_first.
int find_next(FindState& s, const FindWalk& w, std::string* out);
// When the open of the entry handed out last finds no descriptor left: lets
// go of the directories the walk holds open but its own (`open_dir` stays
// open). True when any was let go of, and the open may be made again.
bool find_let_go_of_dirs(FindState& s);
// Whether `spec`'s directory part holds a "**" component, or `spec` ends
// in one ('src/**' is 'src/**/*').
bool has_tree_step(const std::string& spec);
// What keeping the listing `l` of `path` for the run costs against
// FindState::listings_budget, in bytes.
size_t kept_listing_bytes(const std::string& path, const DirListing& l);
// Where a "**" component begins in `text` (the first one), or npos.
size_t tree_step_at(const std::string& text);
