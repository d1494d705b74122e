// The scan keeps its data in z.reader.read_buf as one window over the file:
// a short carry of the previous block (from the row of the next byte to
// take) followed by one large block. A byte is taken only while the bytes a
// match at it could compare and dump (kNeedAfter) are in the window, or the
// file has ended; so comparisons and dumps are done in place, and a match
// that straddles two blocks is found with the file's true bytes. The bytes
// where no alternative stands are skipped by the block search that the text
// scans use; every byte is still tried, in order, against every alternative.
#include "search/binary_scan.h"

#include <algorithm>
#include <cstring>

#include "console/output.h"
#include "console/pager.h"
#include "search/candidates.h"
#include "search/file_posix.h"
#include "search/hex_dump.h"
#include "search/reader.h"

namespace {

// From a match's first byte to the end of its last dump row, at most: the
// rest of an 80-byte alternative and the row after the match.
constexpr size_t kNeedAfter = kMaxAlternativeLen + kDumpRowBytes;
// Room before each block for the carried bytes: fewer than kNeedAfter from
// the next byte to take, and up to 15 before it back to its row's start.
constexpr size_t kCarryRoom = 128;
static_assert(kNeedAfter + kDumpRowBytes <= kCarryRoom);
// A mapped file is searched in steps of this size; the pages more than
// kReleaseLag bytes behind the scan are let go of every kReleaseEvery bytes.
constexpr size_t kMappedStep = kReadBlock;
constexpr size_t kReleaseLag = 64 * 1024;
constexpr size_t kReleaseEvery = 4 * 1024 * 1024;

// The window over the file.
struct Window {
  unsigned char* buf = nullptr;
  size_t begin = 0;     // index of the first byte kept
  size_t end = 0;       // index just past the last byte read
  int64_t begin_offset = 0;  // file offset of buf[begin], a multiple of 16
  bool eof = false;
  int64_t file_end = kFileEndUnknown;  // file length once eof

  int64_t offset_of(size_t i) const {
    return begin_offset + static_cast<int64_t>(i - begin);
  }
};

// Carries the bytes from the row of `pos` on to the front and reads the
// next block behind them. Returns the new index of `pos`.
size_t refill(Zelk& z, Window& w, size_t pos) {
  size_t keep_from = pos - static_cast<size_t>(w.offset_of(pos) & 15);
  size_t keep = w.end - keep_from;
  size_t new_begin = kCarryRoom - keep;
  int64_t new_offset = w.offset_of(keep_from);
  std::memmove(w.buf + new_begin, w.buf + keep_from, keep);
  size_t new_pos = new_begin + (pos - keep_from);
  w.begin = new_begin;
  w.begin_offset = new_offset;
  // A pipe, FIFO or terminal may keep the read waiting: the keys act
  // meanwhile, and Esc or Backspace end the data here.
  size_t n = 0;
  if (z.reader.is_regular || wait_for_input(z, z.reader.file_handle))
    n = file_read_full(z.reader.file_handle, w.buf + kCarryRoom, kReadBlock, z.reader.is_regular);
  w.end = kCarryRoom + n;
  if (n < kReadBlock) {
    w.eof = true;
    w.file_end = w.offset_of(w.end);
    w.buf[w.end] = 0;
  }
  return new_pos;
}

// Counts and shows the match of alternative `alt` at buf[pos]. Under quiet
// mode the file's first match ends the run: nothing is written.
void take_match(Zelk& z, const Window& w, size_t pos, int alt) {
  int64_t o = w.offset_of(pos);
  z.file.byte_offset = o;
  z.file.match_len = z.pattern.pattern_len[alt];
  z.totals.total_matches += 1;
  z.file.file_match_count += 1;
  if (z.file.file_match_count == 1) {
    announce_file(z, z.file.current_file);
    if (run_stopping(z)) return;
  }
  int64_t r = o & 15;
  int64_t length = ((r + z.file.match_len) & ~int64_t{15}) + 16;
  dump_hex(z, o - r, w.buf + pos - r, length, w.file_end);
}

bool scan_stopped(const Zelk& z) {
  return z.flags.abort_requested || z.file.skip_rest_of_file || z.flags.quiet_done;
}

}  // namespace

int match_at(const PatternSet& pattern, const unsigned char* p, size_t avail) {
  for (int a = 0; a < pattern.pattern_count; ++a) {
    size_t len = static_cast<size_t>(pattern.pattern_len[a]);
    const unsigned char* text = pattern.pattern_text[a];
    if (len == 0 || len > avail || text[0] != p[0]) continue;
    if (std::memcmp(text + 1, p + 1, len - 1) == 0) return a;
  }
  return -1;
}

void scan_binary(Zelk& z) {
  CandidateFinder finder;  // the block search, bytes never folded
  build_finder(z.pattern, false, &finder);

  std::vector<unsigned char>& storage = z.reader.read_buf;
  // Behind the block: the 0 after the file's end, and room for the block
  // search to look a little past the window, as it may in the reader's.
  const size_t size = kCarryRoom + kReadBlock + 64;
  if (storage.size() < size) storage.resize(size);
  Window w;
  w.buf = storage.data();
  w.begin = w.end = kCarryRoom;
  size_t pos = w.end;
  size_t released = 0, polled = 0;
  if (z.reader.map_data) {
    // A mapped file is one window from its first byte to its last; nothing
    // past its end is ever read or written.
    w.buf = const_cast<unsigned char*>(z.reader.map_data);
    w.begin = pos = 0;
    w.end = z.reader.map_size;
    w.eof = true;
    w.file_end = static_cast<int64_t>(w.end);
  }

  while (!scan_stopped(z)) {
    if (!w.eof && w.end - pos < kNeedAfter) {
      pos = refill(z, w, pos);
      poll_keys(z);  // once per block
      continue;
    }
    if (pos >= w.end) break;  // the file has ended
    // Bytes before `limit` have everything a match at them needs in the
    // window; after the file's end every byte left can be taken.
    size_t limit = w.eof ? w.end : w.end - kNeedAfter + 1;
    const unsigned char* base = w.buf;
    while (pos < limit) {
      // The next byte where some alternative stands whole. An occurrence
      // found past `limit` is looked for again after the refill: one that
      // starts before it may run beyond the window's end.
      size_t step = z.reader.map_data ? std::min(limit, pos + kMappedStep) : limit;
      pos = std::min(step, find_occurrence(finder, z.pattern, base, pos, std::min(w.end, step + kNeedAfter)));
      if (z.reader.map_data && pos >= polled + kMappedStep) {
        poll_keys(z);  // once a step
        polled = pos;
        if (scan_stopped(z)) break;
      }
      if (z.reader.map_data && pos >= kReleaseLag + released + kReleaseEvery) {
        size_t upto = pos - kReleaseLag;
        file_release(base + released, upto - released);
        released = upto;
      }
      if (pos >= step) {
        if (step >= limit) break;
        continue;
      }
      // Of the alternatives that stand here, the first one is the match.
      int alt = match_at(z.pattern, base + pos, w.end - pos);
      if (alt >= 0) {
        poll_keys(z);
        take_match(z, w, pos, alt);
        if (scan_stopped(z)) break;
      }
      pos += 1;
    }
  }
  if (!scan_stopped(z)) z.file.byte_offset = w.offset_of(w.end) - 1;
  z.reader.read_pos = z.reader.read_end = 0;
  z.reader.read_eof = 1;
}
