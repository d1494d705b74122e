// Reading files: open for reading, read, close, map. POSIX implementation.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// The directory a relative path is opened from when none is given.
int file_cwd();
// Opens `path`, relative to the open directory `dir_fd` (a path of any
// length opens so), for reading so that the open itself never waits: a FIFO
// without a writer or a device put where a regular file was listed does not
// hold it. Negative on failure (errno set).
int file_open_read_at(int dir_fd, const char* path);
// Makes reads of `fd` wait for data again (a pipe, FIFO or terminal named
// to be searched, whose reads are preceded by a wait for input).
void file_set_blocking(int fd);
// A pipe read from is given room for kWidePipe bytes (when the system lets
// it), so that its writer and the search, on one CPU, take turns once a
// megabyte rather than once every 64 KiB. Anything else is left alone.
constexpr int kWidePipe = 1 << 20;
void file_widen_pipe(int fd);
// One read of up to `len` bytes: the count read, 0 at the end of the data,
// -1 on an error (errno set). This is where a search waits for a pipe,
// FIFO or terminal; Ctrl-C ends the wait with 0.
ssize_t file_read_some(int fd, unsigned char* dst, size_t len);

// What an open file is, from fstat of its descriptor.
struct FileIdentity {
  bool is_regular = false;
  bool is_dir = false;
  uint64_t size = 0;  // regular files only
  uint64_t dev = 0;
  uint64_t ino = 0;
};
// False when fstat fails.
bool file_identity(int fd, FileIdentity* id);
// Whether standard input can be searched when no file is named: a pipe or
// a regular file (not a terminal, not a device such as /dev/null, not
// closed).
bool file_stdin_searchable();
// Called first thing: when standard input is closed, /dev/null takes its
// place, so that no file opened later becomes descriptor 0 and is read as
// standard input; standard input still counts as closed.
void file_hold_closed_stdin();
// A duplicate of standard input for reading (close-on-exec); negative on
// failure (errno set, EBADF when it was closed). Its flags are left as they are: the description is
// shared with the programs around zelk.
int file_dup_stdin();
// Puts the read position of `fd` back at its start; true as well for a
// descriptor that has none (a pipe), false on failure (errno set).
bool file_rewind(int fd);
// The read position of an open file; 0 when it has none.
uint64_t file_position(int fd);
// Waits up to `timeout_ms` until `fd` can be read.
void file_wait_readable(int fd, int timeout_ms);
// Whether `path` names a regular file (after following symbolic links).
bool file_path_is_regular(const char* path);
// Whether `path` names anything (a symbolic link itself, not followed).
bool file_path_exists(const char* path);
// Whether `path` names a directory (after following symbolic links).
bool file_path_is_dir(const char* path);
// The size of the regular file `path` names; 0 when it names none.
uint64_t file_path_regular_size(const char* path);

void file_close(int fd);

// Gives the calling thread a descriptor table of its own that holds only
// standard input, output and error: its opens, reads and closes then take
// no lock other threads contend for. A descriptor another thread opens is
// not in it, nor one of its own in theirs. False when the system cannot
// (or under ThreadSanitizer); the thread then shares the process's table.
bool file_own_table();
// Whether the calling thread has a table of its own (file_own_table).
// Async-signal-safe.
bool file_table_is_own();
// Lets go of the mapped pages of [data, data + size) that were passed over,
// so the memory a search holds does not grow with the file.
void file_release(const unsigned char* data, size_t size);
// Whether the pages of the mapping [data, data + size) come cheap: at 32
// places spread over it (at multiples of 2 MiB into the file), the page
// 260 KiB on from one just read is timed, which costs a fault of its own
// where the file is held in small pages and nothing where a large page
// holds both. Each page read stays mapped.
bool file_pages_come_cheap(const unsigned char* data, size_t size);
// The scans of a mapped file let go of the pages they passed over in steps
// of this size.
constexpr size_t kReleaseEvery = 1024 * 1024;
