// The byte scan of a binary file and its hexadecimal dump rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/file_search.h"

// Scans the open file (fs.reader) byte by byte: every byte is tried against
// every alternative in order, each match is reported with its dump rows.
// Ends at the file's end or when the sink says stop.
void scan_binary(FileSearch& fs);

// The index of the first alternative whose bytes stand at `p`, of which
// `avail` bytes belong to the file; -1 when none does.
int match_at(const PatternSet& pattern, const unsigned char* p, size_t avail);
