// The file loop on a small directory: how a stop ends the loop.
#include "files/file_loop.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/output.h"
#include "console/signals.h"
#include "test_support.h"

namespace {

class FileLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    fd_ = memfd_create("zelk-out", 0);
    ASSERT_GE(fd_, 0);
    z_->console = &console_;
    z_->out.fd = fd_;
    z_->flags.output_redirected = true;
    z_->pattern.pattern_count = 1;
    z_->pattern.pattern_len[0] = 1;
    z_->pattern.pattern_text[0][0] = 'x';
    build_search_config(z_->settings, z_->pattern, config_.get());
    reset_interrupt();
  }
  void TearDown() override {
    reset_interrupt();
    close(fd_);
  }
  std::string output() {
    out_flush(show_side(*z_));
    std::string all(4096, '\0');
    ssize_t n = pread(fd_, all.data(), all.size(), 0);
    all.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return all;
  }

  TempDir temp_{"loop"};
  std::string root_ = temp_.path();
  int fd_ = -1;
  NullConsole console_;
  std::unique_ptr<Zelk> z_ = std::make_unique<Zelk>();
  std::unique_ptr<SearchConfig> config_ = std::make_unique<SearchConfig>();
};

// An open that fails because Ctrl-C gave it up (a FIFO without a writer)
// stops the run at that file, with the ending that names it. A socket
// stands in: it exists, is no directory, and never opens.
TEST_F(FileLoopTest, StopDuringAFailedOpenEndsAtThatFile) {
  const std::string sock = root_ + "/s.c";
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  std::ofstream(root_ + "/t.c") << "x\n";

  // Without a stop the socket is skipped silently.
  search_spec(*z_, *config_, sock);
  EXPECT_EQ("", output());
  EXPECT_EQ(1, z_->totals.files_searched);

  install_signal_handlers();
  raise(SIGINT);  // the handler only records it
  search_spec(*z_, *config_, sock);
  EXPECT_TRUE(z_->flags.abort_requested);
  search_spec(*z_, *config_, root_ + "/t.c");  // nothing after the stop
  EXPECT_EQ("\nTerminated when zelking \"" + sock + "\"\n", output());
  EXPECT_EQ(0, z_->totals.total_matches);
  close(s);
}

}  // namespace
