// The help screen's prompt as the user sees it: standard output and the
// console share one screen, so the help's output is replayed onto the
// screen model that also hands out the keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/help.h"
#include "console/screen_model.h"
#include "console/signals.h"
#include "cli/zelk.h"
#include "test_support.h"

namespace {

struct HelpRun {
  ScreenModel keys;    // hands out the keys
  ScreenModel screen;  // what the terminal shows afterwards
  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  std::string output;

  void run() {
    FILE* out = std::tmpfile();
    z->console = &keys;
    z->out.fd = fileno(out);
    z->out.is_terminal = true;
    show_help(*z);
    output += read_from_start(z->out.fd);
    std::fclose(out);
    screen.con_write_text(output.data(), output.size());
  }
};

TEST(HelpScreenTest, EachPromptIsOverwrittenByTheTextAfterIt) {
  HelpRun h;
  h.keys.push_key(kKeySpace);
  h.keys.push_key(0x4800);  // a cursor key continues too
  h.run();
  EXPECT_EQ(0u, h.keys.keys_left());
  EXPECT_FALSE(h.z->flags.abort_requested);
  // 61 rows written: texts 37 to 60 stay on the 25-row screen, text 49 on
  // the row where the second prompt stood, and an empty last row.
  for (int r = 0; r < 24; ++r) EXPECT_EQ(help_lines[36 + r], h.screen.row_trimmed(r)) << r;
  EXPECT_EQ("", h.screen.row_trimmed(24));
  EXPECT_EQ(24, h.screen.row());
  EXPECT_EQ(0, h.screen.col());
}

TEST(HelpScreenTest, EscAtThePromptEndsWithOneLineEnd) {
  for (int key : {kKeyEsc, kKeyCtrlC}) {
    SCOPED_TRACE(key);
    HelpRun h;
    h.keys.push_key(key);
    h.keys.push_key('x');
    h.run();
    EXPECT_EQ(1u, h.keys.keys_left());
    EXPECT_TRUE(h.z->flags.abort_requested);
    const std::string ending = "   -- Continue -- \r" + std::string(22, ' ') + "\r\n";
    ASSERT_GT(h.output.size(), ending.size());
    EXPECT_EQ(ending, h.output.substr(h.output.size() - ending.size()));
    EXPECT_EQ(std::string(help_lines[23]) + "\n" + ending,
              h.output.substr(h.output.size() - ending.size() - std::string(help_lines[23]).size() - 1));
    for (int r = 0; r < 23; ++r) EXPECT_EQ(help_lines[1 + r], h.screen.row_trimmed(r)) << r;
    EXPECT_EQ("", h.screen.row_trimmed(23));  // the prompt, blanked
    EXPECT_EQ("", h.screen.row_trimmed(24));
  }
}

TEST(HelpScreenTest, AnInterruptAtThePromptEndsTheListing) {
  reset_interrupt();
  install_signal_handlers();
  std::raise(SIGINT);
  HelpRun h;
  h.run();  // no key scripted: only the interrupt can end the wait
  reset_interrupt();
  EXPECT_TRUE(h.z->flags.abort_requested);
  EXPECT_EQ("", h.screen.row_trimmed(23));
}

TEST(HelpScreenTest, NoPromptWithoutATerminalOfItsOwn) {
  HelpRun h;
  h.keys.set_interactive(false);
  h.keys.push_key(kKeyEsc);
  h.run();
  EXPECT_EQ(1u, h.keys.keys_left());  // the keyboard was never read
  EXPECT_EQ(std::string::npos, h.output.find("Continue"));
  EXPECT_FALSE(h.z->flags.abort_requested);
  EXPECT_EQ(help_lines[59], h.screen.row_trimmed(23));
}

}  // namespace
