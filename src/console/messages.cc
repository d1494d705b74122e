// Messages on standard error, each built whole and written with one write.
#include "console/messages.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "console/output.h"

namespace {

std::atomic<int> g_messages{0};

void write_all_stderr(const std::string& text) {
  g_messages.fetch_add(1, std::memory_order_relaxed);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(2, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to say it
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void message_file(const std::string& name, const char* reason) {
  std::string line = "zelk: ";
  size_t at = line.size();
  line += name;
  if (isatty(2)) {
    auto* p = reinterpret_cast<unsigned char*>(&line[at]);
    make_terminal_safe(p, name.size(), p);
  }
  line += ": ";
  line += reason;
  line += '\n';
  write_all_stderr(line);
}

void message_file_errno(const std::string& name, int err) {
  message_file(name, strerror(err));
}

void message_text(const char* text) {
  std::string line = "zelk: ";
  line += text;
  line += '\n';
  write_all_stderr(line);
}

int messages_written() { return g_messages.load(std::memory_order_relaxed); }
