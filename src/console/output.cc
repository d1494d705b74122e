// The showing thread's half of the printer: where its bytes go, and the
// rows and pauses that follow them.
#include "console/output.h"

#include <algorithm>

#include "console/console.h"
#include "console/pager.h"
#include "console/status.h"

namespace {

// Under /pp a dump's last row counts as a write of its 75 characters and
// the newline (the rows before it add one row each).
constexpr int64_t kDumpLastRowChars = 76;

}  // namespace

PrintFormat show_format(const ShowSide& s) {
  // Fitted to the window when it is the output; 80 columns otherwise, so
  // that redirected output never depends on the window.
  int columns = 80;
  if (s.settings.fit_width && s.out.is_terminal && s.console)
    columns = std::max(10, s.console->con_columns());
  return print_format(s.settings, s.out.is_terminal, columns);
}

void show_line(const ShowSide& s, int64_t number, const unsigned char* text, size_t len,
               bool last_owed) {
  size_t written = print_line(show_format(s), s.file.tab_size, number, text, len, &s.out.buf);
  out_appended(s);
  out_end_write(s);
  count_screen_lines(s, static_cast<int64_t>(written));
  check_pause(s, last_owed);
}

void count_screen_lines(const ShowSide& s, int64_t written) {
  if (!s.screen.pause_pages) return;
  int width = s.console ? std::max(1, s.console->con_columns()) : 80;  // a row is the screen's width
  s.screen.screen_lines += (written + width - 1) / width;
}

void announce_file(const ShowSide& s, const std::string& name) {
  s.file.last_matched_file = name;
  s.totals.files_with_matches += 1;
  if (s.settings.quiet) return;
  if (!s.flags.output_redirected) clear_status(s);
  if (print_header(show_format(s), name, &s.out.buf)) {
    out_appended(s);
    out_end_write(s);
    s.screen.screen_lines += 2;
  }
}

void show_dump(const ShowSide& s, const DumpRow* rows, int count) {
  print_dump(show_format(s), rows, count, &s.out.buf);
  out_appended(s);
  if (count > 1) s.screen.screen_lines += count - 1;  // the rows before the last
  out_end_write(s);
  count_screen_lines(s, kDumpLastRowChars);
  check_pause(s, false);
}

void show_blank_lines(const ShowSide& s, int count) {
  for (int i = 0; i < count; ++i) {
    print_blank_lines(1, &s.out.buf);
    out_appended(s);
    out_end_write(s);
    s.screen.screen_lines += 1;
    check_pause(s, false);
  }
}

void show_found_line(const ShowSide& s) {
  print_found_line(show_format(s), s.file.current_file, s.file.match_count, &s.out.buf);
  out_appended(s);
  out_end_write(s);
}

void show_ending(const ShowSide& s) {
  print_ending(show_format(s), s.file.last_matched_file, s.file.current_file, &s.out.buf);
  out_appended(s);
  out_end_write(s);
}
