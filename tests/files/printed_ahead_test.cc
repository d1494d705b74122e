// What the workers print ahead is what the showing thread prints itself:
// for every format (colour, /f, tabs, bytes a terminal would act on, /nl,
// /nf, --vimgrep, dumps, /a, /m) and for files shown whole or in chunks, to
// a file and to a terminal, a run on threads writes the one-thread run's
// bytes, ends with its status, and on a terminal pauses at the same
// offsets of the output with the same keys answering.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/driver.h"
#include "console/console.h"
#include "console/output.h"
#include "console/signals.h"
#include "files/search_ahead.h"
#include "test_support.h"

namespace {

// A terminal that answers each pause prompt with the next key of a script
// (and gives no key anywhere else), noting the output's length at each.
class PauseScript : public Console {
 public:
  explicit PauseScript(int out_fd) : out_fd_(out_fd) {}
  bool interactive() const override { return true; }
  void con_get_cursor(int* row, int* col) override { *row = *col = 0; }
  void con_set_cursor(int, int) override {}
  void con_write_text(const char* text, size_t len) override {
    if (std::string(text, len) != "-- Pause --") return;
    pauses.push_back(lseek(out_fd_, 0, SEEK_CUR));
    armed_ = true;
  }
  void con_clear_cells(int, int, int) override {}
  int kbd_read() override {
    if (!armed_) return kKeyNone;
    armed_ = false;
    // Space goes on; Backspace skips the rest of a file, and ends the
    // pausing it was (so it comes late: the pauses of many files are
    // compared first).
    return pauses.size() % 60 == 0 ? kKeyBackspace : kKeySpace;
  }
  int con_columns() const override { return 80; }
  std::vector<off_t> pauses;

 private:
  int out_fd_;
  bool armed_ = false;
};

struct Shown {
  std::string out;
  int status = 0;
  std::vector<off_t> pauses;
  EngineReport report;
};

Shown run(const std::vector<std::string>& args, bool terminal, int threads,
          const EngineLimits& limits) {
  Shown r;
  const int fd = memfd_create("zelk-out", 0);
  PauseScript console(fd);
  NullConsole none;
  auto z = std::make_unique<Zelk>();
  z->console = terminal ? static_cast<Console*>(&console) : &none;
  z->out.fd = fd;
  z->out.is_terminal = terminal;
  reset_interrupt();
  r.status = run_zelk(*z, args, threads, limits, &r.report);
  out_flush(show_side(*z));
  r.out = read_from_start(fd);
  r.pauses = console.pauses;
  close(fd);
  return r;
}

// Where two outputs part, with a few bytes of each from there.
std::string first_difference(const std::string& want, const std::string& got) {
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  const size_t from = at > 40 ? at - 40 : 0;
  return "differ at byte " + std::to_string(at) + " of " + std::to_string(want.size()) + "/" +
         std::to_string(got.size()) + ":\n want: " + ::testing::PrintToString(want.substr(from, 120)) +
         "\n got:  " + ::testing::PrintToString(got.substr(from, 120));
}

class PrintedAheadTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& data) {
    std::ofstream(root_ + "/" + name, std::ios::binary) << data;
  }
  TempDir temp_{"printed"};
  std::string root_ = temp_.path();
};

// Lines that take every path of the printer: tabs before and inside
// matches, a line wider than the window, bytes a terminal acts on (ESC,
// DEL, a C1 control in UTF-8, a lone 0x9B), wide characters, CR, and
// several matches in one line.
std::string text_with(int seed) {
  const char* lines[] = {
      "\tint needle = 1;",
      "x\t\tneedle\tneedle\t;",
      "plain line without it",
      "needle \x1b[31mred\x1b[m and \x7f del",
      "\xc2\x9b" "31m needle \x9b c1",
      "\xe4\xb8\xad\xe6\x96\x87 needle \xe4\xb8\xad\xe6\x96\x87\t\xe6\x96\x87",
      "a line that is much wider than the window and holds the needle near its end, "
      "far past the eightieth column, and then some more text: needle",
      "needle\r",
      "/* needle in a comment */ needle",
      "",
  };
  std::string data;
  for (int i = 0; i < 40 + seed * 7; ++i) {
    data += lines[(i * 7 + seed) % std::size(lines)];
    data += '\n';
  }
  return data;
}

TEST_F(PrintedAheadTest, ThreadsPrintWhatTheShowingThreadPrints) {
  ASSERT_FALSE(root_.empty());
  for (int i = 0; i < 24; ++i)
    write("f" + std::to_string(i) + (i % 3 ? ".c" : ".txt"), text_with(i));
  // Binary files: their matches are dumped.
  std::string binary;
  for (int i = 0; i < 300; ++i) binary += std::string("\x01\x02needle\x7f\x80\x1b", 11) + char(i);
  write("b1.obj", binary);
  write("b2.obj", binary.substr(500) + binary);
  const std::string all = root_ + "/*";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--color=always"},
      {"/f"},
      {"/f", "--color=always"},
      {"/t3", "--color=always"},
      {"/nl"},
      {"/nl", "--color=always", "/f"},
      {"/nf"},
      {"/nf", "/nl"},
      {"--vimgrep"},
      {"--vimgrep", "--color=always"},
      {"/l3", "/a1"},
      {"/l2", "/a2", "--color=always"},
      {"/m"},
      {"/m", "/nf", "--color=always"},
      {"/g", "--color=always"},
      {"/b"},
      {"/pp"},
      {"/pp", "/f", "/l3", "--color=always"},
      {"/pp", "/a1", "/nl"},
      {"/p"},
      {"/ps", "/l2"},
  };
  EngineLimits tiny;
  tiny.ring_slots = 4;
  tiny.record_chunks = 12;
  tiny.share_min = 3;
  tiny.worker_line = 4096;
  // Every file of a few hundred bytes and more in chunks of a few hundred.
  EngineLimits chunked = tiny;
  chunked.split_from = 300;
  chunked.split_bytes = 256;
  chunked.split_ahead = 3;
  size_t replayed = 0, parts = 0;
  for (const auto& switches : cases) {
    for (bool terminal : {false, true}) {
      std::vector<std::string> args = {"needle|del", all};
      args.insert(args.end(), switches.begin(), switches.end());
      std::string what = terminal ? "terminal:" : "file:";
      for (const std::string& a : args) what += " " + a;
      const Shown want = run(args, terminal, 1, EngineLimits{});
      EXPECT_NE(std::string::npos, want.out.find("needle")) << what;
      // Pages and matches make pauses on a terminal.
      const bool pauses = terminal && !switches.empty() && switches[0].compare(0, 2, "/p") == 0;
      EXPECT_EQ(pauses, !want.pauses.empty()) << what;
      for (const EngineLimits& limits : {tiny, chunked}) {
        const Shown got = run(args, terminal, 5, limits);
        const std::string how = what + (&limits == &tiny ? " (files)" : " (chunks)");
        EXPECT_EQ(want.status, got.status) << how;
        EXPECT_TRUE(want.out == got.out) << how << "\n" << first_difference(want.out, got.out);
        EXPECT_EQ(want.pauses, got.pauses) << how;
        EXPECT_EQ(0u, got.report.chunks_left) << how;
        replayed += got.report.files_replayed;
        parts += got.report.parts_replayed;
      }
    }
  }
  // Records printed on the workers were shown, files whole and in chunks.
  // How many depends on how the threads are scheduled: a machine whose
  // CPUs are all busy may leave most files to the showing thread.
  EXPECT_GT(replayed, 0u);
  EXPECT_GT(parts, 0u);
}

}  // namespace
