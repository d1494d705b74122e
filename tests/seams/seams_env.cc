// The seams of the tests' executable, each read once from its environment:
// ZELK_TEST_THREADS (a thread count, 1 to 256), ZELK_TEST_LIMITS (engine
// limits as "ring=4,line=4096"), ZELK_TEST_CUT (the offset of the matching
// line at which a mapped file is cut before it is shown).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/seams.h"

int seam_threads() {
  static const int threads = [] {
    const char* set = std::getenv("ZELK_TEST_THREADS");
    const int n = set ? std::atoi(set) : 0;
    return n >= 1 ? std::min(n, 256) : 0;
  }();
  return threads;
}

const char* seam_engine_limits() {
  static const char* const limits = std::getenv("ZELK_TEST_LIMITS");
  return limits;
}

uint64_t seam_cut_at() {
  static const uint64_t at = [] {
    const char* set = std::getenv("ZELK_TEST_CUT");
    return set && *set ? std::strtoull(set, nullptr, 10) : uint64_t{0};
  }();
  return at;
}

void seam_cut_file(int fd, uint64_t size) {
  // The reader's descriptor is read-only: the file is opened again to cut it.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int out = ::open(self.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) return;
  struct stat st;
  // A cut that fails leaves the file whole: the test that asked sees it.
  if (fstat(out, &st) == 0 && static_cast<uint64_t>(st.st_size) > size &&
      ftruncate(out, static_cast<off_t>(size)) != 0) {
  }
  ::close(out);
}
