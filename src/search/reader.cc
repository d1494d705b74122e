// The reader keeps the unread tail of the buffer and appends a block behind
// it, so a line never has to be copied out of the buffer to be searched.
#include "search/reader.h"

#include <cstring>

#include "search/file_posix.h"

namespace {
// Bytes kept readable past read_end so that word-at-a-time loops may look a
// little beyond the data without leaving the buffer.
constexpr size_t kSlack = 64;
}  // namespace

namespace {

void empty_reader(ReaderState& r) {
  r.read_pos = 0;
  r.read_end = 0;
  r.read_eof = false;
  if (r.read_buf.size() < kReadBlock + kSlack) r.read_buf.resize(kReadBlock + kSlack);
}

void take_file(ReaderState& r, int fd, bool regular, uint64_t size) {
  r.file_handle = fd;
  r.is_regular = regular;
  if (r.is_regular && size >= r.map_from && size <= SIZE_MAX) {
    r.map_data = file_map(r.file_handle, static_cast<size_t>(size));
    if (r.map_data) r.map_size = static_cast<size_t>(size);
  }
}

}  // namespace

int open_input(ReaderState& r, const std::string& name) {
  empty_reader(r);
  int fd = file_open_read(name.c_str());
  uint64_t size = 0;
  bool regular = fd >= 0 && file_is_regular(fd, &size);
  take_file(r, fd, regular, size);
  return fd;
}

void attach_input(ReaderState& r, int fd, bool regular, uint64_t size) {
  empty_reader(r);
  take_file(r, fd, regular, size);
}

void close_input(ReaderState& r) {
  file_unmap(r.map_data, r.map_size);
  r.map_data = nullptr;
  r.map_size = 0;
  file_close(r.file_handle);
  r.file_handle = -1;
}

size_t refill_keep(ReaderState& r) {
  if (r.read_eof || r.file_handle < 0) {
    r.read_eof = true;
    return 0;
  }
  size_t kept = r.read_end - r.read_pos;
  if (kept && r.read_pos) std::memmove(r.read_buf.data(), r.read_buf.data() + r.read_pos, kept);
  r.read_pos = 0;
  r.read_end = kept;
  if (r.read_buf.size() < kept + kReadBlock + kSlack) r.read_buf.resize(kept + kReadBlock + kSlack);
  // One read: a pipe or terminal named as a file is searched as its lines
  // come (`tail -f log | zelk x /dev/stdin`), and ends only when it does.
  size_t n = file_read_full(r.file_handle, r.read_buf.data() + kept, kReadBlock, true);
  r.read_end = kept + n;
  if (n == 0 || (r.is_regular && n < kReadBlock)) r.read_eof = true;
  std::memset(r.read_buf.data() + r.read_end, 0, kSlack);
  return n;
}

int same_bytes(const unsigned char* a, const unsigned char* b, size_t n) {
  return std::memcmp(a, b, n) != 0;
}
