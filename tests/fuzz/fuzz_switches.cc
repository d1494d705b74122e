// Fuzz target: arguments, one a line, applied by the switch parser to a
// fresh run; the settings and the pattern must stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cli/switches.h"
#include "cli/zelk.h"
#include "fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto z = std::make_unique<Zelk>();
  for (const std::string& arg : fuzz_checks::split_lines(data, size, 64)) {
    take_argument(*z, arg);
    fuzz_checks::check_settings(*z);
  }
  return 0;
}
