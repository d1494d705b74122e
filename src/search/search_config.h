// What every search of the run reads and never changes: the settings, the
// compiled pattern (folded under /g) and the candidate finders built from
// it. Built once by the driver after the arguments are read, then shared as
// `const` by every thread.
#pragma once

#include "base/state.h"
#include "search/candidates.h"

struct SearchConfig {
  Settings settings;
  PatternSet pattern;
  CandidateFinder text_finder;    // letters in either case under /g
  CandidateFinder binary_finder;  // bytes never folded
  bool text_fast = false;  // the block search may skip lines of text
  // A matching line's marks are reported (on_marks): its first occurrence
  // (--vimgrep's column), and with mark_matches (the run colours them)
  // every occurrence.
  bool report_marks = false;
  bool mark_matches = false;
};

// Builds the config from the settings and pattern as the driver left them
// (sums of the set counts taken, pattern and sets folded under /g).
void build_search_config(const Settings& s, const PatternSet& p, SearchConfig* c);
