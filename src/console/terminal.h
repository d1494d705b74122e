// The process's console: the real terminal when zelk has one of its own
// (standard output a terminal or a regular file, /dev/tty opens, zelk in the
// terminal's foreground process group), else a console that draws nothing
// and never has a key.
#pragma once

#include <memory>

#include "console/console.h"

std::unique_ptr<Console> open_process_console();
// Puts the terminal's modes back as they were and erases a status line left
// on screen. Idempotent; safe to call on every way out.
void restore_terminal();
