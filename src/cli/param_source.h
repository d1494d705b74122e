// A parameter file as the system gives it: opened (a directory refused),
// read piece by piece, closed. POSIX implementation in
// param_source_posix.cc.
#pragma once

#include <cstddef>
#include <string>

// Opens `name` for reading; the descriptor, or -1 with *err set (EISDIR
// for a directory).
int param_source_open(const std::string& name, int* err);
// Reads up to `n` bytes; their count, 0 at the end, or -1 with *err set
// (EINTR when a signal came first).
long param_source_read(int fd, char* buf, size_t n, int* err);
void param_source_close(int fd);
