// One file pattern, file by file.
#include "files/file_loop.h"

#include "console/output.h"
#include "console/signals.h"
#include "console/status.h"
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
  std::string path;
  int found = find_first(z, spec, &path);
  while (found) {
    if (run_stopping(z)) return;
    z.file.current_file = path;
    z.totals.files_searched += 1;
    prepare_file_state(z);
    if (open_input(z, z.file.current_file) < 0) {
      // An open that waited (a FIFO without a writer) and was given up on
      // Ctrl-C: the run stops at this file.
      if (interrupt_pending()) {
        z.flags.abort_requested = 1;
        write_ending(z);
        return;
      }
    } else {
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
