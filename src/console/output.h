// What a search shows on standard output, as the showing thread writes it:
// the printer's bytes (console/printer.h) put into standard output's buffer
// (console/writer.h), the rows they take on the screen made room for and
// counted, and the pauses checked after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/printer.h"
#include "console/show_side.h"
#include "console/writer.h"
#include "search/hex_dump.h"
#include "search/sink.h"

// The printer's format for the showing thread now: the settings, and the
// window's width when it is the output.
inline PrintFormat show_format(const ShowSide& s) {
  // Fitted to the window when it is the output; 80 columns otherwise, so
  // that redirected output never depends on the window.
  int columns = 80;
  if (s.settings.fit_width && s.out.is_terminal && s.console) {
    columns = s.console->con_columns();
    if (columns < 10) columns = 10;
  }
  return print_format(s.settings, s.out.is_terminal, columns);
}

// Writes one displayed line: tabs expanded by the shown file's tab size, cut
// by /f, "%6d: %s\n" with `number` or "%s\n"; then counts its rows and checks
// for a pause (`last_owed`: the last line owed to a match, where /p and /ps
// pause). `text`/`len` is the line as read (its original case under /g).
// `marks`: where a matching line matched (null for a line shown after a
// match); when the run colours, its number and its occurrences are.
// False when a page pause before it stopped the run or skipped the file:
// the line was not shown.
bool show_line(const ShowSide& s, int64_t number, const unsigned char* text, size_t len,
               bool last_owed, const LineMarks* marks = nullptr);
// As show_line, for a line printed ahead (console/print_ahead.h): its bytes
// copied out, its head written first when it owes one.
bool show_printed_line(const ShowSide& s, const PrintedLine& line);
// As show_vimgrep_line, for a line printed ahead.
void show_printed_vimgrep_line(const ShowSide& s, const std::string& path,
                               const PrintedLine& line);
// As show_dump, for rows printed ahead.
bool show_printed_dump(const ShowSide& s, const PrintedRow* rows, int count);
// Bytes printed ahead for a run that never pauses, written as they are.
void show_printed_text(const ShowSide& s, const unsigned char* bytes, size_t len);
// Makes room on the page for the line show_line would write (a pause when
// it does not fit), so that its bytes can be looked at again after the
// wait. False when a key there stopped the run or skipped the file.
bool make_line_room(const ShowSide& s, int64_t number, const unsigned char* text, size_t len);
// --vimgrep's line for a displayed line of the file `path` (see
// print_vimgrep_line).
void show_vimgrep_line(const ShowSide& s, const std::string& path, int64_t number,
                       const unsigned char* text, size_t len, const LineMarks* marks);
// --vimgrep's one line for a binary file with `count` matches.
void show_vimgrep_binary(const ShowSide& s, const std::string& path, int64_t count);
// The rows a text of `columns` columns of narrow characters (ASCII) takes
// on the screen.
int64_t rows_on_screen(const ShowSide& s, int64_t columns);
// Before message_file's line for `name` and `reason` goes to standard
// error: when that is the screen standard output pages on, its rows are
// the page's too, and a pause comes first when they would not fit.
void room_for_message(const ShowSide& s, const std::string& name, const char* reason);
// Called at a file's first match: remembers the file and counts it, then
// (but under /q, which writes nothing) clears the status line and writes the
// header. False when a page pause before the header stopped the run or
// skipped the file: the file is then not counted nor named as matched.
bool announce_file(const ShowSide& s, const std::string& name);
// Writes dump rows, counts their screen rows and checks for a pause after
// the last one. False when a page pause before its first row stopped the
// run or skipped the file: nothing of the dump was shown.
bool show_dump(const ShowSide& s, const DumpRow* rows, int count);
// Writes the /a blank lines after a display group, each followed by a pause
// check.
void show_blank_lines(const ShowSide& s, int count);
// Writes the /m found line of the file being shown.
void show_found_line(const ShowSide& s);
// Writes what the run leaves after Esc or Ctrl-C (nothing among --vimgrep's
// lines, which an editor reads).
void show_ending(const ShowSide& s);
