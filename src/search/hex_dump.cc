// Dump rows are built in one blank-filled text and written whole.
#include "search/hex_dump.h"

#include <cstring>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// Writes `value` in upper-case hex with at least 7 digits at `out`; returns
// the number of digits.
int put_offset(char* out, uint64_t value) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = kHexDigits[value & 15];
    value >>= 4;
  } while (value != 0);
  while (n < 7) digits[n++] = '0';
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

}  // namespace

size_t format_dump_row(char* row, int64_t offset, const unsigned char* data,
                       int in_file) {
  char digits[16];
  int ndigits = put_offset(digits, static_cast<uint64_t>(offset));
  // The bytes start at column 10; an offset of 10 or more digits (a file of
  // 64 GiB or more) keeps one blank before them and moves the rest right.
  int hex_col = ndigits < 10 ? 10 : ndigits + 1;
  int char_col = hex_col + 49;
  size_t len = static_cast<size_t>(char_col + kDumpRowBytes);
  std::memset(row, ' ', len);
  row[len] = '\0';
  std::memcpy(row, digits, static_cast<size_t>(ndigits));
  row[hex_col + 23] = '-';
  for (int c = 0; c < kDumpRowBytes && c <= in_file; ++c) {
    // The position right after the file's last byte shows as a 0 byte.
    unsigned char b = c < in_file ? data[c] : 0;
    row[hex_col + 3 * c] = kHexDigits[b >> 4];
    row[hex_col + 3 * c + 1] = kHexDigits[b & 15];
    row[char_col + c] = (b >= 32 && b <= 127) ? static_cast<char>(b) : '.';
  }
  return len;
}
