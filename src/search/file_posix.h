// Reading files: open for reading, read fully, close. POSIX implementation.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens `path` for reading only; negative on failure.
int file_open_read(const char* path);
// The same for `path` relative to the open directory `dir_fd`.
int file_open_read_at(int dir_fd, const char* path);
// Reads until `len` bytes are read or the data ends; with `one_read`, stops
// after the first read that gives anything (a regular file reads short only
// at its end; a pipe gives what it holds now). Returns the count read; a
// read error ends the data.
size_t file_read_full(int fd, unsigned char* dst, size_t len, bool one_read = false);
// Whether `fd` is a regular file, and its size when it is (else 0).
bool file_is_regular(int fd, uint64_t* size);
// Moves the position by `delta` from where it is; false on failure.
bool file_seek_by(int fd, int64_t delta);
void file_close(int fd);
// Maps the first `size` bytes of a regular file for reading; null when it
// cannot be mapped.
const unsigned char* file_map(int fd, size_t size);
void file_unmap(const unsigned char* data, size_t size);
// Lets go of the mapped pages of [data, data + size) that were passed over,
// so the memory a search holds does not grow with the file.
void file_release(const unsigned char* data, size_t size);
