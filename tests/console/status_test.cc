#include "console/status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "console/columns.h"
#include "console/output.h"
#include "console/screen_model.h"
#include "cli/zelk.h"

namespace {

struct StatusFixture {
  ScreenModel screen;
  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  StatusFixture() {
    z->console = &screen;
    z->out.fd = -1;  // nothing reaches standard output in these tests
  }
};

std::string format(const std::string& name, int width = 79) { return format_status(name, width); }

TEST(StatusTest, FormatsTheNameAndShortensALongPathFromTheLeft) {
  const std::string p67 = "src/" + std::string(61, 'd') + ".c";  // 67 bytes: just fits
  struct {
    std::string name;
    int width;
    std::string shown;
  } cases[] = {
      {"main.c", 79, "Search main.c ... "},
      {"", 79, "Search  ... "},
      {p67, 79, "Search " + p67 + " ... "},
      {"x" + p67, 79, "Search ..." + p67.substr(3) + " ... "},
      {std::string(300, 'a') + "/tail.c", 79, "Search ..." + std::string(57, 'a') + "/tail.c ... "},
      {"a/b/c/deep/name.c", 25, "Search ...eep/name.c ... "},
      {"a/b/c/deep/name.c", 200, "Search a/b/c/deep/name.c ... "},  // never past 79
      // A screen too narrow for "Search ... " and a path: cut at its end.
      {"main.c", 10, "Search mai"},
      {"main.c", 0, ""},
      // Bytes a terminal would act on show as '.', one for one.
      {"a\x1b[2Jb\n.c", 79, "Search a.[2Jb..c ... "},
      {"x\xc2\x9b" "1.c", 79, "Search x..1.c ... "},
      {"caf\xc3\xa9.c", 79, "Search caf\xc3\xa9.c ... "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + std::to_string(c.width));
    EXPECT_EQ(c.shown, format(c.name, c.width));
  }
}

TEST(StatusTest, ShortenedPathIsCutByColumnsBetweenCharacters) {
  const std::string han = "\xe4\xb8\xad";
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += han;
  struct {
    const char* what;
    std::string name;
    std::string shown;
  } cases[] = {
      {"a two-byte letter of one column is kept",
       std::string(100, 'a') + "\xc3\xa9" + std::string(63, 'b'),
       "Search ...\xc3\xa9" + std::string(63, 'b') + " ... "},
      {"wide characters: 32 of them fill 64 columns", wide, [&] {
         std::string t = "Search ...";
         for (int i = 0; i < 32; ++i) t += han;
         return t + " ... ";
       }()},
      {"a wide character that would leave one column over", "x" + wide.substr(0, 33 * 3) + "y",
       [&] {
         std::string t = "Search ...";
         for (int i = 0; i < 31; ++i) t += han;
         return t + "y ... ";
       }()},
      {"marks never stand without their letter",
       std::string(20, 'a') + "e\xcc\x81" + std::string(64, 'b'),
       "Search ..." + std::string(64, 'b') + " ... "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = format(c.name);
    EXPECT_EQ(c.shown, shown);
    EXPECT_LE(text_columns(reinterpret_cast<const unsigned char*>(shown.data()), shown.size()),
              79u);
  }
}

TEST(StatusTest, StandsAtTheStartOfTheCursorRow) {
  StatusFixture f;
  f.screen.fill('#');
  f.screen.con_set_cursor(6, 33);
  show_status(show_side(*f.z), "src/main.c");
  EXPECT_TRUE(f.z->screen.status_shown);
  EXPECT_EQ(6, f.z->screen.status_row);
  // Columns 0-69 were blanked first; the text stands from column 0.
  std::string expect = "Search src/main.c ... ";
  expect += std::string(70 - expect.size(), ' ') + std::string(10, '#');
  EXPECT_EQ(expect, f.screen.row_text(6));
  EXPECT_EQ(6, f.screen.row());
  EXPECT_EQ(22, f.screen.col());
  EXPECT_EQ(std::string(80, '#'), f.screen.row_text(5));
  EXPECT_EQ(std::string(80, '#'), f.screen.row_text(7));
}

TEST(StatusTest, ALongPathNeverOverrunsItsRow) {
  StatusFixture f;
  f.screen.con_set_cursor(24, 0);
  show_status(show_side(*f.z), std::string(200, 'p') + "/end.c");
  EXPECT_EQ(24, f.screen.row());  // no wrap, so no scroll either
  EXPECT_EQ(79, f.screen.col());
  EXPECT_EQ(' ', f.screen.cell(24, 79));
  EXPECT_EQ("Search ...", f.screen.row_text(24).substr(0, 10));
  EXPECT_EQ("/end.c ... ", f.screen.row_text(24).substr(68, 11));
}

TEST(StatusTest, ClearingBlanks70CellsOnceAndLeavesTheCursorAtColumn0) {
  StatusFixture f;
  f.screen.con_set_cursor(3, 0);
  std::string name(70, 'n');  // a status line of 79 characters
  show_status(show_side(*f.z), name);
  std::string before = f.screen.row_text(3);
  f.screen.con_set_cursor(10, 40);
  clear_status(show_side(*f.z));
  EXPECT_FALSE(f.z->screen.status_shown);
  EXPECT_EQ(3, f.screen.row());
  EXPECT_EQ(0, f.screen.col());
  // Cells from column 70 on keep their characters.
  EXPECT_EQ(std::string(70, ' ') + before.substr(70), f.screen.row_text(3));

  f.screen.write("header");
  f.screen.con_set_cursor(9, 9);
  clear_status(show_side(*f.z));  // nothing shown: no change, no cursor move
  EXPECT_EQ("header" + std::string(64, ' ') + before.substr(70), f.screen.row_text(3));
  EXPECT_EQ(9, f.screen.row());
  EXPECT_EQ(9, f.screen.col());
}

TEST(StatusTest, EachFileReplacesTheLastOnTheSameRow) {
  // Output redirected: nothing else is written between the files.
  StatusFixture f;
  f.z->flags.output_redirected = true;
  f.screen.con_set_cursor(12, 0);
  show_status(show_side(*f.z), "a/very/long/directory/name/first.c");
  clear_status(show_side(*f.z));
  show_status(show_side(*f.z), "b.c");
  EXPECT_EQ("Search b.c ... ", f.screen.row_trimmed(12) + " ");
  EXPECT_EQ(12, f.z->screen.status_row);
  for (int r = 0; r < 25; ++r)
    if (r != 12) {
      EXPECT_EQ("", f.screen.row_trimmed(r)) << r;
    }
}

// A screen with a clock the test sets, and a run whose standard output
// is a file, searching `name`.
class ClockedScreen : public ScreenModel {
 public:
  int64_t now = 0;
  int64_t con_now_ms() override { return now; }
};
struct ClockedRun {
  ClockedScreen screen;
  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  FILE* out = std::tmpfile();
  explicit ClockedRun(const char* name) {
    z->console = &screen;
    z->out.fd = fileno(out);
    z->file.current_file = name;
  }
  ~ClockedRun() { std::fclose(out); }
};

// After a file's first match its header and lines go to the terminal: the
// status line comes back once nothing new has shown for a while (or at
// once before a wait), and goes before the next output.
TEST(StatusTest, ComesBackInASilenceAfterAMatchAndGoesBeforeOutput) {
  ClockedRun run("pipe.c");
  ClockedScreen& screen = run.screen;
  run.z->out.is_terminal = true;
  const ShowSide s = show_side(*run.z);
  const std::string status = "Search pipe.c ...";
  screen.con_set_cursor(5, 0);
  want_status(s);
  ASSERT_TRUE(announce_file(s, "pipe.c"));
  ASSERT_TRUE(show_line(s, 1, reinterpret_cast<const unsigned char*>("foo1"), 4, false));
  struct Step {
    int64_t at;
    // "tick": a poll between lines; "wait": before a read blocks; "pause":
    // before a pause's prompt; "line": a line shown.
    const char* what;
    bool shown;
  } steps[] = {
      {10, "tick", false},   // the match was just shown
      {90, "tick", false},
      {101, "tick", true},   // 100 ms of nothing new
      {150, "tick", true},
      {160, "line", false},  // the line goes where the status line stood
      {200, "tick", false},
      {261, "tick", true},
      {270, "line", false},
      {271, "wait", true},   // a wait draws it at once
      {280, "line", false},
      {290, "pause", false},  // a pause: the page and its prompt are what waits
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(std::string(st.what) + " at " + std::to_string(st.at));
    screen.now = st.at;
    if (std::string(st.what) == "tick")
      status_tick(s);
    else if (std::string(st.what) == "wait")
      draw_status_before_read(s);
    else if (std::string(st.what) == "pause")
      draw_wanted_status(s);
    else
      ASSERT_TRUE(show_line(s, 2, reinterpret_cast<const unsigned char*>("foo2"), 4, false));
    EXPECT_EQ(st.shown, run.z->screen.status_shown);
    EXPECT_EQ(st.shown ? status : "", screen.row_trimmed(5));
    EXPECT_EQ(st.shown ? 18 : 0, screen.col());
  }
  // The file's end: a line drawn stays as the run's progress; none is drawn
  // for it after.
  end_status(s);
  screen.now = 500;
  status_tick(s);
  EXPECT_FALSE(run.z->screen.status_shown);
}

// Output redirected: the status line stays wanted through the matches, as
// it always did; nothing is blanked for output that goes elsewhere.
TEST(StatusTest, RedirectedOutputLeavesTheStatusLineStanding) {
  ClockedRun run("big.c");
  ClockedScreen& screen = run.screen;
  run.z->flags.output_redirected = true;
  const ShowSide s = show_side(*run.z);
  screen.con_set_cursor(2, 0);
  want_status(s);
  screen.now = 25;
  status_tick(s);
  ASSERT_TRUE(run.z->screen.status_shown);
  ASSERT_TRUE(announce_file(s, "big.c"));
  ASSERT_TRUE(show_line(s, 1, reinterpret_cast<const unsigned char*>("x"), 1, false));
  EXPECT_TRUE(run.z->screen.status_shown);
  EXPECT_EQ("Search big.c ...", screen.row_trimmed(2));
}

TEST(StatusTest, NothingUnderQuietOrWithoutATerminal) {
  for (bool quiet : {true, false}) {
    StatusFixture f;
    f.z->settings.quiet = quiet;
    f.screen.set_interactive(quiet);  // quiet on a terminal; no terminal otherwise
    f.screen.fill('#');
    f.screen.con_set_cursor(4, 4);
    show_status(show_side(*f.z), "main.c");
    EXPECT_FALSE(f.z->screen.status_shown);
    clear_status(show_side(*f.z));
    EXPECT_EQ(std::string(80, '#'), f.screen.row_text(4));
    EXPECT_EQ(4, f.screen.col());
  }
}

}  // namespace
