// The run from the arguments to the exit status.
#include "cli/driver.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/char_class.h"
#include "cli/help.h"
#include "cli/param_file.h"
#include "cli/switches.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/status.h"
#include "console/signals.h"
#include "files/file_loop.h"
#include "files/find.h"
#include "files/paths.h"
#include "files/search_ahead.h"
#include "search/reader.h"
#include "search/search_config.h"

namespace {

const char* const kAllKinds[9] = {"*.H",  "*.DEF", "*.C",  "*.CPP", "*.ASM",
                                  "*.A",  "*.LNK", "*.RC", "*.DLG"};

void refuse_pattern() {
  static const char kMessage[] =
      "zelk: pattern refused: at most 40 alternatives of at most 80 bytes each\n";
  ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
}

// One level of sub-directories under the last file pattern's directory,
// searched for the name part of every file pattern. A pattern with a "**"
// step has reached every depth already and takes no part.
void search_subdirectories(Zelk& z, FileVisitor& v) {
  FileSpecList& l = z.specs;
  if (has_tree_step(l.spec_path)) return;
  l.dir_pattern = l.spec_path.substr(0, name_part(l.spec_path)) + "*.*";
  z.flags.search_attributes = 16;
  l.name_list.clear();
  std::string entry;
  const FindWalk w = find_walk(z);
  int found = find_first(z.find, w, l.dir_pattern, &entry);
  while (found != kFindNone) {
    if (v.stopping(true)) break;
    if (found == kFindUnlistable) {
      v.unlistable(entry, z.find.error);
    } else {
      size_t name = name_part(entry);
      if (z.find.last_is_dir && name < entry.size() && entry[name] != '.') {
        if (entry.back() != '/') entry += '/';
        l.name_list.push_back(entry);
      }
    }
    found = find_next(z.find, w, &entry);
  }
  z.flags.search_attributes = 0;
  z.flags.subdir_pass = true;
  for (const std::string& dir : l.name_list) {
    if (v.stopping(false)) break;
    for (const std::string& spec : l.file_specs) {
      if (v.stopping(false)) break;
      if (has_tree_step(spec)) continue;
      l.spec_path = dir + spec.substr(name_part(spec));
      enumerate_spec(z, l.spec_path, v);
    }
  }
  z.flags.subdir_pass = false;
}

// Every file of the run, in order: each file pattern's, then those of one
// level of sub-directories under /s. When files are searched ahead this
// runs on a thread of its own, on a Zelk of its own (the enumerator's
// state, the file patterns and the settings; no console).
void enumerate_run(Zelk& z, FileVisitor& v) {
  for (const std::string& spec : z.specs.file_specs) {
    z.specs.spec_path = spec;
    enumerate_spec(z, z.specs.spec_path, v);
  }
  if (z.settings.subdir_search && !v.stopping(false)) search_subdirectories(z, v);
}

}  // namespace

void finish_settings(Zelk& z) {
  Settings& s = z.settings;
  s.include_total = s.include_count[0] + s.include_count[1] + s.include_count[2];
  s.exclude_total = s.exclude_count[0] + s.exclude_count[1] + s.exclude_count[2];
  if (z.flags.output_redirected) {
    s.pause_pages = false;
    s.pause_first = false;
    s.pause_each = false;
  }
  z.screen.pause_first = s.pause_first;
  z.screen.pause_each = s.pause_each;
  z.screen.pause_pages = s.pause_pages;
  // Under /g the alternatives and the character sets are upper-cased once.
  if (s.ignore_case) {
    PatternSet& p = z.pattern;
    for (int i = 0; i < p.pattern_count; ++i)
      fold_upper_bytes(p.pattern_text[i], static_cast<size_t>(p.pattern_len[i]));
    for (int set = 0; set < 3; ++set) {
      fold_upper_bytes(s.include_chars[set], static_cast<size_t>(s.include_count[set]));
      fold_upper_bytes(s.exclude_chars[set], static_cast<size_t>(s.exclude_count[set]));
    }
  }
}

int run_zelk(Zelk& z, const std::vector<std::string>& args) {
  return run_zelk(z, args, search_threads(), run_engine_limits());
}

int run_zelk(Zelk& z, const std::vector<std::string>& args, int threads,
             const EngineLimits& limits, EngineReport* report) {
  z.totals.total_matches = 0;
  z.flags.output_redirected = !z.out.is_terminal;

  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '+')
      read_parameter_file(z, arg.substr(1));
    else
      take_argument(z, arg);
  }

  finish_settings(z);
  const Settings& s = z.settings;
  if (s.all_kinds)
    for (const char* spec : kAllKinds) z.specs.file_specs.push_back(spec);
  if (z.specs.file_specs.empty()) {
    show_help(z);
    reset_interrupt();  // a Ctrl-C at the help's prompt ends it with status 0
    return 0;
  }
  z.flags.abort_requested = false;
  if (z.pattern.pattern_count == 0) {
    out_text(z, "\nPattern must be at least 1 digits!!\n");
    return 0;
  }
  if (z.pattern.pattern_overflow) {
    refuse_pattern();
    return 0;
  }

  z.totals.total_matches = 0;
  // Several patterns, or the sub-directory pass, may read one directory
  // more than once: its listing is then read once and kept.
  const bool keep_listings = z.specs.file_specs.size() > 1 || s.subdir_search;
  // Frozen from here on: every search reads it, on whichever thread.
  auto config = std::make_unique<SearchConfig>();
  build_search_config(s, z.pattern, config.get());
  // One file named without wildcards has nothing to search ahead: no
  // threads are started for it (a short run starts as fast as it can).
  const std::string& first = z.specs.file_specs.front();
  if (z.specs.file_specs.size() == 1 && !s.subdir_search && !has_tree_step(first) &&
      !has_wildcards(first.substr(name_part(first))))
    threads = 1;
  bool searched = false;
  if (threads > 1) {
    auto ez = std::make_unique<Zelk>();
    ez->settings = z.settings;
    ez->specs = z.specs;
    ez->flags.output_redirected = z.flags.output_redirected;
    ez->find.keep_listings = keep_listings;
    searched = search_run_ahead(z, *config, threads, limits, &ez->find,
                                [&ez](FileVisitor& v) { enumerate_run(*ez, v); }, report);
  }
  if (!searched) {
    z.find.keep_listings = keep_listings;
    ShowVisitor v(z, *config);
    enumerate_run(z, v);
  }
  if (z.flags.quiet_done) return static_cast<int>(z.totals.total_matches & 0xFF);

  if (z.totals.files_searched > 1 && z.totals.total_matches > 0 && s.show_info) {
    char line[128];
    int n = snprintf(line, sizeof line, "\nZelk %lld file(s), found %lld in %lld file(s)\n",
                     static_cast<long long>(z.totals.files_searched),
                     static_cast<long long>(z.totals.total_matches),
                     static_cast<long long>(z.totals.files_with_matches));
    out_bytes(z, line, static_cast<size_t>(n));
    out_end_write(z);
  }
  return static_cast<int>(z.totals.total_matches & 0xFF);
}
