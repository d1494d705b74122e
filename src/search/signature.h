// Binary formats told by a file's first bytes: a file that is not binary by
// its extension is still searched byte by byte when it begins with one of
// these (an ELF library, an ar archive, a compressed file, an image, ...).
#pragma once

#include <cstddef>

enum class Signature { kNone, kBinary, kUndecided };

// The longest signature known: bytes past it never change the answer.
constexpr size_t kLongestSignature = 16;

// What the first `n` bytes of a file say: kBinary when they begin with a
// signature, kUndecided when all `n` are the start of one (the file's next
// bytes would tell), kNone otherwise.
Signature binary_signature(const unsigned char* data, size_t n);
