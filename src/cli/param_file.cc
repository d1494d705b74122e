// "+file" parameter files: the file's text split into arguments, each
// applied as if it stood on the command line.
#include "cli/param_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "cli/switches.h"
#include "console/messages.h"
#include "console/signals.h"
#include "search/reader.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Keeps the lines of `text` before the one that is too long to hold.
void drop_long_line(const std::string& name, std::string* text) {
  message_file(name, "line too long");
  size_t lf = text->rfind('\n');
  text->resize(lf == std::string::npos ? 0 : lf + 1);
}

// The whole file into `text`. 0 when it was read, else the errno of what
// failed: the open, a read, or EISDIR for a directory. Ctrl-C ends a read
// that waits (a pipe or a terminal named as the file) as a failed one,
// with EINTR. A line longer than the reader holds (an endless device) ends
// the text before it, with a message.
int read_whole_file(const std::string& name, std::string* text) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    return err;
  }
  // Room for the whole file at once: a list of thousands of files is not
  // copied again and again as it grows.
  if (S_ISREG(st.st_mode) && st.st_size > 0) text->reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    if (interrupt_pending()) {  // an endless source (a device) ends too
      close(fd);
      return EINTR;
    }
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR && !interrupt_pending()) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      return err;
    }
    if (n == 0) break;
    bool held = text->size() + static_cast<size_t>(n) <= kMaxHeldLine;
    if (held) {
      try {
        text->append(chunk, static_cast<size_t>(n));
      } catch (const std::bad_alloc&) {
        held = false;
      }
    }
    if (!held) {
      drop_long_line(name, text);
      break;
    }
  }
  close(fd);
  return 0;
}

}  // namespace

std::vector<std::string> split_parameter_text(const std::string& text) {
  std::vector<std::string> tokens;
  const size_t end = text.size();
  tokens.reserve(end / 16);
  size_t p = 0;
  for (;;) {
    while (p < end && is_blank(text[p])) ++p;
    std::string token;
    if (p < end && text[p] == '"') {
      // Quoted: blanks and line ends belong to the token; a quote closes it
      // unless the byte before it in the text is a backslash, which then
      // stays in the token with the quote.
      ++p;
      while (p < end && !(text[p] == '"' && text[p - 1] != '\\')) token += text[p++];
      if (p < end) ++p;  // the closing quote
    } else {
      while (p < end && !is_blank(text[p])) token += text[p++];
    }
    // The end of the text, or an empty quoted token, ends the reading.
    if (token.empty()) return tokens;
    tokens.push_back(std::move(token));
  }
}

void read_parameter_file(Zelk& z, const std::string& name) {
  std::string text;
  // One that cannot be read adds nothing, and the run goes on; but for
  // Ctrl-C it is worth a word.
  if (const int err = read_whole_file(name, &text)) {
    if (err != EINTR) message_file_errno(name, err);
    return;
  }
  // A token that begins with '+' is an ordinary argument here: parameter
  // files do not nest.
  std::vector<std::string> tokens = split_parameter_text(text);
  z.specs.file_specs.reserve(z.specs.file_specs.size() + tokens.size());
  for (const std::string& token : tokens) take_argument(z, token);
}
