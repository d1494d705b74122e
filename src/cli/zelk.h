// The run as the driver holds it, in one aggregate, `Zelk`, built and held
// by the driver alone (a test can run the driver on a fresh one): the
// settings and the pattern as the arguments give them, the file patterns,
// and the records of the output side, which the layers below reach through
// the view `ShowSide`.
#pragma once

#include <string>
#include <vector>

#include "base/state.h"
#include "base/text_list.h"
#include "console/output_state.h"
#include "console/show_side.h"

class Console;

// The file patterns, in the order given (a parameter file may give
// millions).
struct FileSpecList {
  TextList file_specs;
};

struct Zelk {
  Settings settings;
  PatternSet pattern;
  FileSpecList specs;
  RunFlags flags;
  RunTotals totals;
  ShownFile file;
  ScreenState screen;
  Output out;
  Console* console = nullptr;  // never null while a run is driven
};

// The output side of `z`, as the console functions and the file loop take
// it.
inline ShowSide show_side(Zelk& z) {
  return ShowSide{z.settings, z.out, z.screen, z.console, z.file, z.flags, z.totals};
}
