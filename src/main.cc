// zelk: search C, C++ and assembler source trees for literal text.
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/driver.h"
#include "console/output.h"
#include "console/signals.h"
#include "console/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  install_signal_handlers();
  static Zelk z;
  std::unique_ptr<Console> console = open_process_console();
  z.console = console.get();
  z.out.fd = 1;
  z.out.is_terminal = isatty(1) != 0;
  int status = run_zelk(z, args);
  out_flush(z);
  if (z.out.failed) status = kWriteErrorStatus;
  restore_terminal();
  end_by_interrupt();
  return status & 0xFF;
}
