// What a search shows on standard output, as the showing thread writes it:
// the printer's bytes (console/printer.h) put into standard output's buffer
// (console/writer.h), their screen rows counted and the pauses checked
// after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/printer.h"
#include "console/show_side.h"
#include "console/writer.h"
#include "search/hex_dump.h"

// The printer's format for the showing thread now: the settings, and the
// window's width when it is the output.
PrintFormat show_format(const ShowSide& s);

// Writes one displayed line: tabs expanded by the shown file's tab size, cut
// by /f, "%6d: %s\n" with `number` or "%s\n"; then counts its rows and checks
// for a pause (`last_owed`: the last line owed to a match, where /p and /ps
// pause). `text`/`len` is the line as read (its original case under /g).
void show_line(const ShowSide& s, int64_t number, const unsigned char* text, size_t len,
               bool last_owed);
// Counts the rows of one write of `written` characters under /pp.
void count_screen_lines(const ShowSide& s, int64_t written);
// Called at a file's first match: remembers the file and counts it, then
// (but under /q, which writes nothing) clears the status line and writes the
// header.
void announce_file(const ShowSide& s, const std::string& name);
// Writes dump rows, counts their screen rows and checks for a pause after
// the last one.
void show_dump(const ShowSide& s, const DumpRow* rows, int count);
// Writes the /a blank lines after a display group, each followed by a pause
// check.
void show_blank_lines(const ShowSide& s, int count);
// Writes the /m found line of the file being shown.
void show_found_line(const ShowSide& s);
// Writes what the run leaves after Esc or Ctrl-C.
void show_ending(const ShowSide& s);
