// What a test may set from outside a run of zelk: the number of search
// threads, the engine's limits, a cut of the file between a match and its
// display. The installed program is linked with seams.cc, where none is set
// and no file is touched; only the tests' own executable (zelk-seams, linked
// with tests/seams/seams_env.cc) takes them from its environment.
#pragma once

#include <cstdint>

// The number of search threads to use, or 0 for one per CPU.
int seam_threads();
// The engine's limits in the form parse_engine_limits reads, or nullptr
// for today's values.
const char* seam_engine_limits();
// The offset of a matching line at which a mapped file is cut once the
// match is counted and before the line is shown, or 0 for never.
uint64_t seam_cut_at();
// Cuts the file open as `fd` to `size` bytes when it is longer; nothing in
// the installed program.
void seam_cut_file(int fd, uint64_t size);
