// The signatures, as the formats' own specifications give their first bytes.
#include "search/signature.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kSignatures[] = {
    "\x7f" "ELF"sv,                 // executables, objects, shared libraries
    "!<arch>\n"sv,                  // ar archives: static libraries, .deb
    "\x1f\x8b"sv,                   // gzip
    "\xfd" "7zXZ\0"sv,              // xz
    "\x28\xb5\x2f\xfd"sv,           // zstd
    "PK\x03\x04"sv,                 // zip, jar
    "\x89PNG\r\n\x1a\n"sv,          // PNG
    "\xff\xd8\xff"sv,               // JPEG
    "SQLite format 3\0"sv,          // SQLite databases
};

}  // namespace

Signature binary_signature(const unsigned char* data, size_t n) {
  if (n == 0) return Signature::kUndecided;
  bool undecided = false;
  for (std::string_view sig : kSignatures) {
    const size_t k = std::min(n, sig.size());
    if (std::memcmp(data, sig.data(), k) != 0) continue;
    if (k == sig.size()) return Signature::kBinary;
    undecided = true;
  }
  return undecided ? Signature::kUndecided : Signature::kNone;
}
