// The run from the arguments to the exit status.
#include "cli/driver.h"

#include <unistd.h>

#include <cstdio>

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
#include "search/reader.h"

namespace {

const char* const kAllKinds[9] = {"*.H",  "*.DEF", "*.C",  "*.CPP", "*.ASM",
                                  "*.A",  "*.LNK", "*.RC", "*.DLG"};

// Upper-cases the alternatives and the character sets once under /g.
void fold_search_data(Zelk& z) {
  PatternSet& p = z.pattern;
  for (int i = 0; i < p.pattern_count; ++i)
    fold_upper_bytes(p.pattern_text[i], static_cast<size_t>(p.pattern_len[i]));
  Settings& s = z.settings;
  for (int set = 0; set < 3; ++set) {
    fold_upper_bytes(s.include_chars[set], static_cast<size_t>(s.include_count[set]));
    fold_upper_bytes(s.exclude_chars[set], static_cast<size_t>(s.exclude_count[set]));
  }
}

void refuse_pattern() {
  static const char kMessage[] =
      "zelk: pattern refused: at most 40 alternatives of at most 80 bytes each\n";
  ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
}

// One level of sub-directories under the last file pattern's directory,
// searched for the name part of every file pattern. A pattern with a "**"
// step has reached every depth already and takes no part.
void search_subdirectories(Zelk& z) {
  FileSpecList& l = z.specs;
  if (has_tree_step(l.spec_path)) return;
  l.dir_pattern = l.spec_path.substr(0, name_part(l.spec_path)) + "*.*";
  z.flags.search_attributes = 16;
  l.name_list.clear();
  std::string entry;
  int found = find_first(z, l.dir_pattern, &entry);
  while (found != kFindNone) {
    if (z.flags.abort_requested) break;
    poll_abort(z);
    if (found == kFindUnlistable) {
      message_file_errno(entry, z.find.error);
    } else {
      size_t name = name_part(entry);
      if (z.find.last_is_dir && name < entry.size() && entry[name] != '.') {
        if (entry.back() != '/') entry += '/';
        l.name_list.push_back(entry);
      }
    }
    found = find_next(z, &entry);
  }
  z.flags.search_attributes = 0;
  z.flags.subdir_pass = 1;
  for (const std::string& dir : l.name_list) {
    if (run_stopping(z)) break;
    for (const std::string& spec : l.file_specs) {
      if (run_stopping(z)) break;
      if (has_tree_step(spec)) continue;
      l.spec_path = dir + spec.substr(name_part(spec));
      search_spec(z, l.spec_path);
    }
  }
  z.flags.subdir_pass = 0;
}

}  // namespace

int run_zelk(Zelk& z, const std::vector<std::string>& args) {
  z.totals.total_matches = 0;
  z.flags.output_redirected = z.out.is_terminal ? 0 : 1;

  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '+')
      read_parameter_file(z, arg.substr(1));
    else
      take_argument(z, arg);
  }

  Settings& s = z.settings;
  s.include_total = s.include_count[0] + s.include_count[1] + s.include_count[2];
  s.exclude_total = s.exclude_count[0] + s.exclude_count[1] + s.exclude_count[2];
  if (z.flags.output_redirected) {
    s.pause_pages = 0;
    s.pause_first = 0;
    s.pause_each = 0;
  }
  if (s.all_kinds)
    for (const char* spec : kAllKinds) z.specs.file_specs.push_back(spec);
  if (z.specs.file_specs.empty()) {
    show_help(z);
    reset_interrupt();  // a Ctrl-C at the help's prompt ends it with status 0
    return 0;
  }
  z.flags.abort_requested = 0;
  if (s.ignore_case) fold_search_data(z);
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
  z.find.keep_listings = z.specs.file_specs.size() > 1 || s.subdir_search;
  note_output_file(z);
  for (const std::string& spec : z.specs.file_specs) {
    z.specs.spec_path = spec;
    search_spec(z, z.specs.spec_path);
  }
  if (s.subdir_search && !z.flags.quiet_done) search_subdirectories(z);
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
