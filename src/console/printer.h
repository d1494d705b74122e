// The printer: the bytes zelk writes on standard output for what a search
// found (a file's header, a shown line, dump rows, the /a blank lines, the
// /m found line, --vimgrep's lines) and for how a run ends (the lines after
// a stop, the /m summary). Pure formatting into a byte buffer the caller
// owns, from the frozen settings alone: the showing thread prints into
// standard output's buffer, and a thread searching ahead may print into one
// of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/state.h"
#include "console/columns.h"
#include "search/hex_dump.h"
#include "search/sink.h"

// How the printer formats, fixed for a run (but `columns`, which follows
// the window when it is the output).
struct PrintFormat {
  bool line_numbers = true;  // but /nl
  bool file_names = true;    // the file header, but /nf
  bool fit_width = false;    // /f: a shown line is cut to fit `columns`
  int columns = 80;          // the window's width when it is the output
  // The output is a terminal: bytes from outside (a line, a file name) that
  // a terminal would act on are printed as '.', one for one.
  bool terminal_safe = false;
  bool colored = false;  // matches, names and numbers in colour
};
inline PrintFormat print_format(const Settings& s, bool terminal, int columns) {
  PrintFormat f;
  f.line_numbers = !s.no_line_numbers;
  f.file_names = !s.no_file_names;
  f.fit_width = s.fit_width;
  f.columns = columns;
  f.terminal_safe = terminal;
  f.colored = s.colored;
  return f;
}

// A line's bytes as the printer shows them: with its tabs expanded and cut
// by /f (`text` itself when neither changes it), and the columns they take.
struct ShownText {
  const unsigned char* data = nullptr;
  size_t len = 0;
  size_t columns = SIZE_MAX;  // SIZE_MAX: not counted yet
};
// The columns /f leaves a shown line's text; SIZE_MAX without /f.
inline size_t fit_limit(const PrintFormat& f) {
  if (!f.fit_width) return SIZE_MAX;
  return static_cast<size_t>(f.line_numbers ? f.columns - 9 : f.columns - 1);
}
// A line with tabs: expanded into `scratch` (kept from line to line), and
// cut by /f. `col`: the column the text starts at, when it is the rest of
// a line (its tabs go to the line's stops); the columns returned count on
// from it.
ShownText shown_text_expanded(const PrintFormat& f, int tab_size, const unsigned char* text,
                              size_t len, std::vector<unsigned char>* scratch, size_t col = 0);
// Expands the tabs of `text` to `tab_size` columns and cuts it by /f.
inline ShownText shown_text(const PrintFormat& f, int tab_size, const unsigned char* text,
                            size_t len, std::vector<unsigned char>* scratch) {
  if (len && std::memchr(text, '\t', len)) return shown_text_expanded(f, tab_size, text, len, scratch);
  // Most lines hold no tab: shown as they are, or their first bytes. A
  // character never takes more columns than bytes: only a text of more
  // bytes than the limit may need the cut.
  ShownText r{text, len};
  const size_t limit = fit_limit(f);
  if (len > limit) r.len = fit_columns(text, len, limit, &r.columns, f.terminal_safe);
  return r;
}
// The rows the text shown_text gives a line without /f takes on a screen
// `width` columns wide after `lead` columns (its number), counted without
// expanding it.
int64_t line_text_rows(const PrintFormat& f, int tab_size, const unsigned char* text, size_t len,
                       int width, size_t lead);
// The columns of the prefix "%6d: " for `number` (0 under /nl).
size_t number_columns(const PrintFormat& f, int64_t number);

// Each appends to `out`.

// "\n**** NAME ****\n"; nothing under /nf (returns false then).
bool print_header(const PrintFormat& f, const std::string& name, std::string* out);
// One shown line, "%6d: %s\n" with `number` or "%s\n" under /nl: `text` is
// the line as read (for the positions of `marks`), `shown` what shown_text
// made of it. `marks`: where a matching line matched (null for a line shown
// after a match); when the run colours, its number and its occurrences are.
void print_line(const PrintFormat& f, int tab_size, int64_t number, const unsigned char* text,
                const ShownText& shown, const LineMarks* marks, std::string* out);
// print_line in two parts: the head, "%6d: " (nothing under /nl; its number
// coloured for a `matched` line when the run colours), and the body, the
// text and its newline. A line printed ahead of its number (a chunk of a
// large file) gets its head where it is shown.
void print_line_head(const PrintFormat& f, int64_t number, bool matched, std::string* out);
void print_line_body(const PrintFormat& f, int tab_size, const unsigned char* text,
                     const ShownText& shown, const LineMarks* marks, std::string* out);
// print_line (its head when `with_head`) for a line of ASCII whose only
// change is its tabs (no /f, no terminal safety, no coloured occurrence),
// in one pass; false, with nothing printed, for any other line.
bool print_tabbed_ascii_line(const PrintFormat& f, int tab_size, int64_t number,
                             const unsigned char* text, size_t len, const LineMarks* marks,
                             bool with_head, std::string* out);
// A line's text printed a piece at a time, for a line too long to be
// printed at once: the bytes print_line_body gives it without /f (tabs
// expanded) or print_vimgrep_body after its column (tabs kept), in pieces
// of about `piece` bytes of the line that split no character and no
// coloured occurrence. Each piece's columns, tabs and colour marks are
// worked out from the line's own bytes: no copy of the whole line is made.
struct MarkWalk {
  size_t next = 0;     // the next span to look at
  size_t raw_end = 0;  // the end of the last one coloured
};
struct LinePieces {
  const unsigned char* text = nullptr;
  size_t len = 0;
  const LineMarks* marks = nullptr;
  // The occurrences taken from marks->source that the next piece colours.
  std::vector<MatchSpan> taken{};
  int tab_size = 8;
  bool expand_tabs = true;
  size_t at = 0;   // the bytes printed so far
  size_t col = 0;  // the column they end at
  MarkWalk walk{};
};
// Appends the next piece to `out` (the newline after the last); false once
// the line is printed. `scratch` holds a piece with its tabs expanded.
bool print_line_piece(const PrintFormat& f, LinePieces* p, size_t piece,
                      std::vector<unsigned char>* scratch, std::string* out);
// --vimgrep's line for a displayed line of the file `path`:
// "PATH:LINE:COLUMN:TEXT" for a matching one (`marks`), "PATH-LINE-TEXT"
// for a line shown after a match; the text as read.
void print_vimgrep_line(const PrintFormat& f, const std::string& path, int64_t number,
                        const unsigned char* text, size_t len, const LineMarks* marks,
                        std::string* out);
// Its two parts: "PATH:LINE:" (or "PATH-LINE-"), and the rest, which is
// the column of a matching line's first occurrence ("COLUMN:",
// print_vimgrep_column) then the text.
void print_vimgrep_head(const PrintFormat& f, const std::string& path, int64_t number,
                        bool matched, std::string* out);
void print_vimgrep_body(const PrintFormat& f, const unsigned char* text, size_t len,
                        const LineMarks* marks, std::string* out);
void print_vimgrep_column(const LineMarks* marks, std::string* out);
// --vimgrep's one line for a binary file with `count` matches.
void print_vimgrep_binary(const PrintFormat& f, const std::string& path, int64_t count,
                          std::string* out);
// Dump rows, each followed by a newline.
void print_dump(const PrintFormat& f, const DumpRow* rows, int count, std::string* out);
// `count` empty lines (/a##).
void print_blank_lines(int count, std::string* out);
// "\nNAME: found %d\n", after a text file with matches under /m. Returns
// the length of its ": found %d\n" part.
size_t print_found_line(const PrintFormat& f, const std::string& name, int64_t count,
                        std::string* out);
// What a run stopped by Esc or Ctrl-C leaves: "\nFound pattern in LAST"
// when a file matched, then "\nTerminated when zelking \"CURRENT\"\n", or
// "\n" alone when the file being searched is the last that matched.
void print_ending(const PrintFormat& f, const std::string& last_matched,
                  const std::string& current, std::string* out);
// The /m summary: "\nZelk %d file(s), found %d in %d file(s)\n".
void print_summary(const RunTotals& t, std::string* out);
