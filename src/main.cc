// zelk: search C, C++ and assembler source trees for literal text.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/driver.h"
#include "console/output.h"
#include "console/signals.h"
#include "console/terminal.h"
#include "search/file_posix.h"

int main(int argc, char** argv) {
  file_hold_closed_stdin();
  std::vector<std::string> args(argv + 1, argv + argc);
  install_signal_handlers();
  static Zelk z;
  std::unique_ptr<Console> console = open_process_console();
  z.console = console.get();
  z.out.fd = 1;
  z.out.is_terminal = isatty(1) != 0;
  int status = run_zelk(z, args);
  out_flush(z);
  // A closed pipe says nothing; under --status=grep the run's status then
  // stands.
  if (z.out.failed && !(z.settings.grep_status && z.out.error == EPIPE))
    status = z.settings.grep_status ? 2 : kWriteErrorStatus;
  restore_terminal();
  end_by_interrupt();
  return status & 0xFF;
}
