// The status line names the file being searched at the start of the
// cursor's row and is blanked when the file is done (or at its first match,
// when the header is written over it).
#include "console/status_line.h"

#include <algorithm>
#include <cstring>

#include "console/terminal_safe.h"

namespace {

constexpr int kStatusRoom = 79;  // characters of the status text
constexpr char kLead[] = "Search ";
constexpr char kTail[] = " ... ";
constexpr char kCut[] = "...";  // stands for the left part of a path cut short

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

void draw_status_line(ScreenState& screen, Console& c, const std::string& name) {
  char text[kStatusRoom + 1];
  size_t len = format_status(name, c.con_columns() - 1, text);
  int row, col;
  if (screen.status_shown) {
    row = screen.status_row;  // the line drawn before is replaced
  } else {
    c.con_get_cursor(&row, &col);
    screen.status_row = row;
  }
  screen.status_shown = true;
  screen.status_stale = false;
  screen.status_drawn_ms = c.con_now_ms();
  c.con_clear_cells(row, 0, kStatusClearedCells);
  c.con_write_text(text, len);
  c.con_flush();
}

void erase_status_line(ScreenState& screen, Console& c) {
  screen.status_wanted = false;
  if (!screen.status_shown) return;
  c.con_clear_cells(screen.status_row, 0, kStatusClearedCells);
  screen.status_shown = false;
  screen.status_stale = false;
  c.con_flush();
}

void note_shown(ScreenState& screen, Console* c) {
  if (c) screen.shown_ms = c->con_now_ms();
}
