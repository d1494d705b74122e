// Columns of text as a terminal shows it: a well-formed UTF-8 sequence is
// one character of one column, or two for the wide (East Asian) ranges;
// every other byte is a column of its own. On a terminal (`terminal`) a
// C1 control U+0080-U+009F is shown as two '.', so it takes two columns
// there. The rows a text takes on a screen of a given width follow from
// its columns.
#pragma once

#include <cstddef>
#include <cstdint>

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at data[i], or 0 when none does (overlong forms, surrogates and
// code points above U+10FFFF are no sequence).
size_t utf8_sequence(const unsigned char* data, size_t i, size_t len);

// Whether the two-byte sequence at `s` encodes a C1 control (U+0080-U+009F),
// which a terminal acts on and which is shown as two '.'.
inline bool utf8_c1_control(const unsigned char* s) { return s[0] == 0xC2 && s[1] <= 0x9F; }

// Whether code point `cp` takes two columns.
bool wide_code_point(uint32_t cp);

// The columns of the character at data[0] (len > 0 bytes available), and
// in `*bytes` its length in bytes.
int char_columns(const unsigned char* data, size_t len, size_t* bytes, bool terminal = false);

// Whether every byte of the text is ASCII: each a character of one column.
bool ascii_text(const unsigned char* data, size_t len);

// The columns of `len` bytes of text.
size_t text_columns(const unsigned char* data, size_t len, bool terminal = false);

// How many of the first bytes of `data` fit in `limit` columns, whole
// characters only; their columns in `*columns`.
size_t fit_columns(const unsigned char* data, size_t len, size_t limit, size_t* columns,
                   bool terminal = false);

// The rows a text of `columns` columns takes on a screen `width` columns
// wide: at least one, and exactly one when it fills the width (the cursor
// waits at the row's end and the line end takes it down).
inline int64_t rows_for(int64_t columns, int width) {
  if (width < 1) width = 1;
  return columns <= 0 ? 1 : (columns + width - 1) / width;
}
