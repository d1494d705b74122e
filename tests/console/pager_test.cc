/*
 * Checks when output pauses, what the prompt leaves on the screen and how keys change the run,
 * using a screen model that plays back scripted keys. Each test builds a fixture, sets switches or
 * counters, pushes keys and makes the calls under test, then reads the flags, the screen and the
 * number of keys left. That number is the main evidence of a pause, because a pause consumes a key
 * that would otherwise remain. The interrupt state outlives a fixture, so it is reset at both
 * ends, and a test must raise its signal after building the fixture.
 */
#include "console/pager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "console/output.h"
#include "console/screen_model.h"
#include "console/signals.h"
#include "cli/zelk.h"
#include "test_support.h"

namespace {

// Eleven characters, so at column 65 it covers columns 65 to 75; the length is repeated in
// paused() and must change with it.
const std::string kPrompt = "-- Pause --";

struct PagerFixture {
  ScreenModel screen;
  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  FILE* out = std::tmpfile();
  PagerFixture() {
    z->console = &screen;
    z->out.fd = fileno(out);
    // A temporary file is no terminal, so the flag is set by hand to get terminal behaviour.
    z->out.is_terminal = true;
    // An interrupt left pending by an earlier test would end this test's first wait at once.
    reset_interrupt();
  }
  ~PagerFixture() {
    std::fclose(out);
    reset_interrupt();
  }
  // Sees only what has been flushed to the descriptor, not text still in the output buffer.
  std::string written() { return read_from_start(z->out.fd); }
  // The prompt was seen on the screen while a key was awaited.
  bool paused() const { return screen.row_at_last_key().substr(65, 11) == kPrompt; }
};

TEST(PagerTest, PauseShowsThePromptAtColumn65AndPutsEverythingBack) {
  PagerFixture f;
  // A filled screen makes each changed cell visible: 65 marks, 11 prompt characters and 4 marks
  // make up the 80 columns during the wait.
  f.screen.fill('#');
  f.screen.con_set_cursor(9, 12);
  f.screen.push_key('x');
  pause_screen(show_side(*f.z));
  EXPECT_EQ(std::string(65, '#') + kPrompt + "####", f.screen.row_at_last_key());
  // Afterwards columns 65-78 are blank, column 79 kept, the cursor back.
  EXPECT_EQ(std::string(65, '#') + std::string(14, ' ') + "#", f.screen.row_text(9));
  EXPECT_EQ(9, f.screen.row());
  EXPECT_EQ(12, f.screen.col());
  EXPECT_EQ(std::string(80, '#'), f.screen.row_text(8));
  EXPECT_EQ(0u, f.screen.keys_left());
}

// Esc and Ctrl-C abort the run, Backspace skips the rest of the file, and the other keys tried
// here, including cursor and function keys, simply continue.
TEST(PagerTest, TheKeyThatEndsAPauseDecidesWhatFollows) {
  struct {
    int key;
    int abort, skip;
  } cases[] = {
      {kKeyEsc, 1, 0}, {kKeyCtrlC, 1, 0}, {kKeyBackspace, 0, 1}, {kKeySpace, 0, 0},
      {'q', 0, 0},     {0x4800, 0, 0},    {0x3B00, 0, 0},  // cursor up, F1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    PagerFixture f;
    f.screen.push_key(kKeyNone);  // no key yet: the wait goes on
    f.screen.push_key(c.key);
    pause_screen(show_side(*f.z));
    EXPECT_TRUE(f.paused());
    EXPECT_EQ(0u, f.screen.keys_left());
    EXPECT_EQ(c.abort, f.z->flags.abort_requested);
    EXPECT_EQ(c.skip, f.z->file.skip_rest_of_file);
  }
}

TEST(PagerTest, NoPauseWhenRedirectedOrWithoutATerminal) {
  // Each pass leaves one reason not to pause: first redirected output with an interactive console,
  // then the reverse.
  for (bool redirected : {true, false}) {
    PagerFixture f;
    f.z->flags.output_redirected = redirected;
    f.screen.set_interactive(redirected);
    f.screen.con_set_cursor(2, 0);
    // Esc would set the abort flag if it were read, so a wrongly taken key shows up twice.
    f.screen.push_key(kKeyEsc);
    pause_screen(show_side(*f.z));
    EXPECT_EQ(1u, f.screen.keys_left());  // no key read, no wait
    EXPECT_EQ("", f.screen.row_trimmed(2));
    EXPECT_FALSE(f.z->flags.abort_requested);
  }
}

TEST(PagerTest, AnInterruptEndsTheWaitAsCtrlC) {
  PagerFixture f;
  install_signal_handlers();
  // raise() returns only after the handler has run, so the interrupt is already pending when the
  // pause begins.
  std::raise(SIGINT);
  ASSERT_TRUE(interrupt_pending());
  pause_screen(show_side(*f.z));  // no key scripted: only the interrupt can end it
  EXPECT_TRUE(f.z->flags.abort_requested);
  EXPECT_EQ(0, f.screen.dry_waits());
  EXPECT_EQ("", f.screen.row_trimmed(0));  // prompt removed
}

TEST(PagerTest, TerminalOutputIsFlushedBeforeThePrompt) {
  PagerFixture f;
  out_text(show_side(*f.z), "     7: buffered line\n");
  f.screen.push_key('x');
  pause_screen(show_side(*f.z));
  // The test never flushes by itself, so the text can be in the file only because pause_screen
  // wrote it out.
  EXPECT_EQ("     7: buffered line\n", f.written());
  EXPECT_TRUE(f.z->out.buf.empty());
}

struct CheckCase {
  const char* what;
  // The switch values before the call; the fields ending in _after hold what they must be when it
  // returns.
  int pages, first, each;
  int screen_lines, lines_to_show, skip_before;
  int key;
  bool pause;
  int pages_after, first_after, each_after;
  // A pause restarts the count at 0; without one the count stays as it was.
  int screen_lines_after;
};

// A page pause is due from 24 lines on, and /p pauses only at the match's last line. Any pause
// uses up pause_first, while pause_each stays set. Backspace clears pause_each if it is set and
// pause_pages otherwise, so with both set the page pause survives.
TEST(PagerTest, CheckPauseDecidesAndUpdatesTheSwitches) {
  const CheckCase cases[] = {
      {"page not yet full", 1, 0, 0, 23, 0, 0, 'x', false, 1, 0, 0, 23},
      {"page full", 1, 0, 0, 24, 0, 0, 'x', true, 1, 0, 0, 0},
      {"long line took it past 23", 1, 0, 0, 26, 0, 0, 'x', true, 1, 0, 0, 0},
      {"/p at the match's last line", 0, 1, 0, 3, 1, 0, 'x', true, 0, 0, 0, 0},
      {"/p before the last line", 0, 1, 0, 3, 2, 0, 'x', false, 0, 1, 0, 3},
      {"/p with no display group", 0, 1, 0, 3, 0, 0, 'x', false, 0, 1, 0, 3},
      {"/ps keeps pausing", 0, 1, 1, 3, 1, 0, 'x', true, 0, 0, 1, 0},
      {"/ps Backspace ends /ps only", 1, 1, 1, 3, 1, 0, kKeyBackspace, true, 1, 0, 0, 0},
      {"/pp Backspace ends /pp", 1, 0, 0, 24, 0, 0, kKeyBackspace, true, 0, 0, 0, 0},
      {"/pp page pause clears /p", 1, 1, 0, 30, 3, 0, 'x', true, 1, 0, 0, 0},
      {"Backspace polled before the line counts too", 1, 0, 0, 24, 0, 1, 'x', true, 0, 0, 0, 0},
      {"Backspace polled earlier, under /ps", 1, 1, 1, 0, 1, 1, 'x', true, 1, 0, 0, 0},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    PagerFixture f;
    ScreenState& s = f.z->screen;
    s.pause_pages = c.pages;
    s.pause_first = c.first;
    s.pause_each = c.each;
    f.z->screen.screen_lines = c.screen_lines;
    // Stands for a Backspace taken by an earlier poll: the pause still happens and ends with 'x',
    // yet the switch is cleared as if Backspace had ended it.
    f.z->file.skip_rest_of_file = c.skip_before;
    f.screen.push_key(c.key);
    // Only 1 means the match's last line; 0, 2 and 3 all pass false.
    check_pause(show_side(*f.z), c.lines_to_show == 1);
    // One key was pushed, so none left means the pause consumed it.
    EXPECT_EQ(c.pause, f.screen.keys_left() == 0);
    EXPECT_EQ(c.pages_after, s.pause_pages);
    EXPECT_EQ(c.first_after, s.pause_first);
    EXPECT_EQ(c.each_after, s.pause_each);
    EXPECT_EQ(c.screen_lines_after, f.z->screen.screen_lines);
  }
}

TEST(PagerTest, PollKeysTakesOneKeyAndActsOnIt) {
  struct {
    int key;
    int abort, skip;
    bool pauses;
  } cases[] = {
      {kKeyNone, 0, 0, false},     {kKeyEsc, 1, 0, false}, {kKeyCtrlC, 1, 0, false},
      {kKeyBackspace, 0, 1, false}, {kKeySpace, 0, 0, true}, {'a', 0, 0, false},
      {0x4800, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    PagerFixture f;
    f.z->screen.pause_pages = true;
    f.z->screen.screen_lines = 5;
    f.screen.push_key(c.key);
    f.screen.push_key('n');  // answers a pause, else stays for the next poll
    poll_keys(show_side(*f.z));
    EXPECT_EQ(c.abort, f.z->flags.abort_requested);
    EXPECT_EQ(c.skip, f.z->file.skip_rest_of_file);
    // Space takes itself and then 'n' as the answer to its pause; every other case leaves 'n'
    // unread.
    EXPECT_EQ(c.pauses ? 0u : 1u, f.screen.keys_left());
    if (c.pauses) {
      EXPECT_TRUE(f.paused());
    }
    // A Space pause neither restarts the page count nor changes switches.
    EXPECT_EQ(5, f.z->screen.screen_lines);
    EXPECT_TRUE(f.z->screen.pause_pages);
  }
}

// Each poll takes one key. The redirected Space must not swallow the Backspace behind it as an
// answer, so two keys remain after the first poll.
TEST(PagerTest, SpaceDoesNothingWhenRedirectedButEscAndBackspaceAct) {
  PagerFixture f;
  f.z->flags.output_redirected = true;
  f.screen.push_key(kKeySpace);
  f.screen.push_key(kKeyBackspace);
  f.screen.push_key(kKeyEsc);
  poll_keys(show_side(*f.z));
  EXPECT_EQ(2u, f.screen.keys_left());  // no wait: the next key is untouched
  poll_keys(show_side(*f.z));
  EXPECT_EQ(1, f.z->file.skip_rest_of_file);
  EXPECT_FALSE(f.z->flags.abort_requested);
  poll_keys(show_side(*f.z));
  EXPECT_TRUE(f.z->flags.abort_requested);
}

// Space and Backspace are taken and dropped here, with neither the pause nor the skip that
// poll_keys gives them.
TEST(PagerTest, PollAbortActsOnlyOnEscAndCtrlC) {
  struct {
    int key;
    int abort;
  } cases[] = {{kKeyEsc, 1}, {kKeyCtrlC, 1}, {kKeySpace, 0}, {kKeyBackspace, 0}, {'z', 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    PagerFixture f;
    f.screen.push_key(c.key);
    f.screen.push_key('n');
    poll_abort(show_side(*f.z));
    EXPECT_EQ(c.abort, f.z->flags.abort_requested);
    EXPECT_EQ(0, f.z->file.skip_rest_of_file);
    EXPECT_EQ(1u, f.screen.keys_left());  // one key taken, never a pause
  }
}

TEST(PagerTest, AnInterruptStopsThePolls) {
  PagerFixture f;
  install_signal_handlers();
  std::raise(SIGINT);
  poll_keys(show_side(*f.z));
  EXPECT_TRUE(f.z->flags.abort_requested);
  // Cleared so that poll_abort has to set it again; the signal was raised once, so the interrupt
  // must still be pending after poll_keys.
  f.z->flags.abort_requested = false;
  poll_abort(show_side(*f.z));
  EXPECT_TRUE(f.z->flags.abort_requested);
}

}  // namespace
