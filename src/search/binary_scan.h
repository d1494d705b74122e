// The byte scan of a binary file and its hexadecimal dump rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/state.h"

// Scans the open file (z.reader.file_handle) byte by byte: every byte is
// tried against every alternative in order, each match is counted and shown
// as dump rows. Ends at the file's end or when a stop flag is set.
void scan_binary(Zelk& z);

// The index of the first alternative whose bytes stand at `p`, of which
// `avail` bytes belong to the file; -1 when none does.
int match_at(const PatternSet& pattern, const unsigned char* p, size_t avail);
