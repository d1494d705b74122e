// Keyboard bytes to key codes, as the pager and the help screen take them:
// a byte is its own code, Backspace (8 or 127) is 8, a lone Esc is 27, and
// the multi-byte sequence of a cursor or function key ("ESC [" or "ESC O"
// and what follows) is one code of 256 or more, so that it is none of the
// codes the program acts on.
#pragma once

#include <cstddef>

struct DecodedKey {
  int key;      // the key's code; 0 with used > 0: bytes that are no key
  size_t used;  // bytes taken; 0: the bytes begin a sequence not complete yet
};

// Decodes the first key of `len` bytes. `complete`: no further byte is
// coming soon (the short wait for one has passed), so that an Esc standing
// alone is the Esc key and a sequence cut short is taken as it stands.
// Without it, bytes that may begin a longer sequence give used = 0.
DecodedKey decode_key(const unsigned char* bytes, size_t len, bool complete);

// Codes given to sequences: the final byte of "ESC [ ..." or the byte after
// "ESC O" with kKeySequence, Alt and a key with kKeyAlt, Ctrl-@ (NUL).
enum : int {
  kKeySequence = 0x100,
  kKeyAlt = 0x200,
  kKeyCtrlAt = 0x300,
};
