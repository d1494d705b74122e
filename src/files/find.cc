// The directory enumerator. The pattern is taken apart into the directory
// part before its first "**", the steps after it and the name part; the walk
// is a stack of open directories, so every name is opened relative to its
// parent and no path length limit applies. A wildcard name part is matched
// against the directory's listing, read whole and sorted; a plain name part
// is looked up directly, so it finds exactly the entry typed, hidden or not,
// of whatever type other than a directory.
#include "files/find.h"

#include <errno.h>

#include "console/pager.h"
#include "console/signals.h"
#include "files/paths.h"

namespace {

constexpr int kDirectoryAttribute = 16;

// Called for every directory entry read and every directory walked: keys
// are looked at, so Esc stops a long walk at once.
bool keep_walking(void* ctx) {
  Zelk& z = *static_cast<Zelk*>(ctx);
  if (z.console) {
    poll_abort(z);
  } else if (interrupt_pending()) {
    z.flags.abort_requested = 1;
  }
  return !z.flags.abort_requested;
}

void close_frame(FindFrame& f) {
  if (f.owns_fd) dir_close(f.fd);
  f.owns_fd = false;
  f.fd = -1;
}

void pop_frame(FindState& s) {
  close_frame(s.frames.back());
  s.frames.pop_back();
}

void reset_find(FindState& s) {
  while (!s.frames.empty()) pop_frame(s);
  s.find_prefix.clear();
  s.last_is_dir = 0;
  s.open_dir = -1;
  s.open_name.clear();
  s.error = 0;
  s.plan = FindPlan();
  s.visited.clear();
}

// A missing directory is simply one that matches nothing; every other
// failure is worth a message.
bool worth_reporting(int err) { return err != ENOENT && err != ENOTDIR; }

FindPlan make_plan(const std::string& spec) {
  FindPlan p;
  const size_t np = name_part(spec);
  p.name = spec.substr(np);
  p.wildcard = has_wildcards(p.name);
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

FindFrame& push_frame(FindState& s, FindFrame::Kind kind, int fd, bool owns, std::string path) {
  s.frames.emplace_back();
  FindFrame& f = s.frames.back();
  f.kind = kind;
  f.fd = fd;
  f.owns_fd = owns;
  f.path = std::move(path);
  return f;
}

// Takes the pattern on from step `j` in the open directory `fd` (shown as
// `path`): the directory steps are opened one after another, as typed; a
// "**" step gets a tree frame, the name part a files frame. `fd` is taken
// over when `owns` is set. `listing` is that of `fd`, when known.
void push_rest(FindState& s, size_t j, int fd, bool owns, std::string path,
               std::shared_ptr<const DirListing> listing) {
  const FindPlan& p = s.plan;
  for (; j < p.steps.size() && p.steps[j] != "**"; ++j) {
    path += p.steps[j];
    path += '/';
    if (p.steps[j].empty()) continue;  // "a//b" is "a/b"
    int err = 0;
    int next = dir_open(fd, p.steps[j].c_str(), true, &err);
    if (owns) dir_close(fd);
    if (next < 0) return;  // no such directory here
    fd = next;
    owns = true;
    listing.reset();
  }
  if (j < p.steps.size()) {
    FindFrame& t = push_frame(s, FindFrame::kTree, fd, owns, std::move(path));
    t.step = j;
    t.listing = std::move(listing);
    return;
  }
  FindFrame& f = push_frame(s, FindFrame::kFiles, fd, owns, std::move(path));
  f.listing = std::move(listing);
}

// The listing of frame `f`'s directory, from the run's store when kept.
// Null when Esc or Ctrl-C stopped the reading.
std::shared_ptr<const DirListing> listing_of(Zelk& z, const FindFrame& f) {
  FindState& s = z.find;
  if (s.keep_listings) {
    auto it = s.listings.find(f.path);
    if (it != s.listings.end()) return it->second;
  }
  auto l = std::make_shared<DirListing>();
  if (!dir_list(f.fd, l.get(), keep_walking, &z)) return nullptr;
  if (s.keep_listings) s.listings.emplace(f.path, l);
  return l;
}

// The directory as a message names it.
std::string shown_directory(const std::string& path) {
  if (path.empty()) return ".";
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

// Pops frame `f` for an error; returns true when the caller is to report it.
bool unlistable(FindState& s, int err, std::string* out) {
  std::string dir = s.frames.back().path;
  pop_frame(s);
  if (!worth_reporting(err) || !s.reported.insert(dir).second) return false;
  s.error = err;
  *out = shown_directory(dir);
  return true;
}

int hand_out(FindState& s, const FindFrame& f, const char* name, bool is_dir, std::string* out) {
  s.find_prefix = f.path;
  s.last_is_dir = is_dir ? 1 : 0;
  s.open_dir = f.fd;
  if (f.lookup.empty()) {
    s.open_name = name;
  } else {
    s.open_name = f.lookup;
  }
  out->reserve(f.path.size() + std::char_traits<char>::length(name));
  out->append(f.path);
  out->append(name);
  return kFindEntry;
}

}  // namespace

FindState::~FindState() {
  for (FindFrame& f : frames) close_frame(f);
}

size_t tree_step_at(const std::string& text) {
  for (size_t at = 0; (at = text.find("**/", at)) != std::string::npos; ++at) {
    if (at == 0 || text[at - 1] == '/') return at;
  }
  return std::string::npos;
}

bool has_tree_step(const std::string& spec) {
  return tree_step_at(spec.substr(0, name_part(spec))) != std::string::npos;
}

int find_first(Zelk& z, const std::string& spec, std::string* out) {
  out->clear();
  FindState& s = z.find;
  reset_find(s);
  s.plan = make_plan(spec);
  const FindPlan& p = s.plan;
  if (p.name.empty()) return kFindNone;  // "dir/" names no file
  if (!p.tree && !p.wildcard) {
    // A plain name is looked up by the path as typed.
    FindFrame& f = push_frame(s, FindFrame::kFiles, dir_cwd(), false, p.base);
    f.lookup = spec;
    return find_next(z, out);
  }
  int err = 0;
  int fd = dir_open(dir_cwd(), p.base.empty() ? "." : p.base.c_str(), true, &err);
  if (fd < 0) {
    if (!worth_reporting(err) || !s.reported.insert(p.base).second) return kFindNone;
    s.error = err;
    *out = shown_directory(p.base);
    return kFindUnlistable;
  }
  push_rest(s, 0, fd, true, p.base, nullptr);
  return find_next(z, out);
}

int find_next(Zelk& z, std::string* out) {
  out->clear();
  FindState& s = z.find;
  const bool with_dirs = (z.flags.search_attributes & kDirectoryAttribute) != 0;
  while (!s.frames.empty()) {
    if (z.flags.abort_requested) break;
    FindFrame& f = s.frames.back();
    if (!f.started) {
      f.started = true;
      // Each step of a walk looks at the keys (a listing does at every
      // entry), so a walk over listings kept in memory stops at once too.
      if (f.kind == FindFrame::kTree && !keep_walking(&z)) break;
      if (f.kind == FindFrame::kFiles && s.plan.tree) {
        // A directory reached twice is searched once, at its first place.
        uint64_t dev = 0, ino = 0;
        if (dir_identity(f.fd, &dev, &ino) && !s.visited.insert({dev, ino}).second) {
          pop_frame(s);
          continue;
        }
      }
      if (f.kind == FindFrame::kFiles && !s.plan.wildcard) {
        // A plain name: exactly that entry, when it is there.
        const std::string& name = f.lookup.empty() ? s.plan.name : f.lookup;
        const PathKind kind = path_kind_at(f.fd, name.c_str());
        if (kind == kPathOther || (kind == kPathDirectory && with_dirs))
          return hand_out(s, f, s.plan.name.c_str(), kind == kPathDirectory, out);
        continue;  // popped at the next round
      }
      if (!f.listing) {
        f.listing = listing_of(z, f);
        if (!f.listing) break;  // stopped while reading
      }
      if (f.listing->error) {
        if (unlistable(s, f.listing->error, out)) return kFindUnlistable;
        continue;
      }
    }
    if (f.kind == FindFrame::kFiles && !s.plan.wildcard) {
      pop_frame(s);
      continue;
    }
    const DirListing& l = *f.listing;
    if (f.kind == FindFrame::kFiles) {
      while (f.next < l.entries.size()) {
        const DirListing::Entry& e = l.entries[f.next++];
        if (!(e.is_regular || (with_dirs && e.is_dir))) continue;
        const char* name = l.name_of(e);
        if (!wildcard_match(s.plan.name.c_str(), name)) continue;
        return hand_out(s, f, name, e.is_dir, out);
      }
      pop_frame(s);
      continue;
    }
    // A tree frame: its own directory first, then its sub-directories.
    if (!f.rest_pushed) {
      f.rest_pushed = true;
      const size_t step = f.step;
      int fd = f.fd;
      std::string path = f.path;
      std::shared_ptr<const DirListing> listing = f.listing;
      // The rest shares this frame's directory, which outlives it.
      push_rest(s, step + 1, fd, false, std::move(path), std::move(listing));
      continue;
    }
    bool pushed = false;
    while (f.next < l.entries.size()) {
      const DirListing::Entry& e = l.entries[f.next++];
      if (!e.is_dir || e.is_link) continue;  // never through a link
      const char* name = l.name_of(e);
      int err = 0;
      int fd = dir_open(f.fd, name, false, &err);
      std::string path = f.path + name + "/";
      const size_t step = f.step;
      if (fd < 0) {
        if (worth_reporting(err) && s.reported.insert(path).second) {
          s.error = err;
          *out = shown_directory(path);
          return kFindUnlistable;
        }
        continue;
      }
      FindFrame& t = push_frame(s, FindFrame::kTree, fd, true, std::move(path));
      t.step = step;
      pushed = true;
      break;
    }
    if (!pushed) pop_frame(s);
  }
  if (z.flags.abort_requested) reset_find(s);
  s.last_is_dir = 0;
  return kFindNone;
}
