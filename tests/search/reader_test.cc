// The reader's open: what it refuses to read and why, and how it reads a
// file that gives its data in short pieces.
#include "search/reader.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "test_support.h"

namespace {

void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

TEST(ReaderOpen, OutcomesByWhatTheNameIs) {
  TempDir dir("reader");
  ASSERT_FALSE(dir.path().empty());
  const std::string d = dir.path() + "/";
  write_file(d + "a.txt", "abc\n");
  write_file(d + "out.txt", "");
  ASSERT_EQ(0, mkfifo((d + "fifo").c_str(), 0600));
  ASSERT_EQ(0, mkdir((d + "sub").c_str(), 0700));
  ASSERT_EQ(0, symlink("/dev/zero", (d + "zero").c_str()));

  ReaderState r;
  const int out_fd = open((d + "out.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(out_fd, 0);
  note_output_file(r, out_fd);
  struct Row {
    const char* name;
    InputOrigin origin;
    bool opens;
    int outcome;
    int error;
  };
  const Row rows[] = {
      {"a.txt", kInputFound, true, kOpenOk, 0},
      {"a.txt", kInputNamed, true, kOpenOk, 0},
      {"zero", kInputNamed, true, kOpenOk, 0},  // a device named is read
      {"missing", kInputNamed, false, kOpenFailed, ENOENT},
      {"missing", kInputFound, false, kOpenFailed, ENOENT},
      {"sub", kInputNamed, false, kOpenDirectory, 0},
      {"sub", kInputFound, false, kOpenDirectory, 0},
      // Found where a regular file was listed: refused at once, no wait
      // for a writer, no endless read.
      {"fifo", kInputFound, false, kOpenNotRegular, 0},
      {"zero", kInputFound, false, kOpenNotRegular, 0},
      {"out.txt", kInputFound, false, kOpenIsOutput, 0},
      {"out.txt", kInputNamed, false, kOpenIsOutput, 0},
      // Listed as regular, with standard output a regular file: asked what
      // it is first, as any found file.
      {"a.txt", kInputListed, true, kOpenOk, 0},
      {"out.txt", kInputListed, false, kOpenIsOutput, 0},
      {"fifo", kInputListed, false, kOpenNotRegular, 0},
  };
  for (const Row& row : rows) {
    int fd = open_input(r, d + row.name, row.origin);
    EXPECT_EQ(row.opens, fd >= 0) << row.name << " " << row.origin;
    EXPECT_EQ(row.outcome, r.open_outcome) << row.name << " " << row.origin;
    EXPECT_EQ(row.error, r.open_error) << row.name << " " << row.origin;
    if (!row.opens) {
      EXPECT_EQ(-1, r.file_handle) << row.name;
    }
    close_input(r);
  }
  close(out_fd);
}

TEST(ReaderRead, PipeInShortPiecesIsReadToItsEnd) {
  // A non-regular source gives what one read gives; its end is a read of 0.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  ASSERT_EQ(4, write(fds[1], "ab\ncd", 4));
  ReaderState r;
  r.file_handle = fds[0];
  r.read_buf.resize(kReadBlock + 64);
  EXPECT_EQ(4u, refill_keep(r));
  EXPECT_FALSE(r.read_eof);
  close(fds[1]);
  EXPECT_EQ(0u, refill_keep(r));
  EXPECT_TRUE(r.read_eof);
  EXPECT_EQ(0, r.read_error);
  close(fds[0]);
  r.file_handle = -1;
}

TEST(ReaderRead, RegularFileEndsAtItsSizeWithoutAnotherRead) {
  TempDir dir("reader");
  const std::string path = dir.path() + "/f.txt";
  write_file(path, "x\ny\n");
  ReaderState r;
  ASSERT_GE(open_input(r, path), 0);
  EXPECT_EQ(4u, refill_keep(r));
  EXPECT_TRUE(r.read_eof);
  close_input(r);
}

// Everything the reader reads of the open file, piece by piece.
std::string read_all(ReaderState& r) {
  std::string got(reinterpret_cast<const char*>(r.read_buf.data()) + r.read_pos, r.read_end - r.read_pos);
  while (!r.read_eof) {
    r.read_pos = r.read_end;
    refill_keep(r);
    got.append(reinterpret_cast<const char*>(r.read_buf.data()), r.read_end);
  }
  return got;
}

TEST(ReaderOpen, ListedFilesAreReadWholeWithoutAStatusCall) {
  // A file listed as regular on a disk file system is read at once; one
  // its first piece takes whole needs no size, a larger one is asked for
  // it (and how it is searched follows), and one that is no longer a
  // regular file is refused as a found one is.
  TempDir dir("reader");
  const std::string d = dir.path() + "/";
  ReaderState r;  // standard output is no regular file here
  struct Row {
    size_t size;
    bool size_asked;
  };
  const Row rows[] = {{0, false},         {1, false},
                      {kReadBlock - 1, false}, {kReadBlock, true},
                      {kReadBlock + 1, true},  {3 * kReadBlock + 5, true}};
  for (const Row& row : rows) {
    std::string data(row.size, 'x');
    for (size_t i = 0; i < data.size(); i += 61) data[i] = '\n';
    if (!data.empty()) data.back() = 'z';
    write_file(d + "f.c", data);
    ASSERT_GE(open_input(r, d + "f.c", kInputListed), 0) << row.size;
    EXPECT_EQ(kOpenOk, r.open_outcome);
    EXPECT_EQ(row.size_asked ? row.size : 0u, r.file_size) << row.size;
    EXPECT_EQ(data, read_all(r)) << row.size;
    EXPECT_EQ(0, r.read_error);
    close_input(r);
  }

  ASSERT_EQ(0, mkdir((d + "sub").c_str(), 0700));
  ASSERT_EQ(0, symlink("/dev/zero", (d + "zero").c_str()));
  ASSERT_EQ(0, mkfifo((d + "fifo").c_str(), 0600));
  struct Refused {
    const char* name;
    bool opens;
    int outcome;
  };
  const Refused refused[] = {
      {"sub", false, kOpenDirectory},
      {"zero", false, kOpenNotRegular},  // fills the first piece: asked
      // A FIFO put where a file was listed, without a writer, reads as an
      // empty file: its open and its read never wait.
      {"fifo", true, kOpenOk},
  };
  for (const Refused& row : refused) {
    const int fd = open_input(r, d + row.name, kInputListed);
    EXPECT_EQ(row.opens, fd >= 0) << row.name;
    EXPECT_EQ(row.outcome, r.open_outcome) << row.name;
    if (row.opens) {
      EXPECT_EQ("", read_all(r)) << row.name;
    }
    close_input(r);
  }
}

TEST(ReaderHold, LinesBeyondTheCapAreNotHeld) {
  ByteBuffer v;
  EXPECT_TRUE(hold_bytes(v, 100));
  EXPECT_EQ(100u, v.size());
  EXPECT_FALSE(hold_bytes(v, kMaxHeldLine + 2 * kReadBlock));
  EXPECT_EQ(100u, v.size());
  EXPECT_FALSE(hold_bytes(v, SIZE_MAX));
}

TEST(ReaderHold, GrowingKeepsTheBytesHeld) {
  ByteBuffer v;
  size_t held = 0;
  // Small rooms, the room on either side of where a buffer leaves the heap
  // for a mapping of its own, and a mapping grown twice.
  for (size_t n : {size_t{1}, size_t{4095}, size_t{4097}, kReadBlock + 64, size_t{1} << 20,
                   (size_t{1} << 20) + 1, size_t{3} << 20, size_t{40} << 20}) {
    ASSERT_TRUE(hold_bytes(v, n)) << n;
    EXPECT_EQ(n, v.size());
    EXPECT_GE(v.capacity(), n);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(v.data()) % 4096) << n;
    for (size_t i = 0; i < held; ++i) ASSERT_EQ(static_cast<unsigned char>(i * 7), v[i]) << n;
    for (size_t i = held; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7);
    held = n;
  }
  ByteBuffer moved = std::move(v);
  EXPECT_EQ(held, moved.size());
  EXPECT_EQ(nullptr, v.data());
  EXPECT_EQ(static_cast<unsigned char>((held - 1) * 7), moved[held - 1]);
}

}  // namespace
