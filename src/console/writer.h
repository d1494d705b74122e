// Standard output's writer: bytes gathered in the Output record's buffer,
// written in large pieces when redirected and at the end of every formatted
// write on a terminal. A failed write ends the run.
#pragma once

#include <cstddef>

#include "console/show_side.h"

// Raw bytes of the program's own (formats, newlines): never filtered.
void out_bytes(const ShowSide& s, const char* data, size_t len);
void out_text(const ShowSide& s, const char* text);  // NUL-terminated
// Bytes from outside (a line's text, a file name): on a terminal the bytes a
// terminal would act on are shown as '.', one for one.
void out_shown(const ShowSide& s, const char* data, size_t len);
// After bytes were appended to s.out.buf directly (the printer's): writes
// a full buffer, drops them once a write has failed.
inline void out_appended(const ShowSide& s);
// Ends one formatted write: on a terminal it reaches the screen now.
inline void out_end_write(const ShowSide& s);
// Writes everything buffered.
void out_flush(const ShowSide& s);
// Redirected output is written in pieces of this size (standard output as
// a pipe is made large enough for several: see widen_pipe).
constexpr size_t kOutChunk = 128 * 1024;
// What out_appended and out_end_write do when there is something to do.
void out_appended_slow(const ShowSide& s);
void out_end_write_terminal(const ShowSide& s);

inline void out_appended(const ShowSide& s) {
  if (s.out.failed || s.out.buf.size() >= kOutChunk) out_appended_slow(s);
}
inline void out_end_write(const ShowSide& s) {
  if (s.out.is_terminal) out_end_write_terminal(s);
}
// A write to standard output failed with `err`: nothing more is written and
// the run stops as after Esc; but for a closed pipe it says on standard
// error "zelk: write error: REASON". The run then ends with
// kWriteErrorStatus, never with its count of matches.
void out_failed(const ShowSide& s, int err);
constexpr int kWriteErrorStatus = 255;
