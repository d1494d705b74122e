// Columns of text as a terminal shows it: a well-formed UTF-8 sequence is
// one character taking the columns that the C.UTF-8 locale's wcwidth()
// gives it (2 for a wide character, 0 for a combining mark, which joins
// the character before, 1 where it gives 1 or -1); every other byte is a
// column of its own, and a byte below 0x80 always one. On a terminal
// (`terminal`) a C1 control U+0080-U+009F is shown as two '.', so it takes
// two columns there. Rows follow from laying the text out as the terminal
// wraps it.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the C.UTF-8 locale that the widths are taken from: once, at
// start-up, before any file is opened. Without it (or before it is opened)
// widths come from the table made from it when zelk was built. The locale
// is used for widths only; nothing else of zelk follows any locale.
void open_columns_locale();

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at data[i], or 0 when none does (overlong forms, surrogates and
// code points above U+10FFFF are no sequence).
size_t utf8_sequence(const unsigned char* data, size_t i, size_t len);

// Whether the two-byte sequence at `s` encodes a C1 control (U+0080-U+009F),
// which a terminal acts on and which is shown as two '.'.
inline bool utf8_c1_control(const unsigned char* s) { return s[0] == 0xC2 && s[1] <= 0x9F; }

// The columns of code point `cp` (U+0080 or above): 0, 1 or 2, from the
// locale when it is open, else from the table.
int code_point_columns(uint32_t cp);
// The same from the table made at build time alone.
int table_columns(uint32_t cp);
// The same from the locale alone; -2 when it is not open (-1: wcwidth's
// "not printable").
int locale_columns(uint32_t cp);

// The columns of the character at data[0] (len > 0 bytes available), and
// in `*bytes` its length in bytes.
int char_columns(const unsigned char* data, size_t len, size_t* bytes, bool terminal = false);

// Whether every byte of the text is ASCII: each a character of one column.
bool ascii_text(const unsigned char* data, size_t len);

// The columns of `len` bytes of text.
size_t text_columns(const unsigned char* data, size_t len, bool terminal = false);

// How many of the first bytes of `data` fit in `limit` columns, whole
// characters only, each with the zero-width characters after it; their
// columns in `*columns`.
size_t fit_columns(const unsigned char* data, size_t len, size_t limit, size_t* columns,
                   bool terminal = false);

// The rows a text of `columns` columns of narrow characters takes on a
// screen `width` columns wide: at least one, and exactly one when it fills
// the width (the cursor waits at the row's end and the line end takes it
// down).
inline int64_t rows_for(int64_t columns, int width) {
  if (width < 1) width = 1;
  return columns <= 0 ? 1 : (columns + width - 1) / width;
}

// Where text laid out on a screen leaves the cursor: the rows it took so
// far and the column it stands at in the last (the width itself once the
// row is full: the next character starts a row).
struct ScreenPlace {
  int64_t rows = 1;
  int64_t column = 0;
};
// Lays `n` columns of narrow characters out from `*at`.
void lay_out_narrow(size_t n, int width, ScreenPlace* at);
// Lays `len` bytes of text out from `*at` as a terminal `width` columns
// wide does: a character that does not fit in what is left of the row (a
// wide character at its last column) starts the next row, leaving that
// cell blank; a zero-width character stays with the one before.
void lay_out(const unsigned char* data, size_t len, int width, bool terminal, ScreenPlace* at);
// The rows of `lead` narrow columns, the text, then `tail` narrow columns.
int64_t text_rows(const unsigned char* data, size_t len, int width, bool terminal,
                  size_t lead = 0, size_t tail = 0);
