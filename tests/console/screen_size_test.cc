// What follows the terminal's real size and kind: the /f cut, the rows a
// line takes, the page pause, the help's page, the lazy status line, the
// plain prompts of a dumb terminal, and the keys while a read would wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "cli/help.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/screen_model.h"
#include "console/signals.h"
#include "console/status.h"
#include "cli/zelk.h"
#include "test_support.h"

namespace {

// The screen model with a size, a kind and a clock of the test's choosing.
class SizedScreen : public ScreenModel {
 public:
  int columns = 80;
  int rows = 25;
  bool plain = false;
  int64_t now = 1000;
  int con_columns() const override { return columns; }
  int con_rows() const override { return rows; }
  bool con_plain() const override { return plain; }
  int64_t con_now_ms() override { return now; }
};

struct SizedRun {
  SizedScreen screen;
  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  FILE* out = std::tmpfile();
  SizedRun() {
    z->console = &screen;
    z->out.fd = fileno(out);
    z->out.is_terminal = true;
    z->file.tab_size = 8;
    reset_interrupt();
  }
  ~SizedRun() { std::fclose(out); }
  std::string written() {
    out_flush(show_side(*z));
    return read_from_start(z->out.fd);
  }
};

TEST(ScreenSizeTest, FitCutFollowsTheWindowOnlyWhenItIsTheOutput) {
  const std::string line(200, 'x');
  struct {
    int columns;
    int is_terminal;
    int no_line_numbers;
    size_t shown;
  } cases[] = {
      {80, 1, 0, 71}, {80, 1, 1, 79}, {60, 1, 0, 51}, {60, 1, 1, 59},
      {132, 1, 0, 123}, {132, 1, 1, 131},
      {60, 0, 0, 71}, {60, 0, 1, 79}, {132, 0, 1, 79},  // redirected: 80 columns
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns * 10 + c.is_terminal);
    SizedRun r;
    r.screen.columns = c.columns;
    r.z->out.is_terminal = c.is_terminal;
    r.z->settings.fit_width = true;
    r.z->settings.no_line_numbers = c.no_line_numbers;
    show_line(show_side(*r.z), 7, reinterpret_cast<const unsigned char*>(line.data()), line.size(), false);
    std::string prefix = c.no_line_numbers ? "" : "     7: ";
    EXPECT_EQ(prefix + std::string(c.shown, 'x') + "\n", r.written());
  }
}

// A C1 control is two '.' on a terminal: two columns in the rows a line
// takes and in the /f cut; redirected it is one character of one column.
TEST(ScreenSizeTest, AC1ControlTakesTwoColumnsOnATerminalOnly) {
  std::string c1;
  for (int i = 0; i < 40; ++i) c1 += "\xc2\x85";
  const std::string line = std::string(32, 'x') + c1;  // 72 columns, 112 on a terminal
  struct {
    bool is_terminal, fit;
    int64_t rows;
    std::string shown;
  } cases[] = {
      {true, false, 2, std::string(32, 'x') + std::string(80, '.')},  // 8 + 112 columns
      {false, false, 1, line},                                         // 8 + 72
      {true, true, 1, std::string(32, 'x') + std::string(38, '.')},   // the cut at 71
      {false, true, 1, line.substr(0, line.size() - 2)},            // at 71: one lost
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.is_terminal * 10 + c.fit);
    SizedRun r;
    r.z->out.is_terminal = c.is_terminal;
    r.z->settings.fit_width = c.fit;
    r.z->screen.pause_pages = true;
    show_line(show_side(*r.z), 7, reinterpret_cast<const unsigned char*>(line.data()), line.size(),
              false);
    EXPECT_EQ(c.rows, r.z->screen.screen_lines);
    EXPECT_EQ("     7: " + c.shown + "\n", r.written());
  }
}

// A line printed ahead holds the bytes it is written as, colours and all:
// its rows are those of its characters, at the window's width when shown,
// a wide character that would straddle the last column starting a row.
TEST(ScreenSizeTest, ALinePrintedAheadTakesTheRowsOfItsCharacters) {
  const std::string han = "\xe4\xb8\xad", red = "\x1b[01;31m", end = "\x1b[m";
  struct {
    const char* what;
    std::string bytes;  // as printed, line end included
    bool head_owed;
    int columns;
    int64_t rows;
  } cases[] = {
      {"plain, of the width", "     7: " + std::string(72, 'a') + "\n", false, 80, 1},
      {"plain, one past", "     7: " + std::string(73, 'a') + "\n", false, 80, 2},
      {"the colours take no column",
       "\x1b[32m     7\x1b[m: " + red + "abc" + end + std::string(69, 'a') + "\n", false, 80, 1},
      {"a wide character in the last column", "     7: " + std::string(71, 'a') + han + "\n",
       false, 80, 2},
      {"the same in colour", "     7: " + std::string(71, 'a') + red + han + end + "\n", false,
       80, 2},
      {"the number owed: its columns come first", std::string(51, 'a') + han + "\n", true, 60, 2},
      {"the number owed, the character fits", std::string(50, 'a') + han + "\n", true, 60, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SizedRun r;
    r.screen.columns = c.columns;
    r.z->screen.pause_pages = true;
    PrintedLine printed;
    printed.number = 7;
    printed.bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    printed.len = c.bytes.size();
    printed.head_owed = c.head_owed;
    LineOut line;
    line.number = 7;
    line.printed = &printed;
    ASSERT_TRUE(show_line(show_side(*r.z), line));
    EXPECT_EQ(c.rows, r.z->screen.screen_lines);
    EXPECT_EQ((c.head_owed ? "     7: " : "") + c.bytes, r.written());
  }
}

// A message on standard error, when that is the screen too, takes its rows
// of the page: a pause comes before a message that would push a row away.
TEST(ScreenSizeTest, MessagesOnTheSameScreenAreRowsOfThePage) {
  struct {
    const char* what;
    bool errors_on_screen, pause_pages;
    int columns;
    int64_t counted;
    size_t message;
    bool pause;
    int64_t after;
  } cases[] = {
      {"fits", true, true, 80, 20, 40, false, 21},
      {"after the last row", true, true, 80, 24, 40, true, 1},
      {"a wrapped message at the last row", true, true, 60, 23, 100, true, 2},
      {"of the width: one row", true, true, 80, 23, 80, false, 24},
      {"standard error elsewhere", false, true, 80, 23, 40, false, 23},
      {"no /pp", true, false, 80, 23, 40, false, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SizedRun r;
    r.screen.columns = c.columns;
    r.z->out.errors_on_screen = c.errors_on_screen;
    r.z->screen.pause_pages = c.pause_pages;
    r.z->screen.screen_lines = c.counted;
    r.screen.push_key('x');
    // "zelk: x: " and a reason: `message` columns in all.
    room_for_message(show_side(*r.z), "x", std::string(c.message - 9, 'r').c_str());
    EXPECT_EQ(c.pause, r.screen.keys_left() == 0);
    EXPECT_EQ(c.after, r.z->screen.screen_lines);
  }
  // The rows of a file's message as the terminal shows it: a C1 control
  // in the name is its two dots, a wide character that would straddle the
  // last column starts the next row.
  EXPECT_EQ(1, message_file_rows("a\xc2\x85.c", "not found", 22));
  EXPECT_EQ(2, message_file_rows("a\xc2\x85.c", "not found", 21));
  EXPECT_EQ(1, message_file_rows("abc\xe4\xb8\xad", "x", 14));
  EXPECT_EQ(2, message_file_rows("abcd\xe4\xb8\xad", "x", 14));
}

TEST(ScreenSizeTest, ARowIsTheWindowsWidth) {
  struct {
    int columns;
    int64_t written;
    int64_t rows;
  } cases[] = {{80, 80, 1}, {80, 81, 2}, {60, 60, 1}, {60, 61, 2}, {60, 121, 3}, {132, 132, 1}};
  for (const auto& c : cases) {
    SizedRun r;
    r.screen.columns = c.columns;
    EXPECT_EQ(c.rows, rows_on_screen(show_side(*r.z), c.written)) << c.columns << " " << c.written;
  }
}

TEST(ScreenSizeTest, PagePauseOnceMoreThanHeightLessTwoRows) {
  for (int rows : {20, 25, 40}) {
    SCOPED_TRACE(rows);
    SizedRun r;
    r.screen.rows = rows;
    r.z->screen.pause_pages = true;
    r.z->screen.screen_lines = rows - 2;
    r.screen.push_key('x');
    check_pause(show_side(*r.z), false);
    EXPECT_EQ(1u, r.screen.keys_left());  // not yet
    r.z->screen.screen_lines = rows - 1;
    check_pause(show_side(*r.z), false);
    EXPECT_EQ(0u, r.screen.keys_left());
    EXPECT_EQ(0, r.z->screen.screen_lines);
  }
}

TEST(ScreenSizeTest, PagePauseComesBeforeRowsThatWouldNotFit) {
  struct {
    const char* what;
    int rows;
    bool plain;
    int64_t counted, coming;
    int key;
    bool pause, go_on;
  } cases[] = {
      {"fits", 25, false, 22, 2, 'x', false, true},
      {"a header at the last row", 25, false, 23, 2, 'x', true, true},
      {"a wrapped line", 20, false, 17, 3, 'x', true, true},
      {"a dumb terminal keeps a row for the prompt", 25, true, 22, 2, 'x', true, true},
      {"a dumb terminal, fits", 25, true, 21, 2, 'x', false, true},
      {"nothing counted yet: a giant line goes out", 20, false, 0, 50, 'x', false, true},
      {"Esc at the pause: not shown", 25, false, 24, 1, kKeyEsc, true, false},
      {"Backspace at the pause: not shown", 25, false, 24, 1, kKeyBackspace, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SizedRun r;
    r.screen.rows = c.rows;
    r.screen.plain = c.plain;
    r.z->screen.pause_pages = true;
    r.z->screen.screen_lines = c.counted;
    r.screen.push_key(c.key);
    EXPECT_EQ(c.go_on, make_room(show_side(*r.z), c.coming));
    EXPECT_EQ(c.pause, r.screen.keys_left() == 0);
    EXPECT_EQ(c.pause ? 0 : c.counted, r.z->screen.screen_lines);
  }
}

TEST(ScreenSizeTest, HelpPagesByHeightLessOne) {
  SizedRun r;
  r.screen.rows = 20;
  r.screen.push_key(kKeyEsc);
  show_help(*r.z);
  std::string out = r.written();
  // 19 texts, then the prompt and its eraser.
  std::string texts;
  for (int i = 0; i < 19; ++i) texts += std::string(help_lines[i]) + "\n";
  EXPECT_EQ(texts + "   -- Continue -- \r" + std::string(22, ' ') + "\r\n", out);
}

TEST(ScreenSizeTest, HelpPagesByTheRowsItsTextsTake) {
  // On 60 columns a text of more than 60 characters takes two rows: the
  // first page holds the texts whose rows fit in the 19 above the prompt.
  for (int columns : {60, 40}) {
    SCOPED_TRACE(columns);
    SizedRun r;
    r.screen.rows = 20;
    r.screen.columns = columns;
    r.screen.push_key(kKeyEsc);
    show_help(*r.z);
    std::string texts;
    int rows = 0, i = 0;
    for (;; ++i) {
      const int len = static_cast<int>(std::string(help_lines[i]).size());
      const int n = len == 0 ? 1 : (len + columns - 1) / columns;
      if (rows + n > 19) break;
      rows += n;
      texts += std::string(help_lines[i]) + "\n";
    }
    EXPECT_GE(rows, 18);
    EXPECT_LT(i, 19);  // fewer texts than rows: some take two
    EXPECT_EQ(texts + "   -- Continue -- \r" + std::string(22, ' ') + "\r\n", r.written());
  }
}

TEST(ScreenSizeTest, DumbTerminalGetsPlainPromptsAndNoStatusLine) {
  SizedRun r;
  r.screen.plain = true;
  r.z->file.current_file = "a.c";
  want_status(show_side(*r.z));
  r.screen.now += 1000;
  status_tick(show_side(*r.z));
  draw_wanted_status(show_side(*r.z));
  show_status(show_side(*r.z), "a.c");
  EXPECT_FALSE(r.z->screen.status_shown);
  EXPECT_EQ("", r.screen.row_trimmed(0));

  r.screen.push_key('x');
  pause_screen(show_side(*r.z));
  EXPECT_EQ("-- Pause --", r.screen.row_trimmed(0));  // at column 0, a line of its own
  EXPECT_EQ(1, r.screen.row());
  EXPECT_EQ(0, r.screen.col());

  SizedRun h;
  h.screen.plain = true;
  h.screen.push_key(' ');
  h.screen.push_key(' ');
  show_help(*h.z);
  std::string out = h.written();
  // The prompt's row and the cursor's row below it: 23 texts a page.
  EXPECT_NE(std::string::npos, out.find(std::string(help_lines[22]) + "\n   -- Continue -- \n" +
                                        help_lines[23] + "\n"));
  EXPECT_EQ(std::string::npos, out.find('\r'));
}

TEST(ScreenSizeTest, StatusLineDrawnOnlyOnceAFileTakesAWhileOrBeforeAWait) {
  SizedRun r;
  r.z->out.is_terminal = false;
  r.z->flags.output_redirected = true;
  r.z->file.current_file = "slow.c";
  r.screen.con_set_cursor(5, 0);
  note_shown(show_side(*r.z));  // the run starts
  want_status(show_side(*r.z));
  r.screen.now += kStatusDelayMs - 1;
  status_tick(show_side(*r.z));
  EXPECT_FALSE(r.z->screen.status_shown);
  EXPECT_EQ("", r.screen.row_trimmed(5));
  r.screen.now += 1;
  status_tick(show_side(*r.z));
  EXPECT_TRUE(r.z->screen.status_shown);
  EXPECT_EQ("Search slow.c ...", r.screen.row_trimmed(5));
  clear_status(show_side(*r.z));
  EXPECT_EQ("", r.screen.row_trimmed(5));

  // A fast file: nothing drawn, nothing cleared (the cursor never moves).
  r.z->file.current_file = "fast.c";
  r.screen.con_set_cursor(9, 30);
  want_status(show_side(*r.z));
  status_tick(show_side(*r.z));
  clear_status(show_side(*r.z));
  EXPECT_EQ(9, r.screen.row());
  EXPECT_EQ(30, r.screen.col());
  EXPECT_FALSE(r.z->screen.status_wanted);

  // Before a wait the status line is drawn at once.
  r.z->file.current_file = "wait.c";
  want_status(show_side(*r.z));
  draw_wanted_status(show_side(*r.z));
  EXPECT_EQ("Search wait.c ...", r.screen.row_trimmed(9));
}

TEST(ScreenSizeTest, StatusLineStandsAsProgressOverFastFiles) {
  SizedRun r;
  r.z->out.is_terminal = false;
  r.z->flags.output_redirected = true;
  r.screen.con_set_cursor(3, 0);
  note_shown(show_side(*r.z));
  const int64_t start = r.screen.now;
  // Files of 5 ms each, matching nothing: "f<ms since start>.c".
  auto file = [&](int64_t ms) {
    r.z->file.current_file = "f" + std::to_string(r.screen.now - start) + ".c";
    want_status(show_side(*r.z));
    for (int64_t t = 0; t < ms; ++t) {
      r.screen.now += 1;
      status_tick(show_side(*r.z));
    }
    end_status(show_side(*r.z));
  };
  while (r.screen.now - start < kProgressEveryMs - 5) file(5);
  EXPECT_FALSE(r.z->screen.status_shown);  // nothing new shown for less than 100 ms
  file(5);
  EXPECT_EQ("Search f95.c ...", r.screen.row_trimmed(3));
  // It stays over the next files, and names the file being shown again
  // once it has stood 100 ms.
  while (r.screen.now - start < 195) file(5);
  EXPECT_EQ("Search f95.c ...", r.screen.row_trimmed(3));
  file(5);
  EXPECT_EQ("Search f195.c ...", r.screen.row_trimmed(3));
  EXPECT_EQ(3, r.screen.row());
  // A file that lasts: the line names it once the last one stood 100 ms.
  file(kProgressEveryMs + 1);
  EXPECT_EQ("Search f200.c ...", r.screen.row_trimmed(3));
  // The run's end clears it.
  clear_status(show_side(*r.z));
  EXPECT_EQ("", r.screen.row_trimmed(3));
  EXPECT_FALSE(r.z->screen.status_shown);

  // Output shown on the terminal keeps it away.
  SizedRun t;
  note_shown(show_side(*t.z));
  for (int i = 0; i < 100; ++i) {
    t.z->file.current_file = "g.c";
    want_status(show_side(*t.z));
    t.screen.now += 5;
    status_tick(show_side(*t.z));
    note_shown(show_side(*t.z));  // a line written
    end_status(show_side(*t.z));
  }
  EXPECT_FALSE(t.z->screen.status_shown);
}

// A long walk between files (a "**" tree of directories that hold nothing
// the run wants): the status line stands there too, naming the walk's
// pattern before any file and the last file shown after one.
TEST(ScreenSizeTest, StatusLineStandsWhileALongWalkShowsNothing) {
  SizedRun r;
  r.z->screen.walk_name = "src/**/*.c";
  r.screen.con_set_cursor(2, 0);
  note_shown(show_side(*r.z));
  const int64_t start = r.screen.now;
  // The walk's polls, every millisecond, up to `ms` after the start.
  auto walk_until = [&](int64_t ms) {
    while (r.screen.now - start < ms) {
      r.screen.now += 1;
      walk_status_tick(show_side(*r.z));
    }
  };
  walk_until(kProgressEveryMs - 1);
  EXPECT_FALSE(r.z->screen.status_shown);
  walk_until(kProgressEveryMs);
  EXPECT_EQ("Search src/**/*.c ...", r.screen.row_trimmed(2));
  // A file shown (its line written, so the screen showed something new),
  // then a walk again: its name once nothing new has been shown a while.
  clear_status(show_side(*r.z));
  r.z->file.current_file = "src/a/b.c";
  note_shown(show_side(*r.z));
  walk_until(kProgressEveryMs + 50);
  EXPECT_FALSE(r.z->screen.status_shown);
  walk_until(2 * kProgressEveryMs);
  EXPECT_EQ("Search src/a/b.c ...", r.screen.row_trimmed(2));
  EXPECT_EQ(r.screen.now, r.z->screen.status_drawn_ms);
  // Refreshed at most every 100 ms, and only at the cursor's row.
  r.z->file.current_file = "src/a/c.c";
  walk_until(3 * kProgressEveryMs - 1);
  EXPECT_EQ("Search src/a/b.c ...", r.screen.row_trimmed(2));
  walk_until(3 * kProgressEveryMs);
  EXPECT_EQ("Search src/a/c.c ...", r.screen.row_trimmed(2));
  EXPECT_EQ(2, r.screen.row());
  // The next file's own line replaces it in its place.
  want_status(show_side(*r.z));
  clear_status(show_side(*r.z));
  EXPECT_EQ("", r.screen.row_trimmed(2));

  // Quiet, --vimgrep and a dumb terminal draw none.
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    SizedRun q;
    q.z->settings.quiet = which == 0;
    q.z->settings.vimgrep = which == 1;
    q.screen.plain = which == 2;
    q.z->screen.walk_name = "**/*.c";
    note_shown(show_side(*q.z));
    q.screen.now += 10 * kProgressEveryMs;
    walk_status_tick(show_side(*q.z));
    EXPECT_FALSE(q.z->screen.status_shown);
  }
}

TEST(ScreenSizeTest, KeysActWhileAReadWouldWait) {
  int p[2];
  ASSERT_EQ(0, pipe(p));
  {
    // Data waiting: no wait, no key taken, no status line.
    SizedRun r;
    r.z->file.current_file = "p";
    want_status(show_side(*r.z));
    r.screen.push_key(kKeyEsc);
    ASSERT_EQ(2, write(p[1], "x\n", 2));
    EXPECT_TRUE(wait_for_input(show_side(*r.z), p[0]));
    EXPECT_EQ(1u, r.screen.keys_left());
    EXPECT_FALSE(r.z->screen.status_shown);
    char c[2];
    ASSERT_EQ(2, read(p[0], c, 2));
  }
  struct {
    int key;
    int abort, skip;
  } cases[] = {{kKeyEsc, 1, 0}, {kKeyCtrlC, 1, 0}, {kKeyBackspace, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    SizedRun r;
    r.z->file.current_file = "p";
    r.screen.con_set_cursor(3, 0);
    want_status(show_side(*r.z));
    r.screen.push_key('q');  // some other key: dropped
    r.screen.push_key(c.key);
    EXPECT_FALSE(wait_for_input(show_side(*r.z), p[0]));
    EXPECT_EQ(c.abort, r.z->flags.abort_requested);
    EXPECT_EQ(c.skip, r.z->file.skip_rest_of_file);
    EXPECT_EQ("Search p ...", r.screen.row_trimmed(3));  // drawn before the wait
  }
  {
    // Space pauses (the next key answers the prompt) and the wait goes on.
    SizedRun r;
    r.screen.con_set_cursor(4, 0);
    r.screen.push_key(kKeySpace);
    r.screen.push_key('x');
    r.screen.push_key(kKeyBackspace);
    EXPECT_FALSE(wait_for_input(show_side(*r.z), p[0]));
    EXPECT_EQ(0u, r.screen.keys_left());
    EXPECT_FALSE(r.z->flags.abort_requested);
    EXPECT_EQ(1, r.z->file.skip_rest_of_file);
  }
  close(p[0]);
}

}  // namespace
