// The rows of the hexadecimal dump of a binary file's matches: sixteen
// bytes each, with their file offset, the bytes in hex and as characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/state.h"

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
  int64_t offset = 0;  // the file offset of its first byte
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
