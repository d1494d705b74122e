// Decides whether a candidate counts: character sets, then line position,
// then word position.
#pragma once

#include <cstddef>

#include "cli/state.h"

// `line` holds `len` bytes (no terminator needed: position len reads as the
// terminator); the candidate starts at `p` and is z.file.match_len long.
// Returns 1 when it counts. Writes only z.lines.work_buf.
int qualify_match(Zelk& z, const unsigned char* line, size_t len, size_t p);
