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
#include "search/reader.h"
#include "search/record.h"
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

// The file a shown line's bytes lie in (its reader), which may be cut
// short while they are copied out; `cut` is set once they are found cut.
struct LineFrom {
  const ReaderState* reader = nullptr;
  bool cut = false;
};

// A displayed line on its way to standard output: the line as read, to be
// printed here (`text`/`len`, its original case under /g, and `marks`:
// where a matching line matched, null for a line shown after a match), or
// the bytes a thread searching ahead printed for it (`printed`,
// console/print_ahead.h; also a run of such lines in a run that never
// pauses, which owes no head).
struct LineOut {
  int64_t number = 0;
  bool last_owed = false;  // the last line owed to a match, where /p and /ps pause
  const unsigned char* text = nullptr;
  size_t len = 0;
  const LineMarks* marks = nullptr;
  const PrintedLine* printed = nullptr;
  // The file the line as read lies in, when it may be cut short while the
  // line is copied out: what is copied is looked at once it is, and a copy
  // that holds bytes past the cut is made again up to it; a line with
  // nothing left is not shown. from->cut then says the file was found cut.
  LineFrom* from = nullptr;
};
// Writes one displayed line of the file being shown: tabs expanded by the
// file's tab size, cut by /f, "%6d: %s\n" with its number or "%s\n" (or
// --vimgrep's "PATH:LINE:COLUMN:TEXT"); when the run colours, a matching
// line's number and occurrences are. Then counts its rows and checks for a
// pause. A line printed ahead has its bytes copied out, its head written
// first when it owes one. False when a page pause before it stopped the
// run or skipped the file: the line was not shown.
bool show_line(const ShowSide& s, const LineOut& line);
// A line as read, shown so.
inline bool show_line(const ShowSide& s, int64_t number, const unsigned char* text, size_t len,
                      bool last_owed, const LineMarks* marks = nullptr) {
  return show_line(s, LineOut{.number = number, .last_owed = last_owed, .text = text, .len = len,
                              .marks = marks});
}
// Makes room on the page for the line show_line would write (a pause when
// it does not fit), so that its bytes can be looked at again after the
// wait. False when a key there stopped the run or skipped the file.
bool make_line_room(const ShowSide& s, int64_t number, const unsigned char* text, size_t len);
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
// the last one: `rows` as the search made them, or `printed` as a thread
// searching ahead printed them. False when a page pause before its first
// row stopped the run or skipped the file: nothing of the dump was shown.
bool show_dump(const ShowSide& s, const DumpRow* rows, const PrintedRow* printed, int count);
// Writes the /a blank lines after a display group, each followed by a pause
// check.
void show_blank_lines(const ShowSide& s, int count);
// Writes the /m found line of the file being shown.
void show_found_line(const ShowSide& s);
// Writes what the run leaves after Esc or Ctrl-C (nothing among --vimgrep's
// lines, which an editor reads).
void show_ending(const ShowSide& s);
