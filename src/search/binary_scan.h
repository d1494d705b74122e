// The byte scan of a binary file and its hexadecimal dump rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/state.h"

// Scans the open file (z.reader.file_handle) byte by byte: every byte is
// tried against every alternative in order, each match is counted and shown
// as dump rows. Ends at the file's end or when a stop flag is set.
void scan_binary(Zelk& z);

// Finds, in one window of data, the bytes that some alternative starts
// with, so the scan can skip the bytes where none can start. For a few
// distinct first bytes it keeps the next place of each (memchr), so each is
// looked for in one pass over the window; for more it tests a byte table.
class BinaryCandidates {
 public:
  explicit BinaryCandidates(const PatternSet& pattern);
  // Starts on a window that ends at `to`.
  void reset(const unsigned char* to);
  // The first candidate in [from, to), or `to`. Between resets `from` may
  // only grow.
  const unsigned char* next(const unsigned char* from);

 private:
  static constexpr int kTracked = 8;
  unsigned char is_first_[256] = {};
  unsigned char bytes_[kTracked] = {};
  int count_ = 0;  // distinct first bytes
  const unsigned char* next_[kTracked] = {};  // nullptr: not looked for yet
  const unsigned char* to_ = nullptr;
};

// The index of the first alternative whose bytes stand at `p`, of which
// `avail` bytes belong to the file; -1 when none does.
int match_at(const PatternSet& pattern, const unsigned char* p, size_t avail);
