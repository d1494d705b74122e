// The hexadecimal dump of a binary file's matches: rows of sixteen bytes,
// each with its file offset, the bytes in hex and the bytes as characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/state.h"

constexpr int kDumpRowBytes = 16;
// Longest row text a 64-bit offset can give, terminator included.
constexpr size_t kDumpRowMax = 96;
// Marks a dump whose rows all lie before the end of the file.
constexpr int64_t kFileEndUnknown = INT64_MAX;

// Fills `row` with the text of the row at file offset `offset` and returns
// its length: 75 characters while the offset has at most 9 hex digits.
//
//   0001230   41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP
//
// `in_file` (0 to 16) is how many of the row's bytes belong to the file;
// they are read from `data`. When the row reaches past the file's end, the
// position right after the last byte shows as 00 and '.', and the positions
// after that are blank; the '-' between the 8th and 9th byte always stands.
size_t format_dump_row(char* row, int64_t offset, const unsigned char* data,
                       int in_file);

// Writes the rows of `length` bytes (a positive multiple of 16) from file
// offset `start` (a multiple of 16), whose bytes are at `data`, leaving out
// the rows already dumped for this file (z.file.dumped_until) and moving it
// on. `file_end` is the file's length once the reader has reached its end,
// kFileEndUnknown before. The screen rows are counted and a pause checked
// after the last row; a dump left with nothing to write does neither.
void dump_hex(Zelk& z, int64_t start, const unsigned char* data,
              int64_t length, int64_t file_end);
