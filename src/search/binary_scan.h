// The byte scan of a binary file and its hexadecimal dump rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/file_search.h"
#include "search/hex_dump.h"

// Scans the open file (fs.reader) byte by byte: every byte is tried against
// every alternative in order, each match is reported with its dump rows.
// Ends at the file's end or when the sink says stop.
void scan_binary(FileSearch& fs);
// The same over the matches that start in [from, to) of the mapped file
// (fs.reader.map_data), whose bytes after `to` are compared and dumped as
// they stand; fs.file holds the dump state at `from` and is left with that
// at `to`, text_ended set when the file was found cut or quiet mode ended it.
void scan_binary_range(FileSearch& fs, size_t from, size_t to);

// The index of the first alternative whose bytes stand at `p`, of which
// `avail` bytes belong to the file; -1 when none does.
int match_at(const PatternSet& pattern, const unsigned char* p, size_t avail);

// Reports the rows of `length` bytes (a positive multiple of 16, at most
// kDumpRowsMax rows) from file offset `start` (a multiple of 16), whose bytes
// are at `data`, leaving out the rows already dumped for this file
// (fs.file.dumped_until) and moving it on. `file_end` is the file's length
// once the reader has reached its end, kFileEndUnknown before. A dump left
// with nothing to show reports nothing.
void dump_hex(FileSearch& fs, int64_t start, const unsigned char* data,
              int64_t length, int64_t file_end);
