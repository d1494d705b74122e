// Bytes from outside (a line's text, a file name) as a terminal may be
// given them: what a terminal would act on shown as '.', one for one.
#pragma once

#include <cstddef>

// The bytes of `data` that a terminal would act on (control bytes but tab,
// DEL, UTF-8 encodings of U+0080-U+009F, a byte 0x80-0x9F that is not part
// of a well-formed UTF-8 sequence) replaced by '.', one for one, into `out`
// (which may be `data` itself).
void make_terminal_safe(const unsigned char* data, size_t len, unsigned char* out);
