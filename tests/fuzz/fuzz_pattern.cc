// Fuzz target: the pattern compiler on any text. Every escape is decoded
// without reading past the text's end; what it stores stays in the slots;
// and writing the stored alternatives back as "\xHH" escapes joined by '|'
// compiles to the same alternatives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/pattern.h"
#include "fuzz_checks.h"

using fuzz_checks::expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text as an argument holds it: up to its first NUL, in a buffer of
  // exactly that size so that a read past the end is seen.
  size_t len = strnlen(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> text(new char[len + 1]);
  std::memcpy(text.get(), data, len);
  text[len] = 0;

  for (const char* p = text.get(); *p;) {
    uint16_t value = 0xFFFF;
    const char* next = decode_escape(p, &value);
    expect(next > p && next <= text.get() + len, "an escape consumes what is there");
    expect(value <= 511, "an escape's value is at most 511");
    p = next;
  }

  auto set = std::make_unique<PatternSet>();
  int n = compile_pattern(text.get(), *set);
  expect(n >= 0, "a count of alternatives");
  expect((n > kMaxAlternatives) <= set->pattern_overflow, "too many alternatives refused");
  int stored = n < kMaxAlternatives ? n : kMaxAlternatives;
  size_t bytes = 0;
  for (int i = 0; i < stored; ++i) {
    expect(set->pattern_len[i] >= 1 && set->pattern_len[i] <= kMaxAlternativeLen,
           "alternative length");
    bytes += static_cast<size_t>(set->pattern_len[i]);
  }
  // Each stored byte came from at least one typed character.
  expect(bytes <= len, "no more bytes than typed");
  if (set->pattern_overflow) return 0;

  std::string again;
  for (int i = 0; i < n; ++i) {
    if (i) again += '|';
    for (int k = 0; k < set->pattern_len[i]; ++k) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", set->pattern_text[i][k]);
      again += hex;
    }
  }
  auto back = std::make_unique<PatternSet>();
  expect(compile_pattern(again.c_str(), *back) == n, "the same count written as escapes");
  for (int i = 0; i < n; ++i)
    expect(back->pattern_len[i] == set->pattern_len[i] &&
               std::memcmp(back->pattern_text[i], set->pattern_text[i],
                           static_cast<size_t>(set->pattern_len[i])) == 0,
           "the same alternatives written as escapes");
  return 0;
}
