// The program's entry: reads the arguments, shows the help or searches every
// file pattern (and one level of sub-directories), writes the summary and
// returns the exit status, the number of matches modulo 256.
#pragma once

#include <string>
#include <vector>

#include "cli/zelk.h"
#include "files/engine_limits.h"

// The values that depend on all the switches together, set once the
// arguments are read: the set sums, the pager's pause flags (none when
// output is redirected), and under /g the pattern and sets upper-cased.
void finish_settings(Zelk& z);

// Runs zelk on `args` (the program name excluded) with `z` fresh. The
// console and the output must be set up by the caller.
int run_zelk(Zelk& z, const std::vector<std::string>& args);
// The same with `threads` threads (1: every file searched here) within
// `limits`, as the tests choose them; `report` says what the threads did.
int run_zelk(Zelk& z, const std::vector<std::string>& args, int threads,
             const EngineLimits& limits, EngineReport* report = nullptr);
