// One file pattern, file by file.
#include "files/file_loop.h"

#include <errno.h>

#include "console/messages.h"
#include "console/output.h"
#include "console/signals.h"
#include "console/status.h"
#include "files/dir_listing.h"
#include "files/find.h"
#include "files/paths.h"
#include "search/binary_scan.h"
#include "search/reader.h"
#include "search/text_scan.h"

namespace {

void write_found_line(Zelk& z) {
  char count[32];
  int n = snprintf(count, sizeof count, ": found %lld\n",
                   static_cast<long long>(z.file.file_match_count));
  out_bytes(z, "\n", 1);
  out_shown(z, z.file.current_file.data(), z.file.current_file.size());
  out_bytes(z, count, static_cast<size_t>(n));
  out_end_write(z);
}

// What the run leaves on screen after Esc or Ctrl-C.
void write_ending(Zelk& z) {
  const std::string& last = z.file.last_matched_file;
  const std::string& current = z.file.current_file;
  if (!last.empty()) {
    out_text(z, "\nFound pattern in ");
    out_shown(z, last.data(), last.size());
  }
  if (current != last) {
    out_text(z, "\nTerminated when zelking \"");
    out_shown(z, current.data(), current.size());
    out_text(z, "\"\n");
  } else {
    out_text(z, "\n");
  }
  out_end_write(z);
}

// Whether a file that did not open counts as searched, saying why it was not
// on standard error where that helps: a named file that is not there is no
// file (as a pattern that matches nothing), a directory is never one, a
// listed file that has vanished or changed into something else is passed
// over silently.
bool open_failure_counts(Zelk& z, bool named) {
  const ReaderState& r = z.reader;
  const std::string& name = z.file.current_file;
  switch (r.open_outcome) {
    case kOpenDirectory:
      return !named;
    case kOpenNotRegular:
      return true;
    case kOpenIsOutput:
      message_file(name, "input file is also the output");
      return true;
    default:
      break;
  }
  if (named) {
    const bool exists = path_kind_at(dir_cwd(), name.c_str()) != kPathMissing;
    if (exists || !z.flags.subdir_pass) message_file_errno(name, r.open_error);
    return exists;
  }
  if (r.open_error != ENOENT) message_file_errno(name, r.open_error);
  return true;
}

// A file whose data ended early: why, on standard error.
void report_read_failure(Zelk& z) {
  const ReaderState& r = z.reader;
  if (r.line_too_long)
    message_file(z.file.current_file, "line too long");
  else if (r.read_error)
    message_file_errno(z.file.current_file, r.read_error);
}

}  // namespace

void prepare_file_state(Zelk& z) {
  FileState& f = z.file;
  const Settings& s = z.settings;
  f.lines_to_show = 0;
  f.tab_size = s.tab_option ? s.tab_option : 8;
  f.is_text = 1;
  f.file_match_count = 0;
  f.comment_mode = 0;
  f.file_kind = classify_file(f.current_file, extension_of(f.current_file), s.binary_option);
  switch (f.file_kind) {
    case kKindC:
      if (s.comment_option) f.comment_mode = 2;
      if (!s.tab_option) f.tab_size = 4;
      break;
    case kKindAsm:
      if (s.comment_option) f.comment_mode = 3;
      break;
    case kKindBinary:
      f.is_text = 0;
      break;
    default:
      if (s.comment_option == 2) f.comment_mode = 2;
      if (s.comment_option == 3) f.comment_mode = 3;
      break;
  }
  f.byte_offset = -1;
  f.dumped_until = -1;
  f.in_block_comment = 0;
  f.skip_rest_of_file = 0;
  f.line_number = 0;
}

void search_spec(Zelk& z, const std::string& spec) {
  if (run_stopping(z)) return;
  std::string path;
  int found = find_first(z, spec, &path);
  while (found != kFindNone) {
    if (run_stopping(z)) return;
    if (found == kFindUnlistable) {
      clear_status(z);
      message_file_errno(path, z.find.error);
      found = find_next(z, &path);
      continue;
    }
    z.file.current_file = path;
    prepare_file_state(z);
    const bool named = z.find.named;
    // Opened by its name in the directory the enumerator holds open, so a
    // path of any length opens.
    if (open_input_at(z, z.find.open_dir, z.find.open_name,
                      named ? kInputNamed : kInputFound) < 0) {
      // An open that waited (a FIFO without a writer) and was given up on
      // Ctrl-C: the run stops at this file.
      if (interrupt_pending()) {
        z.totals.files_searched += 1;
        z.flags.abort_requested = 1;
        write_ending(z);
        return;
      }
      if (open_failure_counts(z, named)) z.totals.files_searched += 1;
    } else {
      z.totals.files_searched += 1;
      want_status(z);
      if (z.file.is_text) {
        scan_text_file(z);
        if (z.flags.quiet_done) return;
        if (z.file.file_match_count && z.settings.show_info) write_found_line(z);
      } else if (z.settings.binary_option != 1) {
        scan_binary(z);
        if (z.flags.quiet_done) return;
      }
      clear_status(z);
      report_read_failure(z);
      close_input(z);
      // A Ctrl-C that came while a file gave no line (a pipe that stayed
      // silent) has not been polled yet.
      if (interrupt_pending()) z.flags.abort_requested = 1;
      if (z.flags.abort_requested) {
        write_ending(z);
        return;
      }
    }
    found = find_next(z, &path);
  }
}
