// The directory enumerator's state: the file pattern taken apart, the stack
// of directories being walked (each held open, so no path grows too long to
// use), and the listings kept for the run so that a directory is read once
// however many file patterns look at it.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/dir_listing.h"

class ListingAhead;

// A file pattern as the enumerator walks it: the directory part up to its
// first "**" component, the components after it ("**" or a directory name),
// and the name part.
struct FindPlan {
  std::string base;
  std::vector<std::string> steps;
  std::string name;
  bool wildcard = false;  // the name part holds "*" or "?"
  // A name part "*" + text without wildcards ("*.c"): the text as a suffix,
  // matched without regard to ASCII case; empty for other name parts.
  std::string suffix;
  bool tree = false;      // some step is "**"
};

// One directory on the walk. A tree frame stands for a "**" step: its own
// directory gets the rest of the pattern searched first, then each of its
// sub-directories gets a tree frame of its own. A files frame hands out the
// matching entries of one directory.
struct FindFrame {
  enum Kind { kTree, kFiles } kind = kFiles;
  size_t step = 0;  // tree frame: index of its "**" in FindPlan::steps
  // The directory, open, or -1 while it is not needed: a walk over kept
  // listings opens only the directories that hold a file to hand out.
  int fd = -1;
  bool owns_fd = false;
  bool shares_parent = false;  // the same directory as frame `parent`
  size_t parent = SIZE_MAX;    // the frame whose directory holds this one
  std::string open_as;         // its name there (the typed steps after a "**": "a/b")
  bool follow_link = false;    // a typed step follows a link; "**" never
  bool typed = false;          // reached by typed steps, not as a listed sub-directory
  std::string path;    // the directory as shown: "" or ending in "/"
  std::string lookup;  // files frame of a plain name: the path it is looked up by
  std::shared_ptr<const DirListing> listing;  // null until read
  size_t next = 0;     // next listing entry to look at
  bool started = false;
  bool rest_pushed = false;  // tree frame: its own directory's turn is done
};

// What the engine asks of a walk on a thread of its own, where it waits.
class WalkHooks {
 public:
  // Before a listing is taken or read, where the walk may wait: what it
  // holds back is handed out first.
  virtual void before_listing() = 0;
  // A directory found no descriptor or memory left: true when room was
  // made (other threads let go of theirs) and it is to be opened again.
  virtual bool make_room() = 0;

 protected:
  ~WalkHooks() = default;
};

// A walk on a thread of its own (no console), as the engine sets it up:
// it ends once `stop` is set, as after Esc; the listings of the
// directories a "**" steps into are read ahead by `listings`; an entry's
// directory is opened for it (FindState::open_dir) only when its path is
// at least `open_dir_from` long, as shorter paths are opened whole.
struct WalkAhead {
  const std::atomic<bool>* stop = nullptr;
  ListingAhead* listings = nullptr;
  size_t open_dir_from = 0;
  WalkHooks* hooks = nullptr;
};

struct FindState {
  FindState() = default;
  FindState(const FindState&) = delete;
  FindState& operator=(const FindState&) = delete;
  ~FindState();

  // The entry handed out last: its directory as shown, whether it is a
  // directory, and how to open it without its whole path (`open_name`
  // relative to the open directory `open_dir`, valid until the next
  // find_next or find_first).
  std::string find_prefix;
  bool last_is_dir = false;  // the last entry handed out is a directory
  // ... listed as a regular file, not a link, on a file system where a short
  // read ends a file (DirListing::short_read_ends).
  bool last_short_read_ends = false;
  int open_dir = -1;
  std::string open_name;
  int error = 0;  // errno of the directory find_next reported unlistable
  // The pattern is a plain name outside any tree: its one entry is handed
  // out as typed, not looked at (with files only), and may not exist.
  bool named = false;
  // Set while the walk runs on a thread of its own (see WalkAhead).
  const WalkAhead* ahead = nullptr;
  // The frames' directories held open at once, at most (set by the run for
  // a small descriptor limit), and now. Past the bound, or when an open
  // finds no descriptor left, the walk lets go of the directories above the
  // one it opens from and opens them again when it comes back to them.
  int most_open_dirs = INT_MAX;
  int open_dirs = 0;

  FindPlan plan;
  std::vector<FindFrame> frames;
  // Directories whose files this enumeration has handed out already.
  std::set<std::pair<uint64_t, uint64_t>> visited;

  // Set by the driver when more than one pattern may read a directory:
  // listings are then kept for the run, by the directory's shown path,
  // while the bytes they hold stay within `listings_budget`. Once a listing
  // would pass it none is kept any more (the kept ones are the first the
  // walk came to, so a later walk reads the rest again in its own order),
  // and memory stays flat however large the tree.
  bool keep_listings = false;
  size_t listings_budget = 3 * 1024 * 1024;
  size_t listings_bytes = 0;  // held by `listings`, as kept_listing_bytes counts
  bool listings_full = false;
  std::unordered_map<std::string, std::shared_ptr<const DirListing>> listings;
  std::unordered_set<std::string> reported;  // unlistable, message given
};
