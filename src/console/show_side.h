// The showing thread's side of a run, as the console functions reach it:
// the frozen settings, standard output, the paging and status-line state,
// the console, the file being shown, the run-wide flags and the totals.
// A view: it points into records the driver holds for the whole run.
#pragma once

#include "base/state.h"
#include "console/output_state.h"

class Console;

struct ShowSide {
  const Settings& settings;
  Output& out;
  ScreenState& screen;
  Console*& console;  // never null while a run is driven
  ShownFile& file;
  RunFlags& flags;
  RunTotals& totals;
};
