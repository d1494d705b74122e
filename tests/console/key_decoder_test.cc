// Keyboard bytes to keys, as the terminal's reads hand them over: each
// case is the bytes of one or more reads and the keys they give.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"

namespace {

// Decodes as the terminal does: bytes that may begin a longer sequence
// wait for the next read, and when none comes they are taken as they stand.
std::vector<int> keys_of(const std::vector<std::string>& reads) {
  std::string in;
  size_t next = 0, pos = 0;
  std::vector<int> keys;
  auto bytes = [&] { return reinterpret_cast<const unsigned char*>(in.data()) + pos; };
  for (;;) {
    if (pos == in.size()) {
      if (next == reads.size()) return keys;
      in += reads[next++];
    }
    DecodedKey k = decode_key(bytes(), in.size() - pos, false);
    while (k.used == 0) {
      const bool more = next < reads.size();
      if (more) in += reads[next++];
      k = decode_key(bytes(), in.size() - pos, !more);
    }
    pos += k.used;
    if (k.key != kKeyNone) keys.push_back(k.key);
  }
}

TEST(KeyDecoderTest, BytesToKeys) {
  const int seq = kKeySequence;
  struct {
    const char* what;
    std::vector<std::string> reads;
    std::vector<int> keys;
  } cases[] = {
      {"plain keys", {"a Z"}, {'a', ' ', 'Z'}},
      {"Ctrl-C, Space, Esc codes", {"\x03"}, {kKeyCtrlC}},
      {"Backspace as 127", {"\x7f"}, {kKeyBackspace}},
      {"Backspace as 8", {"\x08"}, {kKeyBackspace}},
      {"a lone Esc", {"\x1b"}, {kKeyEsc}},
      {"Esc twice", {"\x1b\x1b"}, {kKeyEsc, kKeyEsc}},
      {"Esc then a sequence", {"\x1b\x1b[A"}, {kKeyEsc, seq | 'A'}},
      {"cursor up", {"\x1b[A"}, {seq | 'A'}},
      {"cursor keys in application mode", {"\x1bOA\x1bOD"}, {seq | 'A', seq | 'D'}},
      {"F1 in application form", {"\x1bOP"}, {seq | 'P'}},
      {"F5 with parameters", {"\x1b[15~"}, {seq | '~'}},
      {"Shift-Up with a modifier", {"\x1b[1;2A"}, {seq | 'A'}},
      {"Alt and a key", {"\x1bx"}, {kKeyAlt | 'x'}},
      {"Ctrl-@", {std::string(1, '\0')}, {kKeyCtrlAt}},
      {"a late cursor report is no key", {"\x1b[12;40Rq"}, {'q'}},
      {"a sequence cut across two reads", {"\x1b[", "A"}, {seq | 'A'}},
      {"cut after Esc alone", {"\x1b", "[B"}, {seq | 'B'}},
      {"cut inside the parameters", {"\x1b[1", "5~ "}, {seq | '~', ' '}},
      {"cut after ESC O", {"\x1bO", "H"}, {seq | 'H'}},
      {"ESC [ with nothing after", {"\x1b["}, {seq | '['}},
      {"ESC O with nothing after", {"\x1bO"}, {seq | 'O'}},
      {"not a sequence after all", {"\x1b[\x01x"}, {seq | '[', 'x'}},
      {"keys after a sequence", {"\x1b[Cab"}, {seq | 'C', 'a', 'b'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.keys, keys_of(c.reads));
  }
  // None of a sequence's codes is a key the program acts on.
  for (int k : {seq | 'A', seq | '~', seq | '[', seq | 'O', kKeyAlt | ' ', int{kKeyCtrlAt}})
    for (int acted : {kKeyCtrlC, kKeyBackspace, kKeyEsc, kKeySpace}) EXPECT_NE(acted, k);
}

TEST(KeyDecoderTest, IncompleteBytesWaitUntilNoMoreCome) {
  const unsigned char esc[] = {0x1b, '[', '1'};
  for (size_t len = 1; len <= sizeof esc; ++len) {
    SCOPED_TRACE(len);
    EXPECT_EQ(0u, decode_key(esc, len, false).used);
    EXPECT_EQ(len, decode_key(esc, len, true).used);
  }
  EXPECT_EQ(kKeyEsc, decode_key(esc, 1, true).key);
  EXPECT_EQ(0u, decode_key(esc, 0, true).used);
}

}  // namespace
