// The line scan of a text file, with no comments skipped, C comments
// skipped or assembler comments skipped as the file's comment_mode says. It
// finds the lines where an alternative qualifies, counts each such line
// once, and displays the lines owed to a match.
#pragma once

#include <cstddef>

#include "search/file_search.h"

// Scans the open file (fs.reader) to its end or until the sink says stop,
// reporting matches and the lines to show to fs.sink.
void scan_text_file(FileSearch& fs);
// Scans the lines of the mapped file (fs.reader.map_data) that start in
// [from, to): `from` and `to` are line starts (or the file's end), and the
// file state holds the state at `from` (line number, comment and display
// state). Leaves the state at `to` in fs.file, text_ended set when the
// file's text ended within the range (a Ctrl-Z, a cut, quiet mode).
void scan_text_range(FileSearch& fs, size_t from, size_t to);
