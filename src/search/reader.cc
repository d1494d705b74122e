// The reader keeps the unread tail of the buffer and appends a block behind
// it, so a line never has to be copied out of the buffer to be searched.
#include "search/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/seams.h"
#include "search/file_posix.h"
#include "search/map_guard.h"

namespace {
// Bytes kept readable past read_end so that word-at-a-time loops may look a
// little beyond the data without leaving the buffer.
constexpr size_t kSlack = 64;
constexpr size_t kMostHeld = kMaxHeldLine + kReadBlock + kSlack;

int refuse(ReaderState& r, int fd, int outcome, int err = 0) {
  file_close(fd);
  r.file_handle = -1;
  r.open_outcome = outcome;
  r.open_error = err;
  return -1;
}

}  // namespace

bool hold_bytes(ByteBuffer& v, size_t n) {
  if (v.size() >= n) return true;
  if (n > kMostHeld) return false;
  // Grown by doubling, but to no more than the most ever held.
  if (v.capacity() < n && !v.reserve(std::max(n, std::min(kMostHeld, 2 * v.capacity()))) &&
      !v.reserve(n))
    return false;
  return v.resize(n);
}

namespace {

void empty_reader(ReaderState& r) {
  r.read_pos = 0;
  r.read_end = 0;
  r.read_eof = false;
  r.read_error = 0;
  r.line_too_long = false;
  r.read_offset = 0;
  r.file_size = 0;
  r.is_regular = false;
  r.mappable = false;
  r.short_read_ends = false;
  r.open_outcome = kOpenOk;
  r.open_error = 0;
  r.file_handle = -1;
}

// Maps the open regular file `fd` of `size` bytes when it is large enough
// to be searched mapped, or large enough to be when its pages come cheap;
// it is read when the mapping fails or costs more.
void map_if_large(ReaderState& r, int fd, uint64_t size) {
  const bool if_cheap = size < r.map_from;
  if (if_cheap && !(r.may_map && size >= kMapWhenCheapFrom)) return;
  if (size > SIZE_MAX) return;
  r.map_slot = map_guarded(fd, static_cast<size_t>(size), &r.map_data);
  if (!r.map_data) return;
  r.map_size = static_cast<size_t>(size);
  if (if_cheap && !file_pages_come_cheap(r.map_data, r.map_size)) {
    unmap_guarded(r.map_slot);
    r.map_slot = -1;
    r.map_data = nullptr;
    r.map_size = 0;
  }
}

// Takes the open `fd` as the file to search, mapping a large regular file
// read from its start; negative when it is not to be searched.
int take_open_file(ReaderState& r, int fd, InputOrigin origin, bool keep_flags) {
  // The open descriptor tells what was opened, whatever the name pointed
  // at when it was listed.
  FileIdentity id;
  if (!file_identity(fd, &id)) return refuse(r, fd, kOpenFailed, errno);
  if (id.is_dir) return refuse(r, fd, kOpenDirectory);
  if (origin == kInputFound && !id.is_regular) return refuse(r, fd, kOpenNotRegular);
  if (id.is_regular && r.output_is_file && id.dev == r.output_dev && id.ino == r.output_ino)
    return refuse(r, fd, kOpenIsOutput);
  // A pipe, FIFO or terminal named to be searched: its reads wait for data
  // (after a wait for input that lets the keys act).
  if (!id.is_regular && !keep_flags) file_set_blocking(fd);
  if (!id.is_regular) file_widen_pipe(fd);
  r.file_handle = fd;
  r.is_regular = id.is_regular;
  r.file_size = id.size;
  const uint64_t at = id.is_regular && keep_flags ? file_position(fd) : 0;
  if (at != 0) {
    // Read on from where it stands: what is left of it.
    r.file_size = id.size > at ? id.size - at : 0;
    return r.file_handle;
  }
  r.mappable = r.is_regular;
  if (r.is_regular) map_if_large(r, fd, id.size);
  return r.file_handle;
}

// Takes the open `fd`, listed as a regular file on a file system where a
// short read ends a file: the status call every other open makes is left
// out for a file its first read takes whole (most source files).
int take_listed_file(ReaderState& r, int fd) {
  r.file_handle = fd;
  r.is_regular = true;
  r.mappable = true;
  r.short_read_ends = true;
  refill_keep(r);
  if (r.read_eof && r.read_error == 0) return fd;
  if (r.read_error != 0) {
    // Not what was listed any more (a directory, a device), or a file that
    // cannot be read: taken as any found file, which says which.
    empty_reader(r);
    if (!file_rewind(fd)) return refuse(r, fd, kOpenFailed, errno);
    return take_open_file(r, fd, kInputFound, false);
  }
  // The first piece filled the buffer: a large file, whose size decides how
  // it is searched, or a device put in the listed file's place.
  FileIdentity id;
  if (!file_identity(fd, &id)) return refuse(r, fd, kOpenFailed, errno);
  if (!id.is_regular) return refuse(r, fd, id.is_dir ? kOpenDirectory : kOpenNotRegular);
  r.file_size = id.size;
  map_if_large(r, fd, id.size);
  return fd;
}

// Empties the reader and opens `name`, relative to `dir_fd`.
// Whether an open that failed with `err` is to be tried again: the
// process ran short of descriptors or memory, and the reader's owner has
// made room.
bool try_again(ReaderState& r, int err) {
  return (err == EMFILE || err == ENFILE || err == ENOMEM) && r.shortage &&
         r.shortage->make_room();
}

int open_from(ReaderState& r, int dir_fd, const std::string& name, InputOrigin origin) {
  empty_reader(r);
  if (!hold_bytes(r.read_buf, kReadBlock + kSlack) &&
      !(try_again(r, ENOMEM) && hold_bytes(r.read_buf, kReadBlock + kSlack)))
    return refuse(r, -1, kOpenFailed, ENOMEM);
  int fd = file_open_read_at(dir_fd, name.c_str());
  while (fd < 0 && try_again(r, errno)) fd = file_open_read_at(dir_fd, name.c_str());
  if (fd < 0) return refuse(r, fd, kOpenFailed, errno);
  if (origin == kInputListed && !r.output_is_file) return take_listed_file(r, fd);
  return take_open_file(r, fd, origin == kInputListed ? kInputFound : origin, false);
}

}  // namespace

int open_input(ReaderState& r, const std::string& name, InputOrigin origin) {
  return open_from(r, file_cwd(), name, origin);
}

int open_standard_input(ReaderState& r) {
  empty_reader(r);
  if (!hold_bytes(r.read_buf, kReadBlock + kSlack)) return refuse(r, -1, kOpenFailed, ENOMEM);
  int fd = file_dup_stdin();
  if (fd < 0) return refuse(r, fd, kOpenFailed, errno);
  return take_open_file(r, fd, kInputNamed, true);
}

int open_input_at(ReaderState& r, int dir_fd, const std::string& name, InputOrigin origin) {
  return open_from(r, dir_fd, name, origin);
}

void close_input(ReaderState& r) {
  if (r.map_slot >= 0) unmap_guarded(r.map_slot);
  r.map_slot = -1;
  r.map_data = nullptr;
  r.map_size = 0;
  file_close(r.file_handle);
  r.file_handle = -1;
}

void note_output_file(ReaderState& r, int out_fd) {
  FileIdentity id;
  r.output_is_file = file_identity(out_fd, &id) && id.is_regular;
  r.output_dev = r.output_is_file ? id.dev : 0;
  r.output_ino = r.output_is_file ? id.ino : 0;
}

bool map_rest(ReaderState& r, size_t* at) {
  if (!r.mappable || !r.may_map || r.map_data || r.file_handle < 0) return false;
  const uint64_t held = r.read_end - r.read_pos;
  FileIdentity id;
  if (!file_identity(r.file_handle, &id) || !id.is_regular || id.size > SIZE_MAX ||
      id.size < r.read_offset || r.read_offset < held)
    return false;
  r.map_slot = map_guarded(r.file_handle, static_cast<size_t>(id.size), &r.map_data);
  if (!r.map_data) return false;
  r.map_size = static_cast<size_t>(id.size);
  *at = static_cast<size_t>(r.read_offset - held);
  // What the buffer held is searched in the mapping.
  r.read_pos = r.read_end = 0;
  r.read_eof = true;
  return true;
}

size_t read_block(ReaderState& r, unsigned char* dst, size_t len) {
  size_t got = 0;
  while (got < len) {
    // A pipe, FIFO or terminal may keep the read waiting: the keys act
    // meanwhile, and Esc or Backspace end the data here.
    if (!r.is_regular && r.read_wait && !r.read_wait->wait_for_input(r.file_handle)) {
      r.read_eof = true;
      break;
    }
    ssize_t n = file_read_some(r.file_handle, dst + got, len - got);
    if (n < 0 && errno == EAGAIN && !r.is_regular) {
      // Standard input left non-blocking by whoever gave it: wait for it.
      if (!r.read_wait) file_wait_readable(r.file_handle, 100);
      continue;
    }
    if (n <= 0) {
      if (n < 0) r.read_error = errno;
      r.read_eof = true;
      break;
    }
    got += static_cast<size_t>(n);
    r.read_offset += static_cast<uint64_t>(n);
    if (r.short_read_ends && got < len) {
      r.read_eof = true;
      break;
    }
    // A pipe or terminal named as a file is searched as its lines come
    // (`tail -f log | zelk x /dev/stdin`), and ends only when it does.
    if (!r.is_regular) break;
    // A regular file has ended once its size is read; one whose size reads
    // 0 (/proc, /sys) only when a read gives nothing.
    if (r.file_size && r.read_offset >= r.file_size) {
      if (got < len) r.read_eof = true;
      break;
    }
  }
  return got;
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
  // A reader holding short lines reads in pieces no longer than they, so
  // that a line past its cap is seen as one.
  const size_t cap = std::min(r.line_cap, kMaxHeldLine);
  size_t piece = std::min(kReadBlock, cap);
  // Behind a kept part of a line, the room the buffer has when that is at
  // least half a piece: a whole piece behind it would double the buffer
  // for every file with a line across a block's end.
  const size_t room = r.read_buf.size() > kept + kSlack ? r.read_buf.size() - kept - kSlack : 0;
  if (room < piece && room >= piece / 2) piece = room;
  if (kept > cap || !hold_bytes(r.read_buf, kept + piece + kSlack)) {
    // The line cannot be held: it and the rest of the file are dropped.
    r.line_too_long = true;
    r.read_eof = true;
    r.read_end = 0;
    std::memset(r.read_buf.data(), 0, std::min(kSlack, r.read_buf.size()));
    return 0;
  }
  size_t n = read_block(r, r.read_buf.data() + kept, piece);
  r.read_end = kept + n;
  std::memset(r.read_buf.data() + r.read_end, 0, kSlack);
  return n;
}

size_t bytes_before_cut(const ReaderState& r, const unsigned char* text, size_t len) {
  if (r.map_slot < 0 || text < r.map_data || text >= r.map_data + r.map_size) return len;
  const size_t at = static_cast<size_t>(text - r.map_data);
  const size_t valid = guarded_valid_through(r.map_slot, std::min(at + len, r.map_size - 1));
  if (valid >= at + len) return len;
  return valid > at ? valid - at : 0;
}

const uint64_t test_cut_at = seam_cut_at();

void test_cut_before_show(const ReaderState& r, const unsigned char* text) {
  const uint64_t cut_at = test_cut_at;
  if (cut_at == 0 || r.map_slot < 0 || text < r.map_data || text >= r.map_data + r.map_size)
    return;
  if (static_cast<uint64_t>(text - r.map_data) != cut_at) return;
  seam_cut_file(guarded_file(r.map_slot), cut_at);
}

int same_bytes(const unsigned char* a, const unsigned char* b, size_t n) {
  return std::memcmp(a, b, n) != 0;
}
