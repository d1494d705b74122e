// The reader over the file being searched: one buffer that grows only when a
// line is longer than it, refilled in large blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "search/byte_buffer.h"

// What a reader asks its owner before a read that may wait (a pipe, FIFO
// or terminal): the showing side lets the keys act meanwhile.
class ReadWait {
 public:
  // Before a read of `fd` that may wait: false ends the data there.
  virtual bool wait_for_input(int fd) = 0;

 protected:
  ~ReadWait() = default;
};

// What a reader asks its owner when an open finds no descriptor or memory
// left.
class OpenShortage {
 public:
  // True when room was made (others let go of theirs) and the open is
  // tried again.
  virtual bool make_room() = 0;

 protected:
  ~OpenShortage() = default;
};

// The reader's buffer over the open file.
struct ReaderState {
  int file_handle = -1;
  ByteBuffer read_buf;
  size_t read_pos = 0;
  size_t read_end = 0;
  bool read_eof = false;
  // A file searched in chunks on several threads is mapped instead of
  // read, so that each sees its part in place. Any other file is read
  // through the buffer, which stays in the cache: one thread copies a block
  // into it faster than it takes the page faults of a mapping, unless the
  // system holds the file in large pages, which a mapping reaches with a
  // fault each; a file of kMapWhenCheapFrom bytes or more is mapped when a
  // few samples of it find that so (file_pages_come_cheap).
  const unsigned char* map_data = nullptr;
  size_t map_size = 0;
  size_t map_from = SIZE_MAX;  // smallest file that is mapped when opened
  int map_slot = -1;  // the mapping's guard against the file being cut short
  bool is_regular = false;  // a regular file: a short read is its end
  // A regular file read from its start: one with a line too long to hold
  // well (kMapLineFrom) is mapped from there on (map_rest), so that a line
  // of any length is searched without being held.
  bool mappable = false;
  // Off for a reader that must not map beyond map_from (a worker's, which
  // gives a file with such a line back).
  bool may_map = true;
  // A read that comes back short has met the file's end (a file listed as
  // regular on a disk file system): no read is made to see nothing more.
  bool short_read_ends = false;
  uint64_t file_size = 0;    // a regular file's size when opened (0 in /proc)
  uint64_t read_offset = 0;  // bytes read from the file so far
  // Why the last open_input failed (an OpenOutcome below) and, for a
  // failed open, its errno.
  int open_outcome = 0;
  int open_error = 0;
  // How the open file's data ended early: the errno of a failed read, or a
  // line longer than can be held (the rest of the file is not read).
  int read_error = 0;
  bool line_too_long = false;
  // The longest line held (at most kMaxHeldLine): one longer than this and
  // a read of up to this many bytes more sets line_too_long. Reads are of
  // at most this size.
  size_t line_cap = size_t{256} << 20;
  // Standard output, when it is a regular file: that file is never read.
  bool output_is_file = false;
  uint64_t output_dev = 0;
  uint64_t output_ino = 0;
  // Asked before a read that may wait; without it the read just waits.
  ReadWait* read_wait = nullptr;
  // Asked when an open finds no descriptor or memory left.
  OpenShortage* shortage = nullptr;
};

// Size of one refill.
constexpr size_t kReadBlock = 256 * 1024;
// A line held in the buffer this long (or as long as the reader's line
// cap), in a file that can be mapped: the rest of the file is searched
// mapped instead, where no line is too long.
constexpr size_t kMapLineFrom = size_t{1} << 20;
// The smallest file mapped, rather than read, when its pages come cheap.
constexpr uint64_t kMapWhenCheapFrom = uint64_t{64} << 20;
// The longest line held in memory (256 MiB). A longer one, or one for which
// memory runs out first, ends its file with "line too long": a device such
// as /dev/zero or an endless pipe cannot exhaust memory.
constexpr size_t kMaxHeldLine = size_t{256} << 20;

// How the name to open came: typed without wildcards (a FIFO, a terminal
// or /dev/stdin is searched too), or found by a wildcard (searched only
// when it is a regular file). Either open never waits. A file found and
// listed as regular where a short read ends a file (kInputListed) is read
// at once, its first piece before anything else: only a file that fills
// that piece, or whose read fails, is then asked what it is (and refused
// as a found one would be); standard output must not be a regular file.
enum InputOrigin { kInputNamed, kInputFound, kInputListed };

// ReaderState::open_outcome after open_input.
enum OpenOutcome {
  kOpenOk = 0,
  kOpenFailed,      // open or fstat failed; open_error holds errno
  kOpenDirectory,   // a directory: never searched
  kOpenNotRegular,  // found by a wildcard but not a regular file any more
  kOpenIsOutput,    // the regular file standard output writes to
};

// Empties the reader and opens `name`; negative on failure, with the reason
// in r.open_outcome. A regular file of r.map_from bytes or more is mapped
// as well (by default none is).
int open_input(ReaderState& r, const std::string& name, InputOrigin origin = kInputNamed);
// The same for `name` relative to the open directory `dir_fd`, for a file
// whose whole path may be too long to open by.
int open_input_at(ReaderState& r, int dir_fd, const std::string& name,
                  InputOrigin origin = kInputNamed);
// Empties the reader and takes standard input as the file to search, as a
// name typed without wildcards (a pipe or a terminal is read as it comes;
// a regular file from where its position stands).
int open_standard_input(ReaderState& r);
void close_input(ReaderState& r);
// Notes which file standard output (`out_fd`) is, when it is a regular
// file, so that open_input refuses to read it.
void note_output_file(ReaderState& r, int out_fd);

// A mapping one reader holds, lent to another (a helper's, which holds no
// file meanwhile) for a search of part of it.
struct MappingLoan {
  const unsigned char* data = nullptr;
  size_t size = 0;
  int slot = -1;  // the mapping's guard
};
// What `owner` has mapped, as a loan.
inline MappingLoan mapping_of(const ReaderState& owner) {
  return MappingLoan{owner.map_data, owner.map_size, owner.map_slot};
}
// `r` reads `loan` as its own mapping until end_mapping_loan(r); it must
// not close it.
inline void lend_mapping(ReaderState& r, const MappingLoan& loan) {
  r.map_data = loan.data;
  r.map_size = loan.size;
  r.map_slot = loan.slot;
}
inline void end_mapping_loan(ReaderState& r) { lend_mapping(r, MappingLoan{}); }

// Keeps the bytes from read_pos to read_end, moved to the buffer's start,
// and appends up to kReadBlock more bytes behind them. Returns the count of
// new bytes; 0 (and read_eof set) when the data has ended. A kept line
// beyond kMaxHeldLine is dropped with line_too_long set.
size_t refill_keep(ReaderState& r);
// Maps the open file for the rest of its search, once a line too long to
// hold well is met in it: true, with *at set to the file offset of
// read_pos (where the search goes on in the mapping), when the file is
// mappable and the mapping holds more than that; false otherwise, with the
// reader unchanged.
bool map_rest(ReaderState& r, size_t* at);
// Reads the next block of the open file into dst: a regular file until
// `len` bytes or its end (a short read ends it only at the end of the file;
// a file whose size reads 0, as in /proc, until read gives 0), anything
// else what one read gives. Sets read_eof at the end, read_error as well
// when a read fails.
size_t read_block(ReaderState& r, unsigned char* dst, size_t len);
// Makes `v` at least `n` bytes long, never longer than kMaxHeldLine plus a
// block; false when that is too long or memory runs out.
bool hold_bytes(ByteBuffer& v, size_t n);

// Of the `len` bytes at `text`, how many are known to be the file's: all
// of them unless they lie in a guarded mapping of a file since cut short
// before their end (then those before the cut). Asked again after any wait
// (a write, a pause), since the file may be cut meanwhile.
size_t bytes_before_cut(const ReaderState& r, const unsigned char* text, size_t len);

// For the tests only: the file cut short between a match and its display.
// When the tests' executable is given an offset N (seam_cut_at, base/seams.h),
// a mapped file whose matching line at `text` begins at N is cut to N bytes
// just after the match is counted and before the line is shown (whichever
// thread found it). Nothing otherwise, and never in the installed program.
// test_cut_at: N, or 0 when unset.
extern const uint64_t test_cut_at;
void test_cut_before_show(const ReaderState& r, const unsigned char* text);

// 0 when the n bytes at a and b are equal, 1 when any differs.
int same_bytes(const unsigned char* a, const unsigned char* b, size_t n);
