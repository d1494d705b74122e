#include "cli/help.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/output.h"
#include "console/signals.h"
#include "cli/zelk.h"
#include "test_support.h"

namespace {

const std::string kPrompt = "   -- Continue -- ";
const std::string kEraser = "\r" + std::string(22, ' ') + "\r";

// A console that hands out scripted keys (0 = none yet) and notes how much
// output had reached the file each time a key was read.
class ScriptedConsole : public Console {
 public:
  ScriptedConsole(bool interactive, std::vector<int> keys, int fd)
      : interactive_(interactive), keys_(std::move(keys)), fd_(fd) {}
  bool interactive() const override { return interactive_; }
  void con_get_cursor(int* row, int* col) override { *row = 0; *col = 0; }
  void con_set_cursor(int, int) override {}
  void con_write_text(const char*, size_t) override {}
  void con_clear_cells(int, int, int) override {}
  int kbd_read() override {
    struct stat st;
    fstat(fd_, &st);
    sizes_at_read.push_back(st.st_size);
    if (next_ >= keys_.size()) return kKeyEsc;  // never hang a test
    return keys_[next_++];
  }
  int con_columns() const override { return 80; }
  // Keys are still to come while the script lasts; a hung-up terminal is
  // one whose script has ended.
  bool kbd_wait() override { return next_ < keys_.size(); }
  size_t keys_taken() const { return next_; }
  std::vector<off_t> sizes_at_read;

 private:
  bool interactive_;
  std::vector<int> keys_;
  size_t next_ = 0;
  int fd_;
};

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zelk_help_XXXXXX";
    fd_ = mkstemp(tmpl);
    ASSERT_GE(fd_, 0);
    path_ = tmpl;
    reset_interrupt();
  }
  void TearDown() override {
    close(fd_);
    unlink(path_.c_str());
  }
  // Runs show_help with output to the temp file; returns what was written.
  std::string run(bool redirected, bool is_terminal, ScriptedConsole* console) {
    EXPECT_EQ(0, ftruncate(fd_, 0));
    lseek(fd_, 0, SEEK_SET);
    z_ = std::make_unique<Zelk>();
    z_->out.fd = fd_;
    z_->out.is_terminal = is_terminal;
    z_->flags.output_redirected = redirected;
    z_->flags.abort_requested = true;  // show_help starts by clearing it
    z_->console = console;
    show_help(*z_);
    out_flush(show_side(*z_));
    return read_from_start(fd_);
  }
  static std::string lines(int from, int to) {  // texts from..to, 1-based, each with "\n"
    std::string s;
    for (int i = from; i <= to; ++i) s += std::string(help_lines[i - 1]) + "\n";
    return s;
  }
  int fd_ = -1;
  std::string path_;
  std::unique_ptr<Zelk> z_;
};

TEST_F(HelpTest, TextsHaveTheirWidths) {
  EXPECT_EQ(std::string(7, '=') + " ZELK UTILITY Version 1.10" + std::string(10, ' '),
            std::string(help_lines[0]).substr(0, 43));
  EXPECT_EQ(" " + std::string(7, '='), std::string(help_lines[0]).substr(63));
  EXPECT_EQ("by ", std::string(help_lines[0]).substr(43, 3));
  for (int n : {1, 5, 6, 7, 8, 10, 12, 13, 15, 23}) {
    EXPECT_EQ(71u, strlen(help_lines[n - 1])) << "text " << n;
  }
  for (int i = 0; i < kHelpLineCount; ++i) {
    EXPECT_LE(strlen(help_lines[i]), 71u) << "text " << i + 1;
    EXPECT_EQ(nullptr, strchr(help_lines[i], '\n'));
  }
  EXPECT_STREQ("", help_lines[1]);
  EXPECT_STREQ("", help_lines[21]);
  EXPECT_STREQ("zelk 'main\\b(argc,\\b' '*.c'                             # same as above", help_lines[6]);
  EXPECT_STREQ("zelk \"for|while\" '*.c'                           # search for and while", help_lines[9]);
  EXPECT_STREQ("  +file    assign parameters in file", help_lines[58]);
  EXPECT_STREQ("  --help --version --vimgrep --color=WHEN --status=grep  (man zelk)", help_lines[59]);
}

TEST_F(HelpTest, RedirectedWritesAllTextsWithoutPrompt) {
  ScriptedConsole console(true, {}, fd_);
  EXPECT_EQ(lines(1, 60), run(/*redirected=*/true, false, &console));
  EXPECT_EQ(0u, console.keys_taken());
  EXPECT_FALSE(z_->flags.abort_requested);
}

TEST_F(HelpTest, NoTerminalOfItsOwnNeverWaits) {
  // Standard output is the terminal, but the run has no interactive console.
  ScriptedConsole console(false, {}, fd_);
  EXPECT_EQ(lines(1, 60), run(false, true, &console));
  EXPECT_EQ(0u, console.keys_taken());
}

TEST_F(HelpTest, PagedOnTheConsole) {
  ScriptedConsole console(true, {0, 0, 'x', 0x4800}, fd_);  // waits, a key, a cursor key
  std::string want = lines(1, 24) + kPrompt + kEraser + lines(25, 48) + kPrompt + kEraser +
                     lines(49, 59) + help_lines[59] + "\n";
  EXPECT_EQ(want, run(false, true, &console));
  EXPECT_EQ(4u, console.keys_taken());
  EXPECT_FALSE(z_->flags.abort_requested);
  // The prompt had reached the file before the first key was read.
  ASSERT_FALSE(console.sizes_at_read.empty());
  EXPECT_EQ(static_cast<off_t>(lines(1, 24).size() + kPrompt.size()), console.sizes_at_read[0]);
}

TEST_F(HelpTest, StopKeysEndTheListing) {
  for (int key : {kKeyEsc, kKeyCtrlC}) {
    ScriptedConsole console(true, {key}, fd_);
    EXPECT_EQ(lines(1, 24) + kPrompt + kEraser + "\n", run(false, true, &console)) << key;
    EXPECT_TRUE(z_->flags.abort_requested) << key;
  }
}

TEST_F(HelpTest, HungUpTerminalEndsTheWait) {
  ScriptedConsole console(true, {0}, fd_);  // no key now, and none can come
  EXPECT_EQ(lines(1, 24) + kPrompt + kEraser + "\n", run(false, true, &console));
  EXPECT_EQ(1u, console.keys_taken());
}

TEST_F(HelpTest, InterruptEndsTheWait) {
  install_signal_handlers();
  raise(SIGINT);  // the handler only records it
  ScriptedConsole console(true, {0}, fd_);
  std::string out = run(false, true, &console);
  reset_interrupt();
  EXPECT_EQ(lines(1, 24) + kPrompt + kEraser + "\n", out);
  EXPECT_TRUE(z_->flags.abort_requested);
}

}  // namespace
