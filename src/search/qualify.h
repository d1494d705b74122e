// Decides whether a candidate counts: character sets, then line position,
// then word position.
#pragma once

#include <cstddef>
#include <vector>

#include "cli/state.h"

// `line` holds `len` bytes (no terminator needed: position len reads as the
// terminator); the candidate starts at `p` and is `match_len` long.
// `asm_file`: the file is assembler (an underscore before a word is passed
// over). Returns 1 when it counts. Writes only `work` (the set tests' copy).
int qualify_match(const Settings& s, bool asm_file, int match_len,
                  std::vector<unsigned char>* work, const unsigned char* line, size_t len,
                  size_t p);
