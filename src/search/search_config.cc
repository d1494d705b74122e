// The frozen search data of a run.
#include "search/search_config.h"

// Copies the settings and pattern, builds both finders, and only then derives text_fast, which
// reads the finished text finder.
void build_search_config(const Settings& s, const PatternSet& p, SearchConfig* c) {
  c->settings = s;
  c->pattern = p;
  build_finder(p, s.ignore_case, &c->text_finder);
  build_finder(p, false, &c->binary_finder);
  c->text_fast = !c->text_finder.has_nul && c->text_finder.count > 0;
  c->mark_matches = s.colored;
  c->report_marks = s.colored || s.vimgrep;
}
