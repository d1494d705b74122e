// The walk over a run's files: every file pattern's files in order, then
// under /s those of one level of sub-directories. The walk reads and keeps
// only its own record, so it runs on the showing thread or on a thread of
// its own alike.
#pragma once

#include <string>
#include <vector>

#include "base/text_list.h"
#include "files/file_loop.h"
#include "files/find.h"

struct RunWalk {
  const TextList* file_specs = nullptr;  // the run's file patterns, in order
  bool subdir_search = false;           // /s
  FindState find;
  // The entries wanted, the flag that stops the walk (the showing side's,
  // or one of the walk thread's own) and the keys looked at meanwhile.
  FindWalk how;
  bool subdir_pass = false;  // the /s pass runs
  // The /s pass: the last file pattern, the listing pattern of its
  // directory and the sub-directories listed, each ending in "/".
  std::string spec_path;
  std::string dir_pattern;
  std::vector<std::string> name_list;
};

// The keys of the showing side, as a walk on its thread looks at them;
// with `progress` the run's progress is drawn too while nothing new is
// shown.
class SideKeys : public WalkKeys {
 public:
  SideKeys(const ShowSide& side, bool progress) : side_(side), progress_(progress) {}
  void poll() const override;

 private:
  const ShowSide& side_;
  const bool progress_;
};

// Hands every file that `spec` matches to the visitor, in order.
void enumerate_spec(RunWalk& w, const std::string& spec, FileVisitor& v);
// Every file of the run, in order: each file pattern's, then those of one
// level of sub-directories under /s.
void walk_run(RunWalk& w, FileVisitor& v);
