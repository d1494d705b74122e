// The run as the driver holds it, in one aggregate, `Zelk`, passed by
// reference (a test can run any part of the program on a fresh one): the
// shared records (base/state.h), the file patterns, the enumerator's state
// and the output side's records.
#pragma once

#include <string>
#include <vector>

#include "base/state.h"
#include "console/output_state.h"
#include "files/find_state.h"

class Console;

// The file patterns and the path buffers built from them.
struct FileSpecList {
  std::vector<std::string> file_specs;
  std::string spec_path;             // the file pattern searched now
  std::string dir_pattern;           // sub-directory listing pattern
  std::vector<std::string> name_list;  // listed sub-directories, each ends in "/"
};

struct Zelk {
  Settings settings;
  PatternSet pattern;
  FileSpecList specs;
  RunFlags flags;
  RunTotals totals;
  ShownFile file;
  ScreenState screen;
  FindState find;
  Output out;
  Console* console = nullptr;  // never null while a run is driven
};

// True once the run must end: Esc, Ctrl-C, or quiet mode's first match.
inline bool run_stopping(const Zelk& z) {
  return z.flags.abort_requested || z.flags.quiet_done;
}
