// The process's console: the real terminal when zelk has one of its own
// (standard output a terminal or a regular file, /dev/tty opens, zelk in the
// terminal's foreground process group), else a console that draws nothing
// and never has a key.
#pragma once

#include <memory>

#include "console/console.h"

// Opens the console and, on a terminal, puts its keyboard into the search's
// mode (keys one at a time, no echo; signal keys and output processing as
// they were).
std::unique_ptr<Console> open_process_console();
// Whether standard output, a terminal, takes colours by default: not when
// NO_COLOR is set and not empty, nor on a terminal that takes no control
// sequences (TERM unset, empty or "dumb").
bool terminal_takes_color();
// Puts the terminal's modes back as they were and erases a status line left
// on screen. Idempotent; safe to call on every way out.
void restore_terminal();

// For the signal handlers; async-signal-safe.
// Erases what the console left on the current row (a status line, a
// prompt) and puts the modes back, before the process dies or stops.
void terminal_restore_for_signal();
// After a stop: sets the search's mode again when zelk is in the foreground.
void terminal_resume_after_stop();
// The terminal's size changed.
void terminal_note_resize();
