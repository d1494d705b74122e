// Counting the lines of a block that the text scan passes over, up to where
// a line's bytes would change when it is read: a Ctrl-Z, a NUL (which ends
// the line's text, comment marks after it included), or a CR that is not
// part of a CR LF line end.
#pragma once

#include <cstddef>

// Counts the LF bytes of [from, to) up to the first such byte, whose
// position goes to *special (`to` when there is none). All of buf[0, to)
// must be readable: the last bytes may be read together with some before
// `from`.
size_t count_lines_to_special(const unsigned char* buf, size_t from, size_t to,
                              size_t* special);
