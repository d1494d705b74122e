// The scan a file's plan calls for.
#pragma once

#include "search/file_search.h"

// Searches the open file (fs.reader) by its plan: one of the line scans,
// or the byte scan of a binary file (unless /nt), through fs.split when it
// takes the file. A file planned as text
// that begins with a binary format's signature is searched as binary, and
// fs.file says so afterwards.
void search_open_file(FileSearch& fs);
