// Path operations and the file kinds told by extension.
#pragma once

#include <cstddef>
#include <string>

#include "base/state.h"

enum FileKind : int { kKindOther = 0, kKindC = 1, kKindAsm = 2, kKindBinary = 3 };

// Offset just after the last "/" of `path`, or 0 when it has none.
size_t name_part(const std::string& path);
// Offset of the extension: the last "." of the name part, unless it is the
// name's first or last character; path.size() when there is none.
// "main.cc.o" has "o", "proj-1.2/main.c" has "c", ".bashrc" and "x." none.
size_t extension_of(const std::string& path);
// The kind for an extension (a result of extension_of): 1 C, 2 ASM,
// 3 binary, 0 other; every file is binary under /b (kBinaryAll). A file
// of another kind may still turn out binary by its first bytes
// (search/signature.h).
int classify_file(const std::string& path, size_t ext, BinaryOption binary_option);
// Whether a name matches a wildcard pattern ("*" any run, "?" one
// character, a bracket class "[ch]", "[a-z]", "[!ch]" or "[^ch]" one
// character of a set or not of it, "]" first in the set standing for
// itself, a "[" without its "]" a plain character), ASCII letters compared
// without regard to case.
bool wildcard_match(const char* pattern, const char* name);
// Whether a name part holds a wildcard: "*", "?" or a closed bracket class.
bool has_wildcards(const std::string& name);
