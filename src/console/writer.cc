// Standard output's buffer and its writes.
#include "console/writer.h"

#include <errno.h>
#include <string.h>

#include <cstring>
#include <string>

#include "console/messages.h"
#include "console/status_line.h"
#include "console/terminal_safe.h"
#include "console/write_all.h"

void out_bytes(const ShowSide& s, const char* data, size_t len) {
  if (s.out.failed) return;
  s.out.buf.append(data, len);
  // Tested after the append, so a piece is never split: the buffer may grow past kOutChunk and is
  // then written whole.
  if (s.out.buf.size() >= kOutChunk) out_flush(s);
}

void out_text(const ShowSide& s, const char* text) { out_bytes(s, text, std::strlen(text)); }

void out_shown(const ShowSide& s, const char* data, size_t len) {
  if (s.out.failed) return;
  std::string& b = s.out.buf;
  size_t at = b.size();
  b.append(data, len);
  if (s.out.is_terminal) {
    // Filtered in place from `at` on, since the bytes before it may be the program's own, which
    // must stay raw. The pointer is taken after the append, which may move the buffer.
    auto* p = reinterpret_cast<unsigned char*>(&b[at]);
    make_terminal_safe(p, len, p);
  }
  if (b.size() >= kOutChunk) out_flush(s);
}

// Bytes appended directly have bypassed the `failed` test in out_bytes, so after a failure they
// are dropped here; otherwise the buffer would keep growing.
void out_appended_slow(const ShowSide& s) {
  if (s.out.failed)
    s.out.buf.clear();
  else
    out_flush(s);
}

void out_end_write_terminal(const ShowSide& s) {
  out_flush(s);
  note_shown(s.screen, s.console);
}

void out_flush(const ShowSide& s) {
  std::string& b = s.out.buf;
  if (!s.out.failed && !b.empty()) {
    // A status line drawn in a silence stands where the output goes.
    if (s.out.is_terminal && s.screen.status_shown && s.console)
      blank_status_line(s.screen, *s.console);
    int err = write_all(s.out.fd, b.data(), b.size());
    if (err) out_failed(s, err);
  }
  b.clear();
}

void out_failed(const ShowSide& s, int err) {
  // The first failure wins: its errno is kept and later ones add no message.
  if (s.out.failed) return;
  // Nothing more is written, and the run stops as after Esc.
  s.out.failed = true;
  s.out.error = err;
  s.flags.abort_requested = true;
  if (err == EPIPE) return;  // the reader went away: nothing to say
  if (s.console) erase_status_line(s.screen, *s.console);
  std::string text = "write error: ";
  text += strerror(err);
  message_text(text.c_str());
}
