// Binary formats told by their first bytes.
#include "search/signature.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a table of short byte strings through binary_signature and compares each answer with the
// expected one: a full signature, a prefix that could still become one, or neither. The helper
// passes pointer and length, so zero bytes inside a string count as data.
Signature of(const std::string& bytes) {
  return binary_signature(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The s suffix keeps the literal's full length. Without it "\0\0\0\0ELF" would become an empty
// string, which is expected to be kUndecided, not kNone.
TEST(SearchSignature, FirstBytes) {
  using std::string_literals::operator""s;
  struct Case {
    // Literals are split after \x7f and \xfd because a hex escape takes every hex digit that
    // follows: "\x7fELF" would read 7fE as one value.
    std::string bytes;
    Signature want;
  } cases[] = {
      {"\x7f" "ELF\x02\x01\x01"s, Signature::kBinary},
      {"!<arch>\ndebian-binary"s, Signature::kBinary},
      {"\x1f\x8b\x08\x00"s, Signature::kBinary},
      {"\xfd" "7zXZ\0\0\x04"s, Signature::kBinary},
      {"\x28\xb5\x2f\xfd\x24"s, Signature::kBinary},
      {"PK\x03\x04\x14\0"s, Signature::kBinary},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, Signature::kBinary},
      {"\xff\xd8\xff\xe0"s, Signature::kBinary},
      {"SQLite format 3\0\x10\0"s, Signature::kBinary},
      // Exactly the signature, nothing after it.
      {"\x1f\x8b"s, Signature::kBinary},
      {"SQLite format 3\0"s, Signature::kBinary},
      // The start of one: more bytes would tell.
      {""s, Signature::kUndecided},
      {"\x7f" "EL"s, Signature::kUndecided},
      {"!<arch>"s, Signature::kUndecided},
      {"SQLite form"s, Signature::kUndecided},
      {"\x89PNG\r\n"s, Signature::kUndecided},
      {"P"s, Signature::kUndecided},
      // Text, and near misses.
      {"int main(void)\n"s, Signature::kNone},
      {"\x7f" "elf"s, Signature::kNone},
      {"!<arch> \n"s, Signature::kNone},
      {"!<thin>\n"s, Signature::kNone},
      {"PK\x05\x06"s, Signature::kNone},
      {"SQLite format 3.\n"s, Signature::kNone},
      {"sqlite format 3\0"s, Signature::kNone},
      {" \x7f" "ELF"s, Signature::kNone},
      {"\0\0\0\0ELF"s, Signature::kNone},
      {"\x89PNG\n"s, Signature::kNone},
      {"\xff\xd8\xfe"s, Signature::kNone},
  };
  // EXPECT lets later rows run after a mismatch, and the printed bytes identify the failing row.
  for (const Case& c : cases) EXPECT_EQ(c.want, of(c.bytes)) << testing::PrintToString(c.bytes);
}

}  // namespace
