// The status line names the file being searched at the start of the
// cursor's row and is blanked when the file is done (or at its first match,
// when the header is written over it).
#include "console/status_line.h"

#include <algorithm>
#include <cstring>

#include "console/columns.h"
#include "console/terminal_safe.h"

namespace {

constexpr int kStatusRoom = 79;  // columns of the status text
constexpr char kLead[] = "Search ";
constexpr char kTail[] = " ... ";
constexpr char kCut[] = "...";  // stands for the left part of a path cut short

}  // namespace

std::string format_status(const std::string& name, int width) {
  const size_t room = static_cast<size_t>(std::clamp(width, 0, kStatusRoom));  // in columns
  const size_t lead = sizeof kLead - 1, tail = sizeof kTail - 1, cut = sizeof kCut - 1;
  // The path as the terminal is given it: what it would act on as '.'.
  std::string path(name);
  auto* p = reinterpret_cast<unsigned char*>(path.data());
  make_terminal_safe(p, path.size(), p);
  size_t path_cols = text_columns(p, path.size());
  const size_t path_room = room > lead + tail ? room - lead - tail : 0;
  std::string text(kLead, lead);
  if (path_cols > path_room && path_room > cut) {
    // The path loses its left part: whole characters, never a mark
    // without the character it belongs to.
    const size_t keep = path_room - cut;
    size_t from = 0;
    while (from < path.size() && path_cols > keep) {
      size_t n;
      path_cols -= static_cast<size_t>(char_columns(p + from, path.size() - from, &n));
      from += n;
    }
    for (size_t n; from < path.size() && char_columns(p + from, path.size() - from, &n) == 0;)
      from += n;
    text.append(kCut, cut);
    text.append(path, from, std::string::npos);
  } else {
    // Fits, or the screen is too narrow for any path: cut at the end below.
    text += path;
  }
  text.append(kTail, tail);
  size_t cols;
  text.resize(fit_columns(reinterpret_cast<const unsigned char*>(text.data()), text.size(), room,
                          &cols));
  return text;
}

void draw_status_line(ScreenState& screen, Console& c, const std::string& name) {
  const std::string text = format_status(name, c.con_columns() - 1);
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
  c.con_write_text(text.data(), text.size());
  c.con_flush();
}

void erase_status_line(ScreenState& screen, Console& c) {
  screen.status_wanted = false;
  blank_status_line(screen, c);
}

void blank_status_line(ScreenState& screen, Console& c) {
  if (!screen.status_shown) return;
  c.con_clear_cells(screen.status_row, 0, kStatusClearedCells);
  screen.status_shown = false;
  screen.status_stale = false;
  c.con_flush();
}

void note_shown(ScreenState& screen, Console* c) {
  if (c) screen.shown_ms = c->con_now_ms();
}
