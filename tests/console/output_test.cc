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

}  // namespace
