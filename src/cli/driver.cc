// The run from the arguments to the exit status.
#include "cli/driver.h"

#include <cstdio>
#include <memory>

#include "base/char_class.h"
#include "base/paths.h"
#include "cli/help.h"
#include "cli/param_file.h"
#include "cli/switches.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/printer.h"
#include "console/signals.h"
#include "console/status.h"
#include "console/terminal.h"
#include "console/writer.h"
#include "files/file_loop.h"
#include "files/find.h"
#include "files/search_ahead.h"
#include "files/walk.h"
#include "search/file_posix.h"
#include "search/reader.h"
#include "search/search_config.h"

namespace {

const char* const kAllKinds[9] = {"*.H",  "*.DEF", "*.C",  "*.CPP", "*.ASM",
                                  "*.A",  "*.LNK", "*.RC", "*.DLG"};

void refuse_pattern() {
  message_text("pattern refused: at most 40 alternatives of at most 80 bytes each");
}

// The exit status of a run that searched: the count of matches modulo
// 256, or under --status=grep 0 when anything matched, 1 when nothing did,
// 2 when a message was written.
int search_status(const Zelk& z) {
  if (!z.settings.grep_status) return static_cast<int>(z.totals.total_matches & 0xFF);
  if (messages_written() > z.flags.messages_before) return 2;
  return z.totals.total_matches > 0 ? 0 : 1;
}

// The run's colours: asked for, refused, or by default only on a terminal
// that takes them.
bool colors_wanted(const Settings& s, const Output& out) {
  switch (s.color) {
    case ColorWhen::kAlways: return true;
    case ColorWhen::kNever: return false;
    default: return out.is_terminal && terminal_takes_color();
  }
}

// Builds the walk of the run's file patterns.
void start_walk(const Zelk& z, bool keep_listings, const EngineLimits& limits, RunWalk* w) {
  w->file_specs = &z.specs.file_specs;
  w->subdir_search = z.settings.subdir_search;
  w->find.keep_listings = keep_listings;
  w->find.listings_budget = limits.kept_listings;
}

}  // namespace

void finish_settings(Zelk& z) {
  Settings& s = z.settings;
  s.include_total = s.include_count[0] + s.include_count[1] + s.include_count[2];
  s.exclude_total = s.exclude_count[0] + s.exclude_count[1] + s.exclude_count[2];
  // Editors read --vimgrep's lines: nothing pauses there.
  if (z.flags.output_redirected || s.vimgrep) {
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
  z.flags.messages_before = messages_written();

  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '+')
      read_parameter_file(z, arg.substr(1));
    else
      take_argument(z, arg);
  }

  const ShowSide side = show_side(z);
  if (z.flags.action == RunAction::kVersion) {
    out_text(side, "zelk 1.10\n");
    return 0;
  }
  finish_settings(z);
  z.settings.colored = colors_wanted(z.settings, z.out);
  const Settings& s = z.settings;  // frozen from here on
  if (s.all_kinds)
    for (const char* spec : kAllKinds) z.specs.file_specs.push_back(spec);
  // A pattern and no file: standard input, when it is a pipe or a file.
  if (z.specs.file_specs.empty() && z.pattern.pattern_count != 0 &&
      z.flags.action == RunAction::kSearch && file_stdin_searchable())
    z.specs.file_specs.push_back(kStdinSpec);
  if (z.specs.file_specs.empty() || z.flags.action == RunAction::kHelp) {
    show_help(z);  // a Ctrl-C at its prompt ends the run by SIGINT
    return 0;
  }
  z.flags.abort_requested = false;
  if (z.pattern.pattern_count == 0) {
    out_text(side, "\nPattern must be at least 1 digits!!\n");
    return s.grep_status ? 2 : 0;
  }
  if (z.pattern.pattern_overflow) {
    refuse_pattern();
    return s.grep_status ? 2 : 0;
  }

  z.totals.total_matches = 0;
  // Several patterns, or the sub-directory pass, may read one directory
  // more than once: its listing is then read once and kept.
  const bool keep_listings = z.specs.file_specs.size() > 1 || s.subdir_search;
  // Frozen from here on: every search reads it, on whichever thread.
  auto config = std::make_unique<SearchConfig>();
  build_search_config(s, z.pattern, config.get());
  // One file named without wildcards has nothing to search ahead: no
  // threads are started for it (a short run starts as fast as it can),
  // unless it is large enough to be searched in chunks.
  const std::string first(z.specs.file_specs.front());
  if (threads > 1 && z.specs.file_specs.size() == 1 && !s.subdir_search &&
      !has_tree_step(first) && !has_wildcards(first.substr(name_part(first))) &&
      file_path_regular_size(first.c_str()) < limits.split_from)
    threads = 1;
  bool searched = false;
  z.screen.walk_name = first;
  note_shown(side);  // the run starts: the status line stands once nothing new is shown a while
  if (threads > 1) {
    // The walk on a thread of its own, with a record of its own: it stops
    // when the showing thread tells it (or at a Ctrl-C), and reads no key.
    auto walk = std::make_unique<RunWalk>();
    start_walk(z, keep_listings, limits, walk.get());
    bool walk_stopped = false;
    walk->how.abort_requested = &walk_stopped;
    searched = search_run_ahead(side, *config, threads, limits, &walk->find,
                                [&walk](FileVisitor& v) { walk_run(*walk, v); }, report);
  }
  if (!searched) {
    auto walk = std::make_unique<RunWalk>();
    start_walk(z, keep_listings, limits, walk.get());
    walk->how.abort_requested = &z.flags.abort_requested;
    const SideKeys keys(side, true);
    if (z.console) walk->how.keys = &keys;
    ShowVisitor v(side, *config, &walk->find);
    walk_run(*walk, v);
  }
  clear_status(side);  // a status line left standing as the run's progress
  if (z.flags.quiet_done) return search_status(z);
  // Patterns that found nothing at all are most often a typo: said once,
  // after what the run wrote.
  if (z.totals.files_searched == 0 && !z.flags.abort_requested) {
    out_flush(side);
    message_text("no files searched");
  }

  if (z.totals.files_searched > 1 && z.totals.total_matches > 0 && s.show_info && !s.vimgrep) {
    std::string line;
    print_summary(z.totals, &line);
    // The empty row, and the summary's text without its newlines.
    make_room(side, 1 + rows_on_screen(side, static_cast<int64_t>(line.size()) - 2));
    out_bytes(side, line.data(), line.size());
    out_end_write(side);
  }
  return search_status(z);
}
