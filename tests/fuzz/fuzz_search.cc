// Fuzz target: a whole search of one file under fuzzed switches. The input
// is a first byte choosing the file's kind (bits 0-2), the vector level
// (bits 3-4), whether the file is repeated up to a page's end (bit 5) and
// the size of the chunks it is searched in (bits 6-7),
// a line of arguments (the pattern and switches, split at blanks), and the
// file's bytes. The file is searched by the plain line-by-line reference, through
// the reader and mapped; all three must write the same bytes and count the
// same matches (a binary file: read and mapped alike). Searched in chunks
// as the search threads do, each chunk recorded ahead or searched where it
// is shown as the bits of a number taken from the input say, it must write
// what the mapped scan writes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "search/scan_reference.h"
#include "search/simd_level.h"

using scan_reference::Path;
using scan_reference::scan_with;

namespace {

// A directory of this process for the searched files, removed at exit.
std::string* dir_made = nullptr;
void remove_dir() {
  if (dir_made) rmdir(dir_made->c_str());
}
const std::string& work_dir() {
  static std::string dir = [] {
    const char* tmp = getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelk_fuzz_search_XXXXXX";
    return mkdtemp(d.data()) ? d + "/" : std::string();
  }();
  if (!dir_made && !dir.empty()) {
    static std::string bare = dir.substr(0, dir.size() - 1);
    dir_made = &bare;
    atexit(remove_dir);
  }
  return dir;
}

[[noreturn]] void differ(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "fuzz search: %s differ\n--- one:\n%s\n--- other:\n%s\n", what, a.c_str(),
               b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || work_dir().empty()) return 0;
  static const char* const kExts[] = {".c", ".asm", ".txt", ".h", ".cpp", ".a", ".bin", ".inc"};
  const char* ext = kExts[data[0] & 7];
  int level = (data[0] >> 3) & 3;
  if (level > 2) level = 2;
  bool to_page_end = data[0] & 0x20;
  static const size_t kChunkBytes[] = {7, 64, 300, 1024};
  const size_t chunk_bytes = kChunkBytes[data[0] >> 6];
  const uint64_t ahead = 0x9E3779B97F4A7C15ull * (size + data[size - 1]);
  size_t line_end = 1;
  while (line_end < size && data[line_end] != '\n') ++line_end;
  std::string line(reinterpret_cast<const char*>(data) + 1, line_end - 1);
  std::string file(reinterpret_cast<const char*>(data) + (line_end < size ? line_end + 1 : size),
                   size - (line_end < size ? line_end + 1 : size));

  if (to_page_end && !file.empty()) {
    // The file repeated up to a multiple of the page size, so that a
    // mapped file ends where the mapping does.
    std::string once = file;
    while (file.size() % 4096) file += once.substr(0, 4096 - file.size() % 4096);
  }

  std::vector<std::string> args;
  size_t at = 0;
  while (at < line.size() && args.size() < 12) {
    size_t blank = line.find(' ', at);
    if (blank == std::string::npos) blank = line.size();
    if (blank > at) args.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  {
    // The driver refuses a run without an alternative or with too many.
    scan_reference::Run probe(args);
    if (probe.z->pattern.pattern_count == 0 || probe.z->pattern.pattern_overflow) return 0;
    // "/a1000000000" writes as many blank lines after each group, as asked:
    // bounded here so that one input stays quick.
    if (probe.z->settings.blank_lines_after > 1000) return 0;
  }

  SimdLevel before = limit_simd_level(static_cast<SimdLevel>(level));
  std::string path = scan_reference::temp_file(work_dir(), file, ext);
  if (path.empty()) {
    limit_simd_level(before);
    return 0;
  }
  std::string reference = scan_with(args, path, Path::kReference, file);
  std::string read = scan_with(args, path, Path::kRead, file);
  std::string mapped = scan_with(args, path, Path::kMapped, file);
  std::string chunked = scan_reference::scan_in_chunks(args, path, chunk_bytes, ahead);
  unlink(path.c_str());
  limit_simd_level(before);
  if (read != mapped) differ("read and mapped scans", read, mapped);
  if (chunked != mapped) differ("mapped and chunked scans", mapped, chunked);
  if (reference != "(binary)" && read != reference) differ("scan and reference", read, reference);
  return 0;
}
