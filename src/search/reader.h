// The reader over the file being searched: one buffer that grows only when a
// line is longer than it, refilled in large blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/state.h"

// The reader's buffer over the open file.
struct ReaderState {
  int file_handle = -1;
  std::vector<unsigned char> read_buf;
  size_t read_pos = 0;
  size_t read_end = 0;
  bool read_eof = false;
  // A large regular text file is mapped instead of read: the scan then
  // sees the whole file as one block, without copying it.
  const unsigned char* map_data = nullptr;
  size_t map_size = 0;
  size_t map_from = 4 * 1024 * 1024;  // smallest file that is mapped
  bool is_regular = false;  // a regular file: a short read is its end
};

// Size of one refill.
constexpr size_t kReadBlock = 256 * 1024;

// Empties the reader and opens `name`; negative on failure. A regular file
// of r.map_from bytes or more is mapped as well.
int open_input(ReaderState& r, const std::string& name);
// Empties the reader and takes `fd`, open already, as its file: a regular
// file of `size` bytes, or not regular.
void attach_input(ReaderState& r, int fd, bool regular, uint64_t size);
void close_input(ReaderState& r);

// Keeps the bytes from read_pos to read_end, moved to the buffer's start,
// and appends up to kReadBlock more bytes behind them. Returns the count of
// new bytes; 0 (and read_eof set) when the data has ended.
size_t refill_keep(ReaderState& r);

// 0 when the n bytes at a and b are equal, 1 when any differs.
int same_bytes(const unsigned char* a, const unsigned char* b, size_t n);
