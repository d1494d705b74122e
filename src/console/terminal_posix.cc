// Placeholder until the terminal layer lands: no terminal, no keys.
#include "console/terminal.h"

std::unique_ptr<Console> open_process_console() {
  return std::make_unique<NullConsole>();
}

void restore_terminal() {}
