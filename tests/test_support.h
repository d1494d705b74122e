// What the tests share: a fresh directory for fixtures, and a fresh run
// with its standard output captured, from arguments to searches of single
// files.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/driver.h"
#include "cli/switches.h"
#include "cli/zelk.h"
#include "console/console.h"
#include "console/output.h"
#include "console/pager.h"
#include "files/file_loop.h"
#include "files/find.h"
#include "files/walk.h"
#include "search/file_search.h"
#include "search/map_guard.h"
#include "search/search_config.h"

// Everything written to `fd` (a temporary file), read back from its start.
inline std::string read_from_start(int fd) {
  std::string all;
  char chunk[65536];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
  return all;
}

// A pattern of the given alternatives, as the pattern compiler stores them
// (no escapes, no limits checked).
inline PatternSet pattern_of(const std::vector<std::string>& alternatives) {
  PatternSet p;
  for (const std::string& a : alternatives) {
    std::memcpy(p.pattern_text[p.pattern_count], a.data(), a.size());
    p.pattern_len[p.pattern_count] = static_cast<int>(a.size());
    p.pattern_count += 1;
  }
  return p;
}

// A fresh directory under /tmp for one test's fixtures, removed with
// everything in it when the test ends.
// The SIGBUS handler zelk installs for its guarded mappings, for the time
// of a test: a file cut short while it is mapped reads zeros past the cut.
class GuardedFaults {
 public:
  GuardedFaults() {
    struct sigaction sa = {};
    sa.sa_sigaction = [](int, siginfo_t* info, void*) {
      if (!guarded_fault(info->si_addr)) signal(SIGBUS, SIG_DFL);  // dies when made again
    };
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGBUS, &sa, &previous_);
  }
  ~GuardedFaults() { sigaction(SIGBUS, &previous_, nullptr); }
  GuardedFaults(const GuardedFaults&) = delete;
  GuardedFaults& operator=(const GuardedFaults&) = delete;

 private:
  struct sigaction previous_ = {};
};

class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    std::string tmpl = "/tmp/zelk_" + tag + "_XXXXXX";
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A fresh run whose standard output goes to a memory file: the arguments
// taken as the driver takes them, the frozen config built from them, and a
// file search wired to the sink that shows at once.
class CapturedRun {
 public:
  explicit CapturedRun(const std::vector<std::string>& args = {}) {
    fd_ = memfd_create("zelk-out", 0);
    z->console = &console_;
    z->out.fd = fd_;
    z->flags.output_redirected = true;
    for (const std::string& a : args) take_argument(*z, a);
    finish();
  }
  ~CapturedRun() { close(fd_); }
  CapturedRun(const CapturedRun&) = delete;
  CapturedRun& operator=(const CapturedRun&) = delete;

  // After settings or the pattern were changed by hand: derives and
  // freezes them again.
  void finish() {
    finish_settings(*z);
    build_search_config(z->settings, z->pattern, config.get());
    fs.config = config.get();
    fs.sink = &sink;
    fs.replay = &sink;
  }

  // Prepares the search (and the shown file) for `path`, as the file loop
  // does before it opens a file.
  void start(const std::string& path) {
    z->file.current_file = path;
    z->file.match_count = 0;
    z->file.skip_rest_of_file = false;
    const FilePlan plan = plan_file(z->settings, path);
    z->file.tab_size = plan.tab_size;
    start_file(fs, plan);
  }

  // Everything written so far.
  std::string output() {
    out_flush(show_side(*z));
    std::string all;
    char chunk[65536];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd_, chunk, sizeof chunk, at)) > 0; at += n) all.append(chunk, n);
    return all;
  }

  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  std::unique_ptr<SearchConfig> config = std::make_unique<SearchConfig>();
  ShowSink sink{show_side(*z)};
  FileSearch fs;

 private:
  NullConsole console_;
  int fd_ = -1;
};

// An enumeration as the tests drive it on the showing thread: a run's
// records (its console's keys, its abort flag), the enumerator's state and
// the entries wanted.
struct TestWalk : Zelk {
  FindState find;
  int search_attributes = 0;
  const ShowSide side = show_side(*this);
  const SideKeys keys{side, false};
  TestWalk() = default;
  TestWalk(const TestWalk&) = delete;
  TestWalk& operator=(const TestWalk&) = delete;
};
inline FindWalk find_walk(TestWalk& t) {
  FindWalk w;
  w.search_attributes = t.search_attributes;
  w.abort_requested = &t.flags.abort_requested;
  if (t.console) w.keys = &t.keys;
  return w;
}

// One file pattern searched and shown on this thread, as a run on one
// thread walks and shows it.
inline void search_spec(Zelk& z, const SearchConfig& config, const std::string& spec) {
  const ShowSide side = show_side(z);
  ShowVisitor v(side, config);
  RunWalk w;
  w.how.abort_requested = &z.flags.abort_requested;
  const SideKeys keys(side, false);
  if (z.console) w.how.keys = &keys;
  enumerate_spec(w, spec, v);
}
