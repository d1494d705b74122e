// One-line messages on standard error, "zelk: NAME: REASON", for what could
// not be searched or written. The run carries on after them (but for a write
// error, which the caller ends the run on); standard output is untouched.
#pragma once

#include <cstdint>
#include <string>

// "zelk: NAME: REASON\n". On a terminal the name's bytes that a terminal
// would act on are shown as '.', as on standard output. The caller clears
// a status line on screen first.
void message_file(const std::string& name, const char* reason);
// The same with the system's words for `err` (an errno value).
void message_file_errno(const std::string& name, int err);
// The rows message_file's line takes on a terminal `width` columns wide.
int64_t message_file_rows(const std::string& name, const char* reason, int width);
// "zelk: TEXT\n", for messages about no particular file.
void message_text(const char* text);
// How many messages were written so far in this process (--status=grep
// ends a run that wrote one with status 2).
int messages_written();
