// The file patterns walked one after another, and the /s pass.
#include "files/walk.h"

#include "base/paths.h"
#include "base/state.h"
#include "console/pager.h"
#include "console/status.h"

void SideKeys::poll() const {
  poll_abort(side_);
  if (progress_) walk_status_tick(side_);  // a long walk between files: the run's progress
}

// Both passes come through here, sharing the one search record in w.find, so a listing still being
// read from it must be finished before this is called.
void enumerate_spec(RunWalk& w, const std::string& spec, FileVisitor& v) {
  if (v.stopping(false)) return;
  if (spec == kStdinSpec) {
    FileToShow f;
    f.path = kStdinName;
    f.named = true;
    f.is_stdin = true;
    v.visit(f);
    return;
  }
  std::string path;
  int found = find_first(w.find, w.how, spec, &path);
  FileToShow f;
  while (found != kFindNone) {
    if (v.stopping(false)) return;
    if (found == kFindUnlistable) {
      v.unlistable(path, w.find.error);
    } else {
      f.path = path;
      f.named = w.find.named;
      f.subdir_pass = w.subdir_pass;
      f.open_dir = w.find.open_dir;
      f.open_name = w.find.open_name;
      f.short_read_ends = w.find.last_short_read_ends && !w.find.named;
      // A false from the visitor ends this pattern alone; walk_run goes on to the next one unless
      // stopping() also says so.
      if (!v.visit(f)) return;
    }
    found = find_next(w.find, w.how, &path);
  }
}

namespace {

// One level of sub-directories under the last file pattern's directory,
// searched for the name part of every file pattern. A pattern with a "**"
// step has reached every depth already and takes no part.
void search_subdirectories(RunWalk& w, FileVisitor& v) {
  if (has_tree_step(w.spec_path)) return;
  w.dir_pattern = w.spec_path.substr(0, name_part(w.spec_path)) + "*.*";
  w.how.search_attributes = kDirectoryAttribute;
  w.name_list.clear();
  std::string entry;
  int found = find_first(w.find, w.how, w.dir_pattern, &entry);
  while (found != kFindNone) {
    if (v.stopping(true)) break;
    if (found == kFindUnlistable) {
      v.unlistable(entry, w.find.error);
    } else {
      size_t name = name_part(entry);
      if (w.find.last_is_dir && name < entry.size() && entry[name] != '.') {
        if (entry.back() != '/') entry += '/';
        w.name_list.push_back(entry);
      }
    }
    found = find_next(w.find, w.how, &entry);
  }
  w.how.search_attributes = 0;
  w.subdir_pass = true;
  for (const std::string& dir : w.name_list) {
    if (v.stopping(false)) break;
    for (const std::string_view typed : *w.file_specs) {
      if (v.stopping(false)) break;
      const std::string spec(typed);
      if (has_tree_step(spec) || spec == kStdinSpec) continue;
      w.spec_path = dir + spec.substr(name_part(spec));
      enumerate_spec(w, w.spec_path, v);
    }
  }
  w.subdir_pass = false;
}

}  // namespace

void walk_run(RunWalk& w, FileVisitor& v) {
  for (const std::string_view spec : *w.file_specs) {
    w.spec_path = spec;
    enumerate_spec(w, w.spec_path, v);
  }
  if (w.subdir_search && !v.stopping(false)) search_subdirectories(w, v);
}
