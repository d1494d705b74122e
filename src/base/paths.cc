// Path operations on "/"-separated paths, the file kind told by extension,
// and the wildcard matching of directory entries.
#include "base/paths.h"

#include <string_view>

#include "base/char_class.h"

namespace {

// Extensions by kind, compared without regard to ASCII case as the whole
// text after the extension's dot. The C names are tried first, then the
// assembler names, then the binary ones.
constexpr std::string_view kCExtensions[] = {"C", "CPP"};
constexpr std::string_view kAsmExtensions[] = {"A", "ASM"};
constexpr std::string_view kBinaryExtensions[] = {
    "OBJ", "O",   "LIB", "DLL", "DRV", "FON", "EXE", "OVL", "COM", "SYM",
    "PRJ", "HLP", "RES", "ICO", "BMP", "TIF", "IMG", "PCX", "ZIP"};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper_byte(static_cast<unsigned char>(a[i])) !=
        upper_byte(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

template <size_t N>
bool in_table(std::string_view ext, const std::string_view (&table)[N]) {
  for (std::string_view name : table) {
    if (same_ignoring_case(ext, name)) return true;
  }
  return false;
}

}  // namespace

size_t name_part(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

size_t extension_of(const std::string& path) {
  // Only the name part has an extension: a dot in a directory's name
  // ("proj-1.2/main.c") or a "." or ".." step says nothing of the file.
  const size_t name = name_part(path);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= name || dot + 1 >= path.size()) return path.size();
  return dot;
}

int classify_file(const std::string& path, size_t ext, int binary_option) {
  if (binary_option == 2) return kKindBinary;
  if (ext >= path.size() || path[ext] != '.') return kKindOther;
  std::string_view text = std::string_view(path).substr(ext + 1);
  if (in_table(text, kCExtensions)) return kKindC;
  if (in_table(text, kAsmExtensions)) return kKindAsm;
  if (in_table(text, kBinaryExtensions)) return kKindBinary;
  return kKindOther;
}

bool wildcard_match(const char* pattern, const char* name) {
  // "*.*" stands for every name, also one without a dot.
  if (std::string_view(pattern) == "*.*") return true;
  // Greedy matching with one backtrack point: on a mismatch, let the last
  // "*" swallow one more character. Linear in practice, never recursive.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               (*pattern && upper_byte(static_cast<unsigned char>(*pattern)) ==
                                upper_byte(static_cast<unsigned char>(*name)))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool has_wildcards(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}
