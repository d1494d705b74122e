// The reader over the file being searched: one buffer that grows only when a
// line is longer than it, refilled in large blocks.
#pragma once

#include <cstddef>
#include <string>

#include "cli/state.h"

// Size of one refill.
constexpr size_t kReadBlock = 256 * 1024;

// Empties the reader and opens `name`; negative on failure. A regular file
// of z.reader.map_from bytes or more is mapped as well.
int open_input(Zelk& z, const std::string& name);
// The same for `name` relative to the open directory `dir_fd`, for a file
// whose whole path may be too long to open by.
int open_input_at(Zelk& z, int dir_fd, const std::string& name);
void close_input(Zelk& z);

// Keeps the bytes from read_pos to read_end, moved to the buffer's start,
// and appends up to kReadBlock more bytes behind them. Returns the count of
// new bytes; 0 (and read_eof set) when the data has ended.
size_t refill_keep(Zelk& z);

// 0 when the n bytes at a and b are equal, 1 when any differs.
int same_bytes(const unsigned char* a, const unsigned char* b, size_t n);
