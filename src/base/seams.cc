// The installed program: no seam is set, and no file is ever written.
#include "base/seams.h"

int seam_threads() { return 0; }
const char* seam_engine_limits() { return nullptr; }
uint64_t seam_cut_at() { return 0; }
void seam_cut_file(int, uint64_t) {}
