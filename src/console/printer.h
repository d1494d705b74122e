// The printer: the bytes zelk writes on standard output for what a search
// found (a file's header, a shown line, dump rows, the /a blank lines, the
// /m found line) and for how a run ends (the lines after a stop, the /m
// summary). Pure formatting into a byte buffer the caller owns, from the
// frozen settings alone: the showing thread prints into standard output's
// buffer, and a thread searching ahead may print into one of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/state.h"
#include "search/hex_dump.h"

// How the printer formats, fixed for a run (but `columns`, which follows
// the window when it is the output).
struct PrintFormat {
  bool line_numbers = true;   // but /nl
  bool file_names = true;     // the file header, but /nf
  bool fit_width = false;     // /f: a shown line is cut to fit `columns`
  int columns = 80;           // the window's width when it is the output
  // The output is a terminal: bytes from outside (a line, a file name) that
  // a terminal would act on are printed as '.', one for one.
  bool terminal_safe = false;
};
PrintFormat print_format(const Settings& s, bool terminal, int columns);

// Each appends to `out` and returns the number of characters it printed.

// "\n**** NAME ****\n"; nothing under /nf.
size_t print_header(const PrintFormat& f, const std::string& name, std::string* out);
// One shown line: tabs expanded to `tab_size` columns, cut by /f, "%6d: %s\n"
// with `number` or "%s\n" under /nl. `text`/`len` is the line as read.
size_t print_line(const PrintFormat& f, int tab_size, int64_t number, const unsigned char* text,
                  size_t len, std::string* out);
// Dump rows, each followed by a newline.
size_t print_dump(const PrintFormat& f, const DumpRow* rows, int count, std::string* out);
// `count` empty lines (/a##).
size_t print_blank_lines(int count, std::string* out);
// "\nNAME: found %d\n", after a text file with matches under /m.
size_t print_found_line(const PrintFormat& f, const std::string& name, int64_t count,
                        std::string* out);
// What a run stopped by Esc or Ctrl-C leaves: "\nFound pattern in LAST"
// when a file matched, then "\nTerminated when zelking \"CURRENT\"\n", or
// "\n" alone when the file being searched is the last that matched.
size_t print_ending(const PrintFormat& f, const std::string& last_matched,
                    const std::string& current, std::string* out);
// The /m summary: "\nZelk %d file(s), found %d in %d file(s)\n".
size_t print_summary(const RunTotals& t, std::string* out);
