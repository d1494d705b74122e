// The directory enumerator. The pattern is taken apart into the directory
// part before its first "**", the steps after it and the name part; the walk
// is a stack of directories, each opened relative to its parent, so no path
// length limit applies. A wildcard name part is matched against the
// directory's listing, read whole and sorted; a plain name part is looked
// up directly, so it finds exactly the entry typed, hidden or not, of
// whatever type other than a directory.
#include "files/find.h"

#include <errno.h>

#include "base/char_class.h"
#include "base/paths.h"
#include "console/signals.h"
#include "files/fd_gate.h"
#include "files/listing_ahead.h"

namespace {

constexpr int kNoFd = -1;
constexpr size_t kNoFrame = SIZE_MAX;

// Called for every directory entry read and every directory walked: keys
// are looked at, so Esc stops a long walk at once.
bool keep_walking(const FindState& s, const FindWalk& w) {
  if (w.keys) {
    w.keys->poll();
  } else if (interrupt_pending() || (s.ahead && s.ahead->stop->load(std::memory_order_relaxed))) {
    *w.abort_requested = true;
  }
  return !*w.abort_requested;
}

// keep_walking as a listing's poll.
class Walking : public ListingPoll {
 public:
  Walking(const FindState& s, const FindWalk& w) : s_(s), w_(w) {}
  bool keep_going() override { return keep_walking(s_, w_); }

 private:
  const FindState& s_;
  const FindWalk& w_;
};

void pop_frame(FindState& s) {
  FindFrame& f = s.frames.back();
  if (f.owns_fd) {
    dir_close(f.fd);
    s.open_dirs -= 1;
  }
  s.frames.pop_back();
}

void reset_find(FindState& s) {
  while (!s.frames.empty()) pop_frame(s);
  s.find_prefix.clear();
  s.last_is_dir = false;
  s.last_short_read_ends = false;
  s.open_dir = kNoFd;
  s.open_name.clear();
  s.error = 0;
  s.named = false;
  s.plan = FindPlan();
  s.visited.clear();
  s.open_dirs = 0;
}

// A missing directory is simply one that matches nothing; every other
// failure is worth a message.
bool worth_reporting(int err) { return err != ENOENT && err != ENOTDIR; }

// Whether `spec` ends in a "**" component ('kernel/**', '**'): every file
// at any depth below, as 'kernel/**/*'.
bool ends_in_tree_step(const std::string& spec) {
  const size_t np = name_part(spec);
  return spec.size() - np == 2 && spec.compare(np, 2, "**") == 0;
}

FindPlan make_plan(const std::string& typed) {
  const std::string spec = ends_in_tree_step(typed) ? typed + "/*" : typed;
  FindPlan p;
  const size_t np = name_part(spec);
  p.name = spec.substr(np);
  p.wildcard = has_wildcards(p.name);
  if (p.name.size() > 1 && p.name[0] == '*' && p.name != "*.*" &&
      !has_wildcards(p.name.substr(1)))
    p.suffix = p.name.substr(1);
  const std::string dir = spec.substr(0, np);
  const size_t at = tree_step_at(dir);
  if (at == std::string::npos) {
    p.base = dir;
    return p;
  }
  p.tree = true;
  p.base = dir.substr(0, at);
  size_t from = at;
  while (from < dir.size()) {
    size_t slash = dir.find('/', from);
    p.steps.push_back(dir.substr(from, slash - from));
    from = slash + 1;
  }
  return p;
}

FindFrame& push_frame(FindState& s, FindFrame::Kind kind, std::string path) {
  s.frames.emplace_back();
  FindFrame& f = s.frames.back();
  f.kind = kind;
  f.path = std::move(path);
  return f;
}

// Whether an open that failed with `err` is to be tried again: the
// process ran short of descriptors or memory, and room was made for it.
bool short_of_room(FindState& s, int err) {
  return is_shortage(err) && s.ahead && s.ahead->hooks->make_room();
}

// The frame whose descriptor frame `i` uses: a frame that shares its
// parent's directory has none of its own.
size_t holder_of(const FindState& s, size_t i) {
  while (i != kNoFrame && s.frames[i].shares_parent) i = s.frames[i].parent;
  return i;
}

// Lets go of the directories the frames hold open, but that of frame
// `keep` (kNoFrame: of all); each is opened again when it is needed. True
// when any was let go of.
bool let_go_of_dirs(FindState& s, size_t keep) {
  bool any = false;
  for (size_t k = 0; k < s.frames.size(); ++k) {
    FindFrame& f = s.frames[k];
    if (k == keep || !f.owns_fd) continue;
    dir_close(f.fd);
    f.fd = kNoFd;
    f.owns_fd = false;
    s.open_dirs -= 1;
    any = true;
  }
  return any;
}

// Opens `name` relative to `at`, the directory of frame `keep` (or one
// opened from it). Past the walk's bound on the directories it holds, and
// whenever the open finds no descriptor left, the walk lets go of the
// others first; then of the helpers' (short_of_room). So a small limit
// costs opens by path, never a directory.
int open_frame_dir(FindState& s, size_t keep, int at, const char* name, bool follow_link,
                   int* err) {
  if (s.open_dirs >= s.most_open_dirs) let_go_of_dirs(s, keep);
  for (;;) {
    const int fd = dir_open(at, name, follow_link, err);
    if (fd >= 0 || !is_shortage(*err)) return fd;
    if (!let_go_of_dirs(s, keep) && !short_of_room(s, *err)) return fd;
  }
}

// The open directory of frame `i`, opened (and its parents) when it is
// first needed or again after it was let go of; kNoFd with *err set when
// it cannot be opened.
int frame_fd(FindState& s, size_t i, int* err) {
  FindFrame& f = s.frames[i];
  if (f.fd != kNoFd) return f.fd;
  if (f.shares_parent) return frame_fd(s, f.parent, err);
  int fd = kNoFd;
  if (f.parent == kNoFrame) {
    // The pattern's own directory, let go of: opened as typed again.
    const std::string& base = s.plan.base;
    fd = open_frame_dir(s, kNoFrame, dir_cwd(), base.empty() ? "." : base.c_str(), true, err);
  } else {
    const size_t parent = f.parent;
    const int at = frame_fd(s, parent, err);
    if (at == kNoFd) return kNoFd;
    const FindFrame& g = s.frames[i];
    fd = open_frame_dir(s, holder_of(s, parent), at, g.open_as.c_str(), g.follow_link, err);
  }
  if (fd < 0) return kNoFd;
  FindFrame& g = s.frames[i];
  g.fd = fd;
  g.owns_fd = true;
  s.open_dirs += 1;
  return fd;
}

// Takes the pattern on from step `j` in the directory of tree frame
// `parent` (shown as `path`): the directory steps are opened one after
// another, as typed; a "**" step gets a tree frame, the name part a files
// frame. `listing` is that of the parent's directory.
void push_rest(FindState& s, size_t j, size_t parent, std::string path,
               std::shared_ptr<const DirListing> listing) {
  const FindPlan& p = s.plan;
  int fd = kNoFd;
  std::string steps;  // the steps opened, as the frame is opened again
  for (; j < p.steps.size() && p.steps[j] != "**"; ++j) {
    path += p.steps[j];
    path += '/';
    if (p.steps[j].empty()) continue;  // "a//b" is "a/b"
    int err = 0;
    const int at = fd != kNoFd ? fd : frame_fd(s, parent, &err);
    if (at == kNoFd) return;
    const int next = open_frame_dir(s, holder_of(s, parent), at, p.steps[j].c_str(), true, &err);
    if (fd != kNoFd) dir_close(fd);
    if (next < 0) return;  // no such directory here
    fd = next;
    if (!steps.empty()) steps += '/';
    steps += p.steps[j];
    listing.reset();
  }
  FindFrame& f = push_frame(s, j < p.steps.size() ? FindFrame::kTree : FindFrame::kFiles,
                            std::move(path));
  f.step = j;
  f.parent = parent;
  if (fd != kNoFd) {
    f.fd = fd;
    f.owns_fd = true;
    f.open_as = std::move(steps);
    f.follow_link = true;
    f.typed = true;
    s.open_dirs += 1;
  } else {
    f.shares_parent = true;
    f.listing = std::move(listing);
  }
}

// Keeps `l` as the listing of `path` for the run, while the budget allows.
void keep_listing_for_run(FindState& s, const std::string& path,
                          const std::shared_ptr<const DirListing>& l) {
  if (!s.keep_listings || s.listings_full) return;
  const size_t bytes = kept_listing_bytes(path, *l);
  if (s.listings_bytes + bytes > s.listings_budget) {
    s.listings_full = true;
    return;
  }
  if (s.listings.emplace(path, l).second) s.listings_bytes += bytes;
}

// The listing of frame `i`'s directory, from the run's store when kept; a
// directory that cannot be opened gives a listing with its error. Null when
// Esc or Ctrl-C stopped the reading.
std::shared_ptr<const DirListing> listing_of(FindState& s, const FindWalk& w, size_t i) {
  if (s.keep_listings) {
    auto it = s.listings.find(s.frames[i].path);
    if (it != s.listings.end()) return it->second;
  }
  ListingAhead* const ahead_listings = s.ahead ? s.ahead->listings : nullptr;
  if (s.ahead) s.ahead->hooks->before_listing();
  // A sub-directory of a tree frame may have been read ahead.
  const FindFrame& sub = s.frames[i];
  const bool ahead = s.ahead && s.ahead->listings && sub.kind == FindFrame::kTree && !sub.open_as.empty() && !sub.typed;
  if (ahead) {
    if (auto read = s.ahead->listings->take(s.frames[i].path)) {
      keep_listing_for_run(s, s.frames[i].path, read);
      return read;
    }
  }
  auto l = std::make_shared<DirListing>();
  int err = 0;
  const int fd = frame_fd(s, i, &err);
  if (fd == kNoFd) {
    l->error = err;
  } else {
    Walking k(s, w);
    bool done = dir_list(fd, l.get(), &k);
    while (done && short_of_room(s, l->error)) done = dir_list(fd, l.get(), &k);
    if (!done) return nullptr;
  }
  keep_listing_for_run(s, s.frames[i].path, l);
  if (ahead_listings && s.frames[i].kind == FindFrame::kTree && !l->error)
    ahead_listings->queue_subdirs(s.frames[i].path, *l);
  return l;
}

// Whether a listed name matches the name part: what wildcard_match says,
// with the common "*.c" tested as a suffix.
bool name_matches(const FindPlan& p, const char* name, size_t n) {
  if (p.suffix.empty()) return wildcard_match(p.name.c_str(), name);
  const size_t k = p.suffix.size();
  if (n < k) return false;
  const char* tail = name + (n - k);
  for (size_t i = 0; i < k; ++i) {
    if (upper_byte(static_cast<unsigned char>(tail[i])) !=
        upper_byte(static_cast<unsigned char>(p.suffix[i])))
      return false;
  }
  return true;
}

// The directory as a message names it.
std::string shown_directory(const std::string& path) {
  if (path.empty()) return ".";
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

// Pops the top frame for an error; true when the caller is to report it
// (once per directory in a run).
bool unlistable(FindState& s, int err, std::string* out) {
  std::string dir = s.frames.back().path;
  pop_frame(s);
  if (!worth_reporting(err) || !s.reported.insert(dir).second) return false;
  s.error = err;
  *out = shown_directory(dir);
  return true;
}

// Hands out `name` of the top frame's directory, or reports the directory
// when it cannot be opened after all.
int hand_out(FindState& s, const char* name, bool is_dir, std::string* out,
             bool short_read_ends = false) {
  const size_t i = s.frames.size() - 1;
  const size_t length = s.frames[i].path.size() + std::char_traits<char>::length(name);
  int fd = kNoFd;
  const size_t open_dir_from = s.ahead ? s.ahead->open_dir_from : 0;
  if (open_dir_from == 0 || length >= open_dir_from) {
    int err = 0;
    fd = frame_fd(s, i, &err);
    if (fd == kNoFd) return unlistable(s, err, out) ? kFindUnlistable : -1;
  }
  const FindFrame& f = s.frames[i];
  s.find_prefix = f.path;
  s.last_is_dir = is_dir;
  s.last_short_read_ends = short_read_ends;
  s.open_dir = fd;
  // Opened by its whole path without a directory: no name of its own.
  if (fd == kNoFd)
    s.open_name.clear();
  else if (f.lookup.empty())
    s.open_name.assign(name);
  else
    s.open_name = f.lookup;
  out->reserve(length);
  out->append(f.path);
  out->append(name);
  return kFindEntry;
}

}  // namespace

size_t kept_listing_bytes(const std::string& path, const DirListing& l) {
  // The entry of the map besides the listing's own blocks: its node, the
  // key and the shared listing's control block, a few words each.
  constexpr size_t kEntryOverhead = 128;
  return kEntryOverhead + path.capacity() + l.names.capacity() +
         l.entries.capacity() * sizeof(DirListing::Entry);
}

bool find_let_go_of_dirs(FindState& s) {
  if (s.frames.empty()) return false;
  return let_go_of_dirs(s, holder_of(s, s.frames.size() - 1));
}

FindState::~FindState() {
  for (FindFrame& f : frames)
    if (f.owns_fd) dir_close(f.fd);
}

size_t tree_step_at(const std::string& text) {
  for (size_t at = 0; (at = text.find("**/", at)) != std::string::npos; ++at) {
    if (at == 0 || text[at - 1] == '/') return at;
  }
  return std::string::npos;
}

bool has_tree_step(const std::string& spec) {
  return tree_step_at(spec.substr(0, name_part(spec))) != std::string::npos ||
         ends_in_tree_step(spec);
}

int find_first(FindState& s, const FindWalk& w, const std::string& spec, std::string* out) {
  out->clear();
  reset_find(s);
  if (spec.empty()) return kFindNone;
  s.plan = make_plan(spec);
  const FindPlan& p = s.plan;
  if (!p.tree && !p.wildcard && !p.name.empty()) {
    // A plain name is looked up by the path as typed.
    FindFrame& f = push_frame(s, FindFrame::kFiles, p.base);
    f.fd = dir_cwd();
    f.lookup = spec;
    s.named = true;
    return find_next(s, w, out);
  }
  int err = 0;
  int fd = dir_open(dir_cwd(), p.base.empty() ? "." : p.base.c_str(), true, &err);
  while (fd < 0 && short_of_room(s, err))
    fd = dir_open(dir_cwd(), p.base.empty() ? "." : p.base.c_str(), true, &err);
  // "dir/" names no file but a directory, which is never searched; a tree
  // without a name part ("src/**/") names nothing.
  if (p.tree && p.name.empty()) {
    if (fd >= 0) dir_close(fd);
    if (fd >= 0 || !worth_reporting(err)) return kFindNone;
  }
  if (fd >= 0 && p.name.empty()) {
    dir_close(fd);
    err = EISDIR;
  }
  if (fd < 0 || p.name.empty()) {
    // The pattern's own directory is named as typed: a missing one is
    // worth a message too (a typo), unlike one that a "**" walk or the
    // "/s" pass merely finds lacking.
    if (!s.reported.insert(p.base).second) return kFindNone;
    s.error = err;
    const bool as_typed = !worth_reporting(err) || err == EISDIR;
    *out = as_typed ? p.base : shown_directory(p.base);
    return kFindUnlistable;
  }
  // The base of a tree pattern is its first "**" step's directory.
  FindFrame& f = push_frame(s, p.tree ? FindFrame::kTree : FindFrame::kFiles, p.base);
  f.fd = fd;
  f.owns_fd = true;
  s.open_dirs = 1;
  return find_next(s, w, out);
}

int find_next(FindState& s, const FindWalk& w, std::string* out) {
  out->clear();
  const bool with_dirs = (w.search_attributes & kDirectoryAttribute) != 0;
  // Only a typed step after "**" can reach one directory twice.
  const bool may_repeat = s.plan.steps.size() > 1;
  while (!s.frames.empty()) {
    if (*w.abort_requested) break;
    const size_t i = s.frames.size() - 1;
    FindFrame& f = s.frames[i];
    if (!f.started) {
      f.started = true;
      // Each step of a walk looks at the keys (a listing does at every
      // entry), so a walk over kept listings stops at once too.
      if (f.kind == FindFrame::kTree && !keep_walking(s, w)) break;
      if (f.kind == FindFrame::kFiles && may_repeat) {
        // A directory reached twice is searched once, at its first place.
        int err = 0;
        uint64_t dev = 0, ino = 0;
        const int fd = frame_fd(s, i, &err);
        if (fd == kNoFd) {
          if (unlistable(s, err, out)) return kFindUnlistable;
          continue;
        }
        if (dir_identity(fd, &dev, &ino) && !s.visited.insert({dev, ino}).second) {
          pop_frame(s);
          continue;
        }
      }
      FindFrame& g = s.frames[i];
      if (g.kind == FindFrame::kFiles && !s.plan.wildcard) {
        // A plain name: exactly that entry, when it is there. Typed outside
        // a tree and with files only, it is handed out unlooked-at: the open
        // tells whether it exists and what it is, so it costs no stat.
        int err = 0;
        const int fd = frame_fd(s, i, &err);
        const std::string& name = g.lookup.empty() ? s.plan.name : g.lookup;
        const PathKind kind = fd == kNoFd       ? kPathMissing
                              : s.named && !with_dirs ? kPathOther
                                                    : path_kind_at(fd, name.c_str());
        if (kind == kPathOther || (kind == kPathDirectory && with_dirs)) {
          const int r = hand_out(s, s.plan.name.c_str(), kind == kPathDirectory, out);
          if (r >= 0) return r;
        }
        continue;  // popped at the next round
      }
      if (!g.listing) {
        auto l = listing_of(s, w, i);
        if (!l) break;  // stopped while reading
        s.frames[i].listing = std::move(l);
      }
      if (s.frames[i].listing->error) {
        if (unlistable(s, s.frames[i].listing->error, out)) return kFindUnlistable;
        continue;
      }
    }
    FindFrame& h = s.frames[i];
    if (h.kind == FindFrame::kFiles && !s.plan.wildcard) {
      pop_frame(s);
      continue;
    }
    const DirListing& l = *h.listing;
    if (h.kind == FindFrame::kFiles) {
      bool handed = false;
      while (s.frames[i].next < l.entries.size()) {
        const DirListing::Entry& e = l.entries[s.frames[i].next++];
        if (!(e.is_regular || (with_dirs && e.is_dir))) continue;
        const char* name = l.name_of(e);
        if (!name_matches(s.plan, name, l.length_of(e))) continue;
        const int r =
            hand_out(s, name, e.is_dir, out, e.is_regular && !e.is_link && l.short_read_ends);
        if (r >= 0) return r;
        handed = true;  // the directory went away: it was popped
        break;
      }
      if (!handed) pop_frame(s);
      continue;
    }
    // A tree frame: its own directory first, then its sub-directories.
    if (!h.rest_pushed) {
      h.rest_pushed = true;
      push_rest(s, h.step + 1, i, h.path, h.listing);
      continue;
    }
    bool pushed = false;
    while (h.next < l.entries.size()) {
      const DirListing::Entry& e = l.entries[h.next++];
      if (!e.is_dir || e.is_link) continue;  // never through a link
      const char* name = l.name_of(e);
      const size_t step = h.step;
      std::string path = h.path + name + "/";
      FindFrame& t = push_frame(s, FindFrame::kTree, std::move(path));
      t.step = step;
      t.parent = i;
      t.open_as = name;
      pushed = true;
      break;
    }
    if (!pushed) pop_frame(s);
  }
  if (*w.abort_requested) reset_find(s);
  s.last_is_dir = false;
  s.last_short_read_ends = false;
  return kFindNone;
}
