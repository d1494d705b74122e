// What a text search shows on standard output: the file header at a file's
// first match and every displayed line with its number, plus the byte-level
// writer they share (buffered when redirected, flushed at every formatted
// write on a terminal, control bytes shown as '.' on a terminal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/zelk.h"
#include "search/sink.h"

// Raw bytes of the program's own (formats, newlines): never filtered.
void out_bytes(Zelk& z, const char* data, size_t len);
void out_text(Zelk& z, const char* text);  // NUL-terminated
// Bytes from outside (a line's text, a file name): on a terminal the bytes a
// terminal would act on are shown as '.', one for one.
void out_shown(Zelk& z, const char* data, size_t len);
// Ends one formatted write: on a terminal it reaches the screen now.
void out_end_write(Zelk& z);
// Writes everything buffered.
void out_flush(Zelk& z);
// A write to standard output failed with `err`: nothing more is written and
// the run stops as after Esc; but for a closed pipe it says on standard
// error "zelk: write error: REASON". The run then ends with
// kWriteErrorStatus, never with its count of matches.
void out_failed(Zelk& z, int err);
constexpr int kWriteErrorStatus = 255;

// The bytes of `data` that a terminal would act on (control bytes but tab,
// DEL, UTF-8 encodings of U+0080-U+009F, a byte 0x80-0x9F that is not part
// of a well-formed UTF-8 sequence) replaced by '.', one for one, into `out`
// (which may be `data` itself).
void make_terminal_safe(const unsigned char* data, size_t len, unsigned char* out);

// Writes one displayed line: tabs expanded by the shown file's tab size, cut
// by /f, "%6d: %s\n" with `number` or "%s\n"; then counts its rows and checks
// for a pause (`last_owed`: the last line owed to a match, where /p and /ps
// pause). `text`/`len` is the line as read (its original case under /g).
// `marks`: where a matching line matched (null for a line shown after a
// match); when the run colours, its number and its occurrences are.
// False when a page pause before it stopped the run or skipped the file:
// the line was not shown.
bool show_line(Zelk& z, int64_t number, const unsigned char* text, size_t len,
               bool last_owed, const LineMarks* marks = nullptr);
// --vimgrep's line for a displayed line of the file `path`:
// "PATH:LINE:COLUMN:TEXT" for a matching one (`marks`), "PATH-LINE-TEXT"
// for a line shown after a match; the text as read.
void show_vimgrep_line(Zelk& z, const std::string& path, int64_t number,
                       const unsigned char* text, size_t len, const LineMarks* marks);
// --vimgrep's one line for a binary file with `count` matches.
void show_vimgrep_binary(Zelk& z, const std::string& path, int64_t count);
// The rows a text of `columns` columns takes on the screen.
int64_t rows_on_screen(const Zelk& z, int64_t columns);
// Counts, under /pp, the rows of a text of `columns` columns just written.
void count_screen_lines(Zelk& z, int64_t columns);
// Called at a file's first match: remembers the file and counts it, then
// (but under /q, which writes nothing) clears the status line and writes the
// header. False when a page pause before the header stopped the run or
// skipped the file: the file is then not counted nor named as matched.
bool announce_file(Zelk& z, const std::string& name);
