// "+file": arguments read from a file, split at blanks and line ends, with
// double quotes around tokens that hold blanks.
#pragma once

#include <string>
#include <vector>

#include "cli/zelk.h"

// Splits the text of a parameter file, fed in pieces as it is read, into
// its tokens, each handed out once it is complete: only the token being
// read is held.
class ParamSplitter {
 public:
  // Takes the next `n` bytes of the text and appends the tokens they
  // complete to `done` (emptied first). False once the text has ended (an
  // empty quoted token ends it): what follows is not read.
  bool feed(const char* p, size_t n, std::vector<std::string>* done);
  // The end of the text: the token being read, if any, into `done`.
  void finish(std::vector<std::string>* done);
  // Bytes of the token being read.
  size_t held() const { return token_.size(); }

 private:
  enum State { kBetween, kPlain, kQuoted };
  // The token read is complete: into `done`, and the next one is looked for.
  void end_token(std::vector<std::string>* done);
  State state_ = kBetween;
  std::string token_;
  char before_ = 0;  // the byte before in the text
  bool ended_ = false;
};

// Splits the whole text of a parameter file into its tokens.
std::vector<std::string> split_parameter_text(const std::string& text);
// Reads the named file and applies every token with take_argument as soon
// as it is read, in bounded memory. A file that cannot be opened adds
// nothing, and says why on standard error; a read that fails later ends the
// tokens there.
void read_parameter_file(Zelk& z, const std::string& name);
