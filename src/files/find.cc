// The directory enumerator. A wildcard name part is matched against the
// whole listing of its directory, read at find_first and handed out sorted;
// a plain name part is looked up directly, so it finds exactly the entry
// typed, hidden or not, of whatever type other than a directory.
#include "files/find.h"

#include <errno.h>

#include <algorithm>
#include <vector>

#include "files/dir_listing.h"
#include "files/paths.h"

namespace {

constexpr int kDirectoryAttribute = 16;

void reset_find(FindState& f) {
  f.find_prefix.clear();
  f.entries.clear();
  f.entry_is_dir.clear();
  f.next = 0;
  f.last_is_dir = 0;
}

void collect_wildcard(Zelk& z, const std::string& dir, const std::string& pattern) {
  FindState& f = z.find;
  std::vector<DirEntry> listing;
  if (!list_directory(dir, &listing)) {
    f.list_error = errno ? errno : EIO;
    return;
  }
  const bool with_dirs = (z.flags.search_attributes & kDirectoryAttribute) != 0;
  std::vector<const DirEntry*> kept;
  for (const DirEntry& e : listing) {
    if (e.name.empty() || e.name[0] == '.') continue;  // hidden
    if (!(e.is_regular || (with_dirs && e.is_dir))) continue;
    if (!wildcard_match(pattern.c_str(), e.name.c_str())) continue;
    kept.push_back(&e);
  }
  // std::string compares as unsigned bytes: plain byte order.
  std::sort(kept.begin(), kept.end(),
            [](const DirEntry* a, const DirEntry* b) { return a->name < b->name; });
  f.entries.reserve(kept.size());
  f.entry_is_dir.reserve(kept.size());
  for (const DirEntry* e : kept) {
    f.entries.push_back(e->name);
    f.entry_is_dir.push_back(e->is_dir ? 1 : 0);
  }
}

void collect_literal(Zelk& z, const std::string& spec, const std::string& name) {
  FindState& f = z.find;
  switch (path_kind(spec)) {
    case kPathMissing:
      return;
    case kPathDirectory:
      if ((z.flags.search_attributes & kDirectoryAttribute) == 0) return;
      f.entries.push_back(name);
      f.entry_is_dir.push_back(1);
      return;
    case kPathOther:
      f.entries.push_back(name);
      f.entry_is_dir.push_back(0);
      return;
  }
}

}  // namespace

int find_first(Zelk& z, const std::string& spec, std::string* out) {
  out->clear();
  FindState& f = z.find;
  reset_find(f);
  f.list_error = 0;
  const size_t np = name_part(spec);
  const std::string name = spec.substr(np);
  if (name.empty()) return 0;  // "dir/" names no file
  const std::string prefix = spec.substr(0, np);
  if (has_wildcards(name)) {
    collect_wildcard(z, prefix, name);
  } else {
    collect_literal(z, spec, name);
  }
  if (f.entries.empty()) {
    reset_find(f);
    return 0;
  }
  f.find_prefix = prefix;
  return find_next(z, out);
}

int find_next(Zelk& z, std::string* out) {
  out->clear();
  FindState& f = z.find;
  if (f.next >= f.entries.size()) {
    f.last_is_dir = 0;
    return 0;
  }
  out->reserve(f.find_prefix.size() + f.entries[f.next].size());
  out->append(f.find_prefix);
  out->append(f.entries[f.next]);
  f.last_is_dir = f.entry_is_dir[f.next];
  ++f.next;
  return 1;
}
