// Reading files: open for reading, read fully, close. POSIX implementation.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens `path` for reading only; negative on failure.
int file_open_read(const char* path);
// Reads until `len` bytes are read or the data ends (a short read of a pipe
// is not its end). Returns the count read; a read error ends the data.
size_t file_read_full(int fd, unsigned char* dst, size_t len);
// Moves the position by `delta` from where it is; false on failure.
bool file_seek_by(int fd, int64_t delta);
void file_close(int fd);
// Maps the whole of a regular file of at least `min_size` bytes for
// reading; null when it is smaller, not regular, or cannot be mapped.
const unsigned char* file_map(int fd, size_t min_size, size_t* size);
void file_unmap(const unsigned char* data, size_t size);
// Lets go of the mapped pages of [data, data + size) that were passed over,
// so the memory a search holds does not grow with the file.
void file_release(const unsigned char* data, size_t size);
