#include "search/hex_dump.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "search/binary_scan.h"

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

// Dumps into the output buffer of a fresh run with output redirected.
struct DumpFixture {
  CapturedRun run;
  Zelk& z = *run.z;
  FileSearch& fs = run.fs;
  std::string data;
  DumpFixture() {
    z.out.fd = -1;  // only the buffer is looked at
    run.start("f.bin");
    for (int i = 0; i < 0x80; ++i) data += static_cast<char>('0' + i % 64);
  }
  std::string dump(int64_t start, int64_t length, int64_t file_end = kFileEndUnknown) {
    z.out.buf.clear();
    dump_hex(fs, start, reinterpret_cast<const unsigned char*>(data.data()) + start, length,
             file_end);
    return z.out.buf;
  }
  std::string rows(int64_t from, int64_t to) {
    std::string all;
    for (int64_t r = from; r < to; r += 16) {
      char text[kDumpRowMax];
      all.append(text, format_dump_row(text, r, reinterpret_cast<const unsigned char*>(data.data()) + r, 16));
      all += '\n';
    }
    return all;
  }
};

TEST(HexDump, RowsAreWrittenOnce) {
  DumpFixture f;
  EXPECT_EQ(f.rows(0x20, 0x40), f.dump(0x20, 0x20));
  EXPECT_EQ(0x40, f.fs.file.dumped_until);
  EXPECT_EQ(f.rows(0x40, 0x50), f.dump(0x30, 0x20));  // 0x30 was written
  EXPECT_EQ("", f.dump(0x20, 0x30));                  // all of it was
  EXPECT_EQ(0x50, f.fs.file.dumped_until);
  EXPECT_EQ(f.rows(0x60, 0x70), f.dump(0x60, 0x10));  // a gap is left
}

TEST(HexDump, CountsScreenRows) {
  // Rows are counted for the pager, under /pp only: each dump row is one
  // screen row of 80 columns.
  struct Case {
    int pause_pages;
    int64_t length;
    int64_t rows;
  };
  for (Case c : {Case{0, 0x10, 0}, Case{0, 0x30, 0}, Case{1, 0x10, 1}, Case{1, 0x30, 3}}) {
    DumpFixture f;
    f.z.screen.pause_pages = c.pause_pages;
    f.dump(0x20, c.length);
    EXPECT_EQ(c.rows, f.z.screen.screen_lines) << c.pause_pages << " " << c.length;
  }
  DumpFixture f;
  f.z.screen.pause_pages = true;
  f.dump(0x20, 0x20);
  f.dump(0x20, 0x20);  // nothing written: nothing counted
  EXPECT_EQ(2, f.z.screen.screen_lines);
}

TEST(HexDump, RowPastTheEnd) {
  DumpFixture f;
  char last[kDumpRowMax];
  format_dump_row(last, 0x30, reinterpret_cast<const unsigned char*>(f.data.data()) + 0x30, 5);
  EXPECT_EQ(f.rows(0x20, 0x30) + last + "\n", f.dump(0x20, 0x20, 0x35));
}

}  // namespace
