// zelk: search C, C++ and assembler source trees for literal text.
#include <cerrno>

#include <string>
#include <vector>

#include "cli/driver.h"
#include "console/columns.h"
#include "console/output_kind.h"
#include "console/signals.h"
#include "console/terminal.h"
#include "console/write_all.h"
#include "console/writer.h"
#include "files/thread.h"
#include "search/file_posix.h"
#include "search/map_guard.h"

int main(int argc, char** argv) {
  file_hold_closed_stdin();
  // Before any file: the locale's file can always be opened here.
  open_columns_locale();
  std::vector<std::string> args(argv + 1, argv + argc);
  set_bus_fault_handler(guarded_fault);
  install_signal_handlers();
  // The run's records: one instance for the whole process, in static
  // storage (zero at start, as every record of a run begins) and never freed
  // while anything may still run, exit handlers included. Only run_zelk and
  // the lines below reach it.
  static Zelk z;
  std::unique_ptr<Console> console = open_process_console();
  z.console = console.get();
  z.out.fd = 1;
  z.out.is_terminal = fd_is_terminal(1);
  if (!z.out.is_terminal) widen_pipe(1);
  z.out.discard = !z.out.is_terminal && fd_is_dev_null(1);
  z.out.errors_on_screen = z.out.is_terminal && fd_same_terminal(1, 2);
  // Deep work (a tree's walk, a long line) has room whatever `ulimit -s`.
  int status = run_with_stack([&] { return run_zelk(z, args); });
  out_flush(show_side(z));
  // A closed pipe says nothing; under --status=grep the run's status then
  // stands.
  if (z.out.failed && !(z.settings.grep_status && z.out.error == EPIPE))
    status = z.settings.grep_status ? 2 : kWriteErrorStatus;
  restore_terminal();
  end_by_interrupt();
  return status & 0xFF;
}
