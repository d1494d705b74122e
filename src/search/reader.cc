// The reader keeps the unread tail of the buffer and appends a block behind
// it, so a line never has to be copied out of the buffer to be searched.
#include "search/reader.h"

#include <cstring>

#include "console/pager.h"
#include "search/file_posix.h"

namespace {
// Bytes kept readable past read_end so that word-at-a-time loops may look a
// little beyond the data without leaving the buffer.
constexpr size_t kSlack = 64;
}  // namespace

int open_input(Zelk& z, const std::string& name) {
  ReaderState& r = z.reader;
  r.read_pos = 0;
  r.read_end = 0;
  r.read_eof = 0;
  if (r.read_buf.size() < kReadBlock + kSlack) r.read_buf.resize(kReadBlock + kSlack);
  r.file_handle = file_open_read(name.c_str());
  uint64_t size = 0;
  r.is_regular = r.file_handle >= 0 && file_is_regular(r.file_handle, &size);
  if (r.is_regular && size >= r.map_from && size <= SIZE_MAX) {
    r.map_data = file_map(r.file_handle, static_cast<size_t>(size));
    if (r.map_data) r.map_size = static_cast<size_t>(size);
  }
  return r.file_handle;
}

void close_input(Zelk& z) {
  ReaderState& r = z.reader;
  file_unmap(r.map_data, r.map_size);
  r.map_data = nullptr;
  r.map_size = 0;
  file_close(r.file_handle);
  r.file_handle = -1;
}

size_t refill_keep(Zelk& z) {
  ReaderState& r = z.reader;
  if (r.read_eof || r.file_handle < 0) {
    r.read_eof = 1;
    return 0;
  }
  size_t kept = r.read_end - r.read_pos;
  if (kept && r.read_pos) std::memmove(r.read_buf.data(), r.read_buf.data() + r.read_pos, kept);
  r.read_pos = 0;
  r.read_end = kept;
  if (r.read_buf.size() < kept + kReadBlock + kSlack) r.read_buf.resize(kept + kReadBlock + kSlack);
  // A pipe, FIFO or terminal may keep the read waiting: the keys act
  // meanwhile, and Esc or Backspace end the data here.
  if (!r.is_regular && !wait_for_input(z, r.file_handle)) {
    r.read_eof = 1;
    return 0;
  }
  // One read: a pipe or terminal named as a file is searched as its lines
  // come (`tail -f log | zelk x /dev/stdin`), and ends only when it does.
  size_t n = file_read_full(r.file_handle, r.read_buf.data() + kept, kReadBlock, true);
  r.read_end = kept + n;
  if (n == 0 || (r.is_regular && n < kReadBlock)) r.read_eof = 1;
  std::memset(r.read_buf.data() + r.read_end, 0, kSlack);
  return n;
}

int same_bytes(const unsigned char* a, const unsigned char* b, size_t n) {
  return std::memcmp(a, b, n) != 0;
}
