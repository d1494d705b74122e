#include "search/hex_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string row_of(int64_t offset, const std::string& bytes, int in_file) {
  char row[kDumpRowMax];
  size_t n = format_dump_row(row, offset,
                             reinterpret_cast<const unsigned char*>(bytes.data()), in_file);
  EXPECT_EQ(std::string(row).size(), n);
  return std::string(row, n);
}

TEST(HexDumpRow, Layout) {
  struct Case {
    int64_t offset;
    std::string bytes;
    int in_file;
    std::string row;
  };
  const Case cases[] = {
      {0x1230, "ABCDEFGHIJKLMNOP", 16,
       "0001230   41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"},
      {0, "ABCDEFGHIJKLMNOP", 16,
       "0000000   41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"},
      {0xFFFFFF0, "ABCDEFGHIJKLMNOP", 16,
       "FFFFFF0   41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"},
      // From 0x10000000 on the offset takes 8 digits, then 9 (past 4 GiB).
      {0x10000000, "ABCDEFGHIJKLMNOP", 16,
       "10000000  41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"},
      {0x123456780, "ABCDEFGHIJKLMNOP", 16,
       "123456780 41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"},
      // Control bytes and bytes above 127 show as '.', 127 as itself.
      {0x40, std::string("\x00\x01\x1f\x20\x7e\x7f\x80\xff\x09\x0a\x0d\x1b\x41\x61\x30\x3f", 16), 16,
       "0000040   00 01 1F 20 7E 7F 80 FF-09 0A 0D 1B 41 61 30 3F  ... ~\x7f" "......Aa0?"},
      // Past the end: the byte after the file's last shows as 00 and '.',
      // the positions after it are blank; the '-' stands.
      {0x20, "ABCDE", 5,
       "0000020   41 42 43 44 45 00      -                         ABCDE.          "},
      {0x30, "ABCDEFGHIJ", 10,
       "0000030   41 42 43 44 45 46 47 48-49 4A 00                 ABCDEFGHIJ.     "},
      {0x30, "ABCDEFGHIJKLMNO", 15,
       "0000030   41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 00  ABCDEFGHIJKLMNO."},
      {0x40, "", 0,
       "0000040   00                     -                         .               "},
  };
  for (const Case& c : cases) {
    std::string row = row_of(c.offset, c.bytes, c.in_file);
    EXPECT_EQ(c.row, row) << "offset " << std::hex << c.offset;
    EXPECT_EQ(75u, row.size());
  }
}

TEST(HexDumpRow, NeverReadsPastTheFile) {
  // Bytes beyond `in_file` are stale and must not show.
  std::string stale = "XYZWXYZWXYZWXYZW";
  std::string row = row_of(0x50, stale, 3);
  EXPECT_EQ("0000050   58 59 5A 00            -                         XYZ.            ",
            row);
}

TEST(HexDumpRow, TenDigitOffsetKeepsABlank) {
  std::string row = row_of(0x1000000000, "ABCDEFGHIJKLMNOP", 16);
  EXPECT_EQ("1000000000 41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP",
            row);
}

}  // namespace
