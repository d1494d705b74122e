// Messages on standard error, each built whole and written with one write.
#include "console/messages.h"

#include <string.h>

#include <atomic>

#include "console/columns.h"
#include "console/output_kind.h"
#include "console/terminal_safe.h"
#include "console/write_all.h"

namespace {

std::atomic<int> g_messages{0};

void write_message(const std::string& line) {
  // Counted before the write, so a message that could not be written still counts. Relaxed order
  // is enough, as the number guards no other data.
  g_messages.fetch_add(1, std::memory_order_relaxed);
  write_all(2, line.data(), line.size());  // a failure leaves nowhere to say it
}

}  // namespace

void message_file(const std::string& name, const char* reason) {
  std::string line = "zelk: ";
  // An offset rather than a pointer, because appending the name may move the string's storage.
  size_t at = line.size();
  line += name;
  if (fd_is_terminal(2)) {
    auto* p = reinterpret_cast<unsigned char*>(&line[at]);
    // Rewrites the copy in place, byte for byte; the caller's name stays as it was.
    make_terminal_safe(p, name.size(), p);
  }
  line += ": ";
  line += reason;
  line += '\n';
  write_message(line);
}

void message_file_errno(const std::string& name, int err) {
  message_file(name, strerror(err));
}

void message_text(const char* text) {
  std::string line = "zelk: ";
  line += text;
  line += '\n';
  write_message(line);
}

int64_t message_file_rows(const std::string& name, const char* reason, int width) {
  // "zelk: NAME: REASON"
  ScreenPlace at;
  // The 6 columns are "zelk: " and the 2 further down are ": ". At width 80, a name of 70 columns
  // and a reason of 10 make 88, so two rows.
  lay_out_narrow(6, width, &at);
  lay_out(reinterpret_cast<const unsigned char*>(name.data()), name.size(), width, true, &at);
  lay_out_narrow(2, width, &at);
  lay_out(reinterpret_cast<const unsigned char*>(reason), strlen(reason), width, true, &at);
  return at.rows;
}

int messages_written() { return g_messages.load(std::memory_order_relaxed); }
