// Searching the next files of the run on other threads while the current
// one is shown. What is written, its order, the exit status, the status
// line, the pauses and the keys stay those of a run that searches one file
// after another: the showing thread replays each file's record (or searches
// the file itself when no record is ready, when the file is large or
// anything about it is unusual), and nothing searched ahead but not yet
// shown is counted. The records held ahead have a fixed memory budget.
#pragma once

#include <functional>

#include "console/show_side.h"
#include "files/engine_limits.h"
#include "files/file_loop.h"
#include "files/find_state.h"
#include "search/search_config.h"

// Threads to search with: one per CPU this process may run on. In the
// tests' executable only, its seam may set the number (seam_threads), so
// that runs with every thread count can be compared.
int search_threads();

// The whole run with `threads` threads (2 or more), within `limits`:
// `enumerate` runs on a thread of its own and hands the run's files to the visitor it is given
// (its enumerator's state is `enumerator_find`, told to stop when the run
// does); `threads - 1` workers, and at least four, search ahead; this
// thread shows every file in order. False, with nothing done, when not even the enumeration's thread
// could be started: the caller then runs the files one after another.
// `report`, when given, is filled in at the end.
bool search_run_ahead(const ShowSide& side, const SearchConfig& config, int threads,
                      const EngineLimits& limits,
                      FindState* enumerator_find,
                      const std::function<void(FileVisitor&)>& enumerate,
                      EngineReport* report = nullptr);
