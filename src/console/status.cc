// When the status line is drawn and blanked.
#include "console/status.h"

#include "console/console.h"
#include "console/writer.h"

namespace {

// What is on standard output must be on the screen before the console draws.
void flush_terminal_output(const ShowSide& s) {
  // Only a terminal shares the screen with the console, so output going elsewhere stays buffered.
  if (s.out.is_terminal) out_flush(s);
}

}  // namespace

// Draws at once, with no look at the clock: whether a line is due is decided by the callers.
void show_status(const ShowSide& s, const std::string& name) {
  if (s.settings.quiet || s.settings.vimgrep) return;
  Console& c = *s.console;
  if (!c.interactive() || c.con_plain()) return;
  flush_terminal_output(s);
  draw_status_line(s.screen, c, name);
}

void want_status(const ShowSide& s) {
  // Both flags are reset before the early returns, so a run that shows no status never inherits
  // the previous file's state.
  s.screen.status_wanted = false;
  s.screen.status_after_match = false;
  if (s.settings.quiet || s.settings.vimgrep) return;
  Console& c = *s.console;
  if (!c.interactive() || c.con_plain()) return;
  s.screen.status_wanted = true;
  s.screen.status_since_ms = c.con_now_ms();
  // A line left by an earlier file takes the new name only once it is 100 ms old: drawn at 1000,
  // it stays for a file starting at 1060 and is replaced for one starting at 1100.
  if (s.screen.status_shown &&
      s.screen.status_since_ms - s.screen.status_drawn_ms >= kProgressEveryMs)
    show_status(s, s.file.current_file);
}

void end_status(const ShowSide& s) {
  s.screen.status_wanted = false;
  // Stale lets status_tick and draw_status_before_read replace the line, which they otherwise
  // leave standing.
  if (s.screen.status_shown) s.screen.status_stale = true;
}

void draw_wanted_status(const ShowSide& s) {
  if (s.screen.status_after_match) return;  // the page and its prompt are what waits
  draw_status_before_read(s);
}

void draw_status_before_read(const ShowSide& s) {
  if (!s.screen.status_wanted) return;
  if (s.screen.status_shown && !s.screen.status_stale) return;
  show_status(s, s.file.current_file);
}

void draw_status_if_due(const ShowSide& s) {
  const ScreenState& sc = s.screen;
  const int64_t now = s.console->con_now_ms();
  const bool silence = now - sc.shown_ms >= kProgressEveryMs;
  // With no line shown and no match yet, either clock suffices: for a search begun at 1000 and a
  // screen last changed at 910, silence makes it due at 1010, before the delay does at 1020.
  const bool due = sc.status_shown       ? now - sc.status_drawn_ms >= kProgressEveryMs
                   : sc.status_after_match ? silence
                                         : now - sc.status_since_ms >= kStatusDelayMs || silence;
  if (due) show_status(s, s.file.current_file);
}

void status_after_match(const ShowSide& s) {
  // Read first, because clear_status resets the flag.
  const bool wanted = s.screen.status_wanted;
  clear_status(s);
  if (!wanted) return;
  s.screen.status_wanted = true;
  s.screen.status_after_match = true;
}

void walk_status_tick(const ShowSide& s) {
  if (s.screen.status_wanted) return;  // a file's own line is due by its own clock
  Console& c = *s.console;
  if (s.settings.quiet || s.settings.vimgrep || !c.interactive() || c.con_plain()) return;
  const ScreenState& sc = s.screen;
  const int64_t now = c.con_now_ms();
  const bool due = sc.status_shown ? now - sc.status_drawn_ms >= kProgressEveryMs
                                   : now - sc.shown_ms >= kProgressEveryMs;
  if (!due) return;
  show_status(s, s.file.current_file.empty() ? sc.walk_name : s.file.current_file);
  // Set after the drawing, which clears the mark.
  s.screen.status_stale = true;  // it names no file being searched
}

void clear_status(const ShowSide& s) {
  // Dropped even when nothing is drawn, so a later status_tick stays quiet.
  s.screen.status_wanted = false;
  if (!s.screen.status_shown) return;
  flush_terminal_output(s);
  erase_status_line(s.screen, *s.console);
}
