// The file system as the enumerator needs it: the entries of one directory,
// and what a path names. POSIX implementation in dir_listing_posix.cc.
#pragma once

#include <string>
#include <vector>

struct DirEntry {
  std::string name;
  bool is_regular = false;  // after following symbolic links
  bool is_dir = false;
};

// Lists `dir` ("" means the current directory), without "." and "..".
// Returns false when it cannot be read.
bool list_directory(const std::string& dir, std::vector<DirEntry>* out);

enum PathKind { kPathMissing, kPathDirectory, kPathRegular, kPathOther };
// What `path` names, after following symbolic links.
PathKind path_kind(const std::string& path);
