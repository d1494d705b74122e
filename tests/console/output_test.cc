#include "console/output.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "console/console.h"
#include "console/terminal_safe.h"
#include "cli/zelk.h"
#include "search/reader.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

std::string safe(const std::string& in) {
  std::string out(in.size(), '?');
  make_terminal_safe(reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                     reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

TEST(TerminalSafeTest, BytesATerminalWouldActOnAreDots) {
  struct {
    std::string in, shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"tab\tstays", "tab\tstays"},
      {"\x1b[2J", ".[2J"},
      {"a\rb\bc\x07"s + '\0', "a.b.c.."},
      {"del\x7f", "del."},
      // U+0080-U+009F in UTF-8: both bytes.
      {"\xc2\x9b" "31m", "..31m"},
      {"\xc2\x80\xc2\x9f", "...."},
      // Other UTF-8 stays whole, also where its bytes lie in 0x80-0x9F.
      {"\xc2\xa0 \xc3\xa9", "\xc2\xa0 \xc3\xa9"},
      {"\xe2\x80\x94", "\xe2\x80\x94"},           // U+2014
      {"\xe2\x82\xac", "\xe2\x82\xac"},           // U+20AC
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},   // U+1F600
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},           // U+D7FF
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},   // U+10FFFF
      // A byte 0x80-0x9F of no sequence is a control to an 8-bit terminal.
      {"a\x9b" "31mb", "a.31mb"},
      {"\x80\x9f\xa0\xff", "..\xa0\xff"},
      {"\xc3\x9b", "\xc3\x9b"},  // U+00DB: a valid pair
      {"\xc3", "\xc3"},          // a lead byte cut off
      {"\xe2\x9b", "\xe2."},     // a sequence cut off: its 0x9B stands alone
      {"\xe2\x9b" "x", "\xe2.x"},
      // Malformed sequences: overlong, surrogate, beyond U+10FFFF, a lead
      // byte that never starts one.
      {"\xc0\x9b", "\xc0."},
      {"\xc1\x81", "\xc1."},
      {"\xe0\x82\x9b", "\xe0.."},
      {"\xed\xa0\x80", "\xed\xa0."},
      {"\xf0\x8f\xbf\xbf", "\xf0.\xbf\xbf"},
      {"\xf4\x90\x80\x80", "\xf4..."},
      {"\xf5\x80", "\xf5."},
      {"\xc2\xc2\x9b", "\xc2.."},  // the second lead byte begins the C1 pair
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, safe(c.in)) << c.in;
}

TEST(TerminalSafeTest, WorksInPlace) {
  std::string s = "x\xc2\x9b\x9b\xe2\x82\xac\x1b";
  auto* p = reinterpret_cast<unsigned char*>(s.data());
  make_terminal_safe(p, s.size(), p);
  EXPECT_EQ("x...\xe2\x82\xac.", s);
}

// Standard output as the writer sees it, on a descriptor the test chooses.
struct Out {
  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  NullConsole console;
  explicit Out(int fd) {
    z->console = &console;
    z->out.fd = fd;
  }
};

TEST(WriteErrorTest, AFullDeviceStopsTheRunWithAMessage) {
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Out o(fd);
  out_text(show_side(*o.z), "a line\n");
  testing::internal::CaptureStderr();
  out_flush(show_side(*o.z));
  out_text(show_side(*o.z), "more\n");  // dropped: nothing more is written
  out_flush(show_side(*o.z));
  EXPECT_EQ("zelk: write error: No space left on device\n",
            testing::internal::GetCapturedStderr());
  EXPECT_TRUE(o.z->out.failed);
  EXPECT_EQ(ENOSPC, o.z->out.error);
  EXPECT_TRUE(o.z->flags.abort_requested);
  EXPECT_TRUE(o.z->out.buf.empty());
  close(fd);
}

TEST(WriteErrorTest, AClosedPipeStopsTheRunSilently) {
  struct sigaction ignore = {}, old;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  close(fds[0]);
  Out o(fds[1]);
  out_text(show_side(*o.z), "a line\n");
  testing::internal::CaptureStderr();
  out_flush(show_side(*o.z));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(o.z->out.failed);
  EXPECT_EQ(EPIPE, o.z->out.error);
  EXPECT_TRUE(o.z->flags.abort_requested);
  close(fds[1]);
  sigaction(SIGPIPE, &old, nullptr);
}

// A mapped file cut after its line was found and before it is copied out:
// what is shown holds the line's bytes up to the cut, never the zeros past
// it, and a line wholly past the cut is not shown.
TEST(ShowLineTest, ALineTheFileWasCutInIsShownUpToTheCut) {
  GuardedFaults faults;
  TempDir dir("cut");
  const std::string head(100000, 'h');  // the line starts inside the mapping's 25th page
  struct Case {
    const char* label;
    size_t len;   // of the line
    size_t cut;   // bytes of it left in the file
    bool vimgrep;
  };
  const Case cases[] = {
      {"short line, cut inside it", 300, 120, false},
      {"short line, cut at its start", 300, 0, false},
      {"long line in pieces, cut in its third piece", 300000, 150000, false},
      {"long line in pieces, cut in its first piece", 300000, 1000, false},
      {"long line in pieces, cut at its start", 300000, 0, false},
      {"vimgrep line, cut inside it", 300, 120, true},
      {"long vimgrep line, cut in a piece", 300000, 150000, true},
  };
  for (const Case& c : cases) {
    std::string line(c.len, 'x');
    for (size_t i = 0; i < c.len; i += 1000) line[i] = 'y';
    const std::string path = dir.path() + "/f.txt";
    {
      FILE* f = fopen(path.c_str(), "wb");
      fputs((head + "\n" + line + "\n" + std::string(8 << 20, 't')).c_str(), f);
      fclose(f);
    }
    ReaderState r;
    r.map_from = 1;
    ASSERT_GE(open_input(r, path), 0);
    ASSERT_NE(nullptr, r.map_data) << c.label;
    const unsigned char* text = r.map_data + head.size() + 1;
    ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(head.size() + 1 + c.cut)));
    CapturedRun run;
    run.z->settings.vimgrep = c.vimgrep;
    run.z->file.current_file = "f.txt";
    LineFrom from{&r};
    LineOut out;
    out.number = 2;
    out.text = text;
    out.len = c.len;
    out.from = &from;
    const bool shown = show_line(show_side(*run.z), out);
    const std::string lead = c.vimgrep ? "f.txt-2-" : "     2: ";
    EXPECT_EQ(c.cut != 0, shown) << c.label;
    EXPECT_EQ(c.cut ? lead + line.substr(0, c.cut) + "\n" : "", run.output()) << c.label;
    EXPECT_TRUE(from.cut) << c.label;
    close_input(r);
  }
}

}  // namespace
