// "+file" parameter files: the file's text split into arguments, each
// applied as if it stood on the command line.
#include "cli/param_file.h"

#include <cerrno>
#include <new>

#include "cli/param_source.h"
#include "cli/switches.h"
#include "console/messages.h"
#include "console/signals.h"
#include "search/reader.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Reads the named file piece by piece and takes each token as soon as it
// is complete. 0 when it was read, else the errno of what failed: the
// open, a read, or EISDIR for a directory. Ctrl-C ends a read that waits
// (a pipe or a terminal named as the file) as a failed one, with EINTR. A
// token longer than the reader holds (an endless device) ends the reading
// there, with a message; the tokens before it are taken.
int take_file_tokens(Zelk& z, const std::string& name) {
  int err = 0;
  const int fd = param_source_open(name, &err);
  if (fd < 0) return err;
  ParamSplitter splitter;
  std::vector<std::string> tokens;
  char chunk[65536];
  int result = 0;
  for (;;) {
    if (interrupt_pending()) {  // an endless source (a device) ends too
      result = EINTR;
      break;
    }
    const long n = param_source_read(fd, chunk, sizeof chunk, &err);
    if (n < 0 && err == EINTR && !interrupt_pending()) continue;
    if (n < 0) {
      result = err;
      break;
    }
    if (n == 0) {
      splitter.finish(&tokens);
      for (const std::string& token : tokens) take_argument(z, token);
      break;
    }
    bool held = true;
    bool more = true;
    try {
      more = splitter.feed(chunk, static_cast<size_t>(n), &tokens);
      held = splitter.held() <= kMaxHeldLine;
    } catch (const std::bad_alloc&) {
      held = false;
    }
    for (const std::string& token : tokens) take_argument(z, token);
    if (!held) {
      message_file(name, "line too long");
      break;
    }
    if (!more) break;
  }
  param_source_close(fd);
  return result;
}

}  // namespace

void ParamSplitter::end_token(std::vector<std::string>* done) {
  done->push_back(std::move(token_));
  token_.clear();
  state_ = kBetween;
}

bool ParamSplitter::feed(const char* p, size_t n, std::vector<std::string>* done) {
  done->clear();
  for (size_t i = 0; i < n && !ended_; ++i) {
    const char c = p[i];
    switch (state_) {
      case kBetween:
        if (c == '"') {
          state_ = kQuoted;
        } else if (!is_blank(c)) {
          state_ = kPlain;
          token_ += c;
        }
        break;
      case kPlain:
        if (is_blank(c)) {
          end_token(done);
        } else {
          token_ += c;
        }
        break;
      case kQuoted:
        // Blanks and line ends belong to the token; a quote closes it
        // unless the byte before it in the text is a backslash, which then
        // stays in the token with the quote.
        if (c == '"' && before_ != '\\') {
          // An empty quoted token ends the reading.
          if (token_.empty()) {
            ended_ = true;
            state_ = kBetween;
          } else {
            end_token(done);
          }
        } else {
          token_ += c;
        }
        break;
    }
    before_ = c;
  }
  return !ended_;
}

void ParamSplitter::finish(std::vector<std::string>* done) {
  done->clear();
  if (!ended_ && !token_.empty()) done->push_back(std::move(token_));
  token_.clear();
  ended_ = true;
}

std::vector<std::string> split_parameter_text(const std::string& text) {
  ParamSplitter splitter;
  std::vector<std::string> tokens, more;
  splitter.feed(text.data(), text.size(), &tokens);
  splitter.finish(&more);
  for (std::string& t : more) tokens.push_back(std::move(t));
  return tokens;
}

void read_parameter_file(Zelk& z, const std::string& name) {
  // One that cannot be read adds nothing, and the run goes on; but for
  // Ctrl-C it is worth a word. A token that begins with '+' is an
  // ordinary argument here: parameter files do not nest.
  if (const int err = take_file_tokens(z, name)) {
    if (err != EINTR) message_file_errno(name, err);
  }
}
