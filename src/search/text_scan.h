// The line scan of a text file, with no comments skipped, C comments
// skipped or assembler comments skipped as the file's comment_mode says. It
// finds the lines where an alternative qualifies, counts each such line
// once, and displays the lines owed to a match.
#pragma once

#include "search/file_search.h"

// Scans the open file (fs.reader) to its end or until the sink says stop,
// reporting matches and the lines to show to fs.sink.
void scan_text_file(FileSearch& fs);
