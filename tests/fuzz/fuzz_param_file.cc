// Fuzz target: a parameter file of any bytes, split into tokens and read
// as "+file" into a fresh run. Tokens are never empty and never hold more
// than the text does; without quotes they are the runs of non-blank bytes;
// the settings stay within their bounds.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/param_file.h"
#include "cli/zelk.h"
#include "fuzz_checks.h"

using fuzz_checks::expect;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

std::string* made = nullptr;
void remove_file() {
  if (made) unlink(made->c_str());
}

// A file that holds the input, rewritten for each input; removed at exit.
const std::string& file_path() {
  static std::string path = [] {
    const char* dir = getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/zelk_fuzz_param_XXXXXX";
    int fd = mkstemp(p.data());
    if (fd < 0) return std::string();
    close(fd);
    return p;
  }();
  if (!made && !path.empty()) {
    made = &path;
    atexit(remove_file);
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> tokens = split_parameter_text(text);
  size_t total = 0;
  for (const std::string& token : tokens) {
    expect(!token.empty(), "no empty token");
    total += token.size();
  }
  expect(total <= text.size(), "tokens hold no more than the text");
  if (text.find('"') == std::string::npos) {
    // Without quotes the tokens are the runs of non-blank bytes.
    std::string joined, squeezed;
    for (const std::string& token : tokens) {
      for (char c : token) expect(!is_blank(c), "a token without quotes holds no blank");
      joined += token;
    }
    for (char c : text)
      if (!is_blank(c)) squeezed += c;
    expect(joined == squeezed, "the tokens are the text's non-blank bytes");
  }

  const std::string& path = file_path();
  if (path.empty()) return 0;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  auto z = std::make_unique<Zelk>();
  read_parameter_file(*z, path);
  fuzz_checks::check_settings(*z);
  return 0;
}
