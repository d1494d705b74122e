// Path operations on "/"-separated paths, the file kind told by extension,
// and the wildcard matching of directory entries.
#include "base/paths.h"

#include <string_view>

#include "base/char_class.h"

namespace {

// Extensions by kind, compared without regard to ASCII case as the whole
// text after the extension's dot. The C names are tried first, then the
// assembler names, then the binary ones. C++ sources go by several names on
// Linux; headers (".h", ".hpp") are of kind other, and so are ".s" and ".S",
// whose GNU assembler comments are not ";" comments.
constexpr std::string_view kCExtensions[] = {"C", "CPP", "CC", "CXX", "C++"};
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

int classify_file(const std::string& path, size_t ext, BinaryOption binary_option) {
  if (binary_option == kBinaryAll) return kKindBinary;
  if (ext >= path.size() || path[ext] != '.') return kKindOther;
  std::string_view text = std::string_view(path).substr(ext + 1);
  if (in_table(text, kCExtensions)) return kKindC;
  if (in_table(text, kAsmExtensions)) return kKindAsm;
  if (in_table(text, kBinaryExtensions)) return kKindBinary;
  return kKindOther;
}

namespace {

// The end of the bracket class that opens at `open` (a "["): just past its
// closing "]", or null when it has none and the "[" is a plain character.
// A "]" right after the "[" (or after "[!", "[^") belongs to the set.
const char* class_end(const char* open) {
  const char* p = open + 1;
  if (*p == '!' || *p == '^') ++p;
  if (*p == ']') ++p;
  while (*p && *p != ']') ++p;
  return *p == ']' ? p + 1 : nullptr;
}

// Whether byte `c` is in the set of the class [open, end): single bytes and
// ranges "a-z"; a "-" first or last stands for itself.
bool in_class(const char* open, const char* end, unsigned char c) {
  const char* p = open + 1;
  const bool negated = *p == '!' || *p == '^';
  if (negated) ++p;
  const char* last = end - 1;  // the closing "]"
  bool found = false;
  for (const char* q = p; q < last && !found; ++q) {
    const unsigned char lo = static_cast<unsigned char>(*q);
    if (q + 2 < last && q[1] == '-') {
      const unsigned char hi = static_cast<unsigned char>(q[2]);
      found = lo <= c && c <= hi;
      q += 2;
    } else {
      found = lo == c;
    }
  }
  return found != negated;
}

// A class ignores case as the rest of a name part does: either case of a
// letter is in it when one is.
bool class_matches(const char* open, const char* end, unsigned char c) {
  const unsigned char up = upper_byte(c), low = lower_byte(c);
  const char* p = open + 1;
  const bool negated = *p == '!' || *p == '^';
  const bool up_in = in_class(open, end, up), low_in = in_class(open, end, low);
  return negated ? up_in && low_in : up_in || low_in;
}

}  // namespace

bool wildcard_match(const char* pattern, const char* name) {
  // "*.*" stands for every name, also one without a dot.
  if (std::string_view(pattern) == "*.*") return true;
  // Greedy matching with one backtrack point: on a mismatch, let the last
  // "*" swallow one more character. Linear in practice, never recursive.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    const unsigned char c = static_cast<unsigned char>(*name);
    const char* after = *pattern == '[' ? class_end(pattern) : nullptr;
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
      continue;
    }
    if (after ? class_matches(pattern, after, c)
              : *pattern == '?' ||
                    (*pattern && upper_byte(static_cast<unsigned char>(*pattern)) == upper_byte(c))) {
      pattern = after ? after : pattern + 1;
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
  if (name.find_first_of("*?") != std::string::npos) return true;
  for (size_t at = name.find('['); at != std::string::npos; at = name.find('[', at + 1))
    if (class_end(name.c_str() + at)) return true;
  return false;
}
