// The status line names the file being searched at the start of the
// cursor's row and is blanked when the file is done (or at its first match,
// when the header is written over it).
#include "console/status.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/output.h"

namespace {

constexpr int kStatusRoom = 79;  // characters of the status text
constexpr int kClearedCells = 70;
constexpr char kLead[] = "Search ";
constexpr char kTail[] = " ... ";
constexpr char kCut[] = "...";  // stands for the left part of a path cut short

// What is on standard output must be on the screen before the console draws.
void flush_terminal_output(Zelk& z) {
  if (z.out.is_terminal) out_flush(z);
}

}  // namespace

size_t format_status(const std::string& name, int width, char* out) {
  size_t room = static_cast<size_t>(std::clamp(width, 0, kStatusRoom));
  const size_t lead = sizeof kLead - 1, tail = sizeof kTail - 1, cut = sizeof kCut - 1;
  const unsigned char* path = reinterpret_cast<const unsigned char*>(name.data());
  size_t path_len = name.size();
  char text[kStatusRoom + 1];
  std::memcpy(text, kLead, lead);
  size_t n = lead;
  size_t path_room = room > lead + tail ? room - lead - tail : 0;
  if (path_len > path_room && path_room > cut) {
    size_t keep = path_room - cut;
    const unsigned char* from = path + path_len - keep;
    // Start on a character, not inside a UTF-8 sequence.
    while (keep > 0 && (*from & 0xC0) == 0x80) ++from, --keep;
    std::memcpy(text + n, kCut, cut);
    n += cut;
    make_terminal_safe(from, keep, reinterpret_cast<unsigned char*>(text + n));
    n += keep;
  } else {
    // Fits, or the screen is too narrow for any path: cut at the end below.
    size_t keep = std::min(path_len, static_cast<size_t>(kStatusRoom) - lead);
    make_terminal_safe(path, keep, reinterpret_cast<unsigned char*>(text + n));
    n += keep;
  }
  size_t t = std::min(tail, static_cast<size_t>(kStatusRoom) - n);
  std::memcpy(text + n, kTail, t);
  n += t;
  n = std::min(n, room);
  std::memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

void show_status(Zelk& z, const std::string& name) {
  if (z.settings.quiet || z.settings.vimgrep) return;
  Console& c = *z.console;
  if (!c.interactive() || c.con_plain()) return;
  flush_terminal_output(z);
  char text[kStatusRoom + 1];
  size_t len = format_status(name, c.con_columns() - 1, text);
  int row, col;
  if (z.screen.status_shown) {
    row = z.screen.status_row;  // the line drawn before is replaced
  } else {
    c.con_get_cursor(&row, &col);
    z.screen.status_row = row;
  }
  z.screen.status_shown = true;
  z.screen.status_stale = false;
  z.screen.status_drawn_ms = c.con_now_ms();
  c.con_clear_cells(row, 0, kClearedCells);
  c.con_write_text(text, len);
  c.con_flush();
}

void want_status(Zelk& z) {
  z.screen.status_wanted = false;
  if (z.settings.quiet || z.settings.vimgrep) return;
  Console& c = *z.console;
  if (!c.interactive() || c.con_plain()) return;
  z.screen.status_wanted = true;
  z.screen.status_since_ms = c.con_now_ms();
  if (z.screen.status_shown &&
      z.screen.status_since_ms - z.screen.status_drawn_ms >= kProgressEveryMs)
    show_status(z, z.file.current_file);
}

void end_status(Zelk& z) {
  z.screen.status_wanted = false;
  if (z.screen.status_shown) z.screen.status_stale = true;
}

void draw_wanted_status(Zelk& z) {
  if (!z.screen.status_wanted) return;
  if (z.screen.status_shown && !z.screen.status_stale) return;
  show_status(z, z.file.current_file);
}

void draw_status_if_due(Zelk& z) {
  const ScreenState& s = z.screen;
  const int64_t now = z.console->con_now_ms();
  const bool due = s.status_shown ? now - s.status_drawn_ms >= kProgressEveryMs
                                  : now - s.status_since_ms >= kStatusDelayMs ||
                                        now - s.shown_ms >= kProgressEveryMs;
  if (due) show_status(z, z.file.current_file);
}

void note_shown(Zelk& z) {
  if (z.console) z.screen.shown_ms = z.console->con_now_ms();
}

void clear_status(Zelk& z) {
  z.screen.status_wanted = false;
  if (!z.screen.status_shown) return;
  Console& c = *z.console;
  flush_terminal_output(z);
  c.con_clear_cells(z.screen.status_row, 0, kClearedCells);
  z.screen.status_shown = false;
  z.screen.status_stale = false;
  c.con_flush();
}
