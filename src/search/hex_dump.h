// The hexadecimal dump of a binary file's matches: rows of sixteen bytes,
// each with its file offset, the bytes in hex and the bytes as characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/zelk.h"

struct FileSearch;

constexpr int kDumpRowBytes = 16;
// Longest row text a 64-bit offset can give, terminator included.
constexpr size_t kDumpRowMax = 96;
// Rows of one match's dump, at most: from the row of its first byte to the
// row of the byte after an 80-byte alternative.
constexpr int kDumpRowsMax = (15 + kMaxAlternativeLen) / kDumpRowBytes + 1;
// One dump row's text.
struct DumpRow {
  char text[kDumpRowMax];
  uint8_t len = 0;
};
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

// Reports the rows of `length` bytes (a positive multiple of 16, at most
// kDumpRowsMax rows) from file offset `start` (a multiple of 16), whose bytes
// are at `data`, leaving out the rows already dumped for this file
// (fs.file.dumped_until) and moving it on. `file_end` is the file's length
// once the reader has reached its end, kFileEndUnknown before. A dump left
// with nothing to show reports nothing.
void dump_hex(FileSearch& fs, int64_t start, const unsigned char* data,
              int64_t length, int64_t file_end);

// Writes dump rows on standard output, counts their screen rows and checks
// for a pause after the last one.
// False when a page pause before its first row stopped the run or skipped
// the file: nothing of the dump was shown.
bool show_dump(Zelk& z, const DumpRow* rows, int count);
