// Writing a whole run of bytes to a descriptor: standard output, standard
// error and the terminal all go through this one loop.
#pragma once

#include <cstddef>

// Writes all `len` bytes to `fd`, again after a signal. On a descriptor
// that would block (non-blocking, and full: a terminal held still by
// Ctrl-S, a pipe left non-blocking by whoever started zelk) it waits for
// room, up to `room_wait_ms` each time (-1: as long as it takes), as a
// blocking write would. Returns 0, or the errno of the write that failed
// (EIO for a write that took nothing). Async-signal-safe.
constexpr int kWaitForever = -1;
int write_all(int fd, const char* data, size_t len, int room_wait_ms = kWaitForever);

// When `fd` is a pipe: makes it hold as much as the system lets a pipe
// hold (/proc/sys/fs/pipe-max-size), so that the writer waits for its
// reader less often. Anything else is left as it is.
void widen_pipe(int fd);
