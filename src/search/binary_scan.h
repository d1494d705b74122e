// The byte scan of a binary file and its hexadecimal dump rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/state.h"

// Scans the open file (z.reader.file_handle) byte by byte: every byte is
// tried against every alternative in order, each match is counted and shown
// as dump rows. Ends at the file's end or when a stop flag is set.
void scan_binary(Zelk& z);

// The first bytes of the pattern's alternatives, so the scan can skip to
// the bytes where an alternative may start.
struct FirstBytes {
  unsigned char is_first[256] = {};
  unsigned char bytes[3] = {};
  int count = 0;  // distinct first bytes
};
void build_first_bytes(const PatternSet& pattern, FirstBytes& first);
// The first byte in [from, to) that some alternative starts with, or `to`.
const unsigned char* next_candidate(const FirstBytes& first,
                                    const unsigned char* from,
                                    const unsigned char* to);
// The index of the first alternative whose bytes stand at `p`, of which
// `avail` bytes belong to the file; -1 when none does.
int match_at(const PatternSet& pattern, const unsigned char* p, size_t avail);
