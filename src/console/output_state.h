// The output side's records: standard output's buffer and the paging and
// status-line state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Paging and status-line state.
struct ScreenState {
  // The pause switches, copied from Settings once the arguments are read;
  // the pager clears them as it goes.
  bool pause_first = false;  // /p, /ps
  bool pause_each = false;   // /ps
  bool pause_pages = false;  // /pp
  int64_t screen_lines = 0;  // rows written since the last pause
  int status_row = 0;
  bool status_shown = false;
  // The file loop asked for a status line that is not drawn yet: it is
  // drawn once the file's search has lasted a while, or before any wait.
  bool status_wanted = false;
  int64_t status_since_ms = 0;  // when the file's status line was wanted
  // The file has matched: its status line comes back only once the screen
  // has shown nothing new for a while, or before zelk waits.
  bool status_after_match = false;
  // The status line on screen names an earlier file: it stands as the
  // run's progress, and names the file being shown again once it has
  // stood a while.
  bool status_stale = false;
  int64_t status_drawn_ms = 0;  // when the status line was last drawn
  int64_t shown_ms = 0;         // when the screen last showed something new
  // What the status line names while a long walk has shown no file yet:
  // the run's first file pattern.
  std::string walk_name;
};

// Standard output: buffered when redirected, written at every formatted
// write when it is a terminal, with control bytes shown as '.'.
struct Output {
  int fd = 1;
  bool is_terminal = false;
  // Standard error is the same terminal: its messages are rows of the
  // screen among the output's.
  bool errors_on_screen = false;
  // Standard output is /dev/null: what is found is counted (the exit
  // status), the lines and dumps are neither printed nor written.
  bool discard = false;
  std::string buf;
  std::vector<unsigned char> expand_buf;  // a shown line with its tabs expanded
  bool failed = false;  // a write failed: nothing more is written
  int error = 0;        // the errno of that write
};
