// The scan keeps its data in the reader's buffer as one window over the file:
// a short carry of the previous block (from the row of the next byte to
// take) followed by one large block. A byte is taken only while the bytes a
// match at it could compare and dump (kNeedAfter) are in the window, or the
// file has ended; so comparisons and dumps are done in place, and a match
// that straddles two blocks is found with the file's true bytes. The bytes
// where no alternative stands are skipped by the block search that the text
// scans use; every byte is still tried, in order, against every alternative.
#include "search/binary_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "search/candidates.h"
#include "search/file_posix.h"
#include "search/map_guard.h"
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
size_t refill(ReaderState& r, Window& w, size_t pos) {
  size_t keep_from = pos - static_cast<size_t>(w.offset_of(pos) & 15);
  size_t keep = w.end - keep_from;
  size_t new_begin = kCarryRoom - keep;
  int64_t new_offset = w.offset_of(keep_from);
  std::memmove(w.buf + new_begin, w.buf + keep_from, keep);
  size_t new_pos = new_begin + (pos - keep_from);
  w.begin = new_begin;
  w.begin_offset = new_offset;
  size_t n = read_block(r, w.buf + kCarryRoom, kReadBlock);
  w.end = kCarryRoom + n;
  if (r.read_eof) {
    w.eof = true;
    w.file_end = w.offset_of(w.end);
    w.buf[w.end] = 0;
  }
  return new_pos;
}

// Reports the match of alternative `alt` at buf[pos] with its dump. False
// when the search ends here (quiet mode): nothing is dumped.
bool take_match(FileSearch& fs, const Window& w, size_t pos, int alt) {
  FileState& f = fs.file;
  int64_t o = w.offset_of(pos);
  f.match_len = fs.config->pattern.pattern_len[alt];
  f.file_match_count += 1;
  if (!fs.sink->on_match(f.file_match_count == 1)) return false;
  int64_t r = o & 15;
  int64_t length = ((r + f.match_len) & ~int64_t{15}) + 16;
  dump_hex(fs, o - r, w.buf + pos - r, length, w.file_end);
  return true;
}

// A mapped file found cut short (to `valid` bytes): the window ends there.
// True when it has.
bool clamp_to_cut(Window& w, size_t valid) {
  if (valid >= w.end) return false;
  w.end = valid;
  w.file_end = static_cast<int64_t>(valid);
  return true;
}

}  // namespace

int match_at(const PatternSet& pattern, const unsigned char* p, size_t avail) {
  for (int a = 0; a < pattern.pattern_count; ++a)
    if (alternative_at(pattern, a, p, 0, avail, false)) return a;
  return -1;
}

namespace {

// The bytes of the file taken from `from` up to `take_end` (a mapped file;
// a file read takes every byte from 0).
void scan(FileSearch& fs, size_t from, size_t take_end) {
  const CandidateFinder& finder = fs.config->binary_finder;
  const PatternSet& pattern = fs.config->pattern;
  ReaderState& rd = fs.reader;
  SearchSink& sink = *fs.sink;

  ByteBuffer& storage = rd.read_buf;
  // Behind the block: the 0 after the file's end, and room for the block
  // search to look a little past the window, as it may in the reader's.
  const size_t size = kCarryRoom + kReadBlock + 64;
  if (storage.size() < size) {
    // Not cleared: only what a read writes is looked at.
    if (!hold_bytes(storage, size)) {
      rd.read_error = ENOMEM;
      return;
    }
    std::memset(storage.data() + kCarryRoom + kReadBlock, 0, size - kCarryRoom - kReadBlock);
  }
  Window w;
  w.buf = storage.data();
  w.begin = w.end = kCarryRoom;
  // The file's first bytes may have been read already (to tell its kind by
  // them): they stand at the buffer's start and are the window's first
  // block; the next refill carries on behind them as after any block.
  if (rd.read_end > rd.read_pos) {
    w.begin = rd.read_pos;
    w.end = rd.read_end;
    if (rd.read_eof) {
      w.eof = true;
      w.file_end = static_cast<int64_t>(w.end - w.begin);
      w.buf[w.end] = 0;
    }
  } else {
    rd.read_eof = false;
  }
  size_t pos = w.begin;
  size_t released = 0, polled = 0;
  const bool mapped = rd.map_data != nullptr;
  const int guard = mapped ? rd.map_slot : -1;
  if (mapped) {
    // A mapped file is one window from its first byte to its last; nothing
    // past its end is ever read or written.
    w.buf = const_cast<unsigned char*>(rd.map_data);
    w.begin = 0;
    pos = released = polled = std::min(from, rd.map_size);
    w.end = rd.map_size;
    w.eof = true;
    w.file_end = static_cast<int64_t>(w.end);
  }

  bool ended = false;  // quiet mode's first match
  while (!ended && !sink.stopped()) {
    if (!w.eof && w.end - pos < kNeedAfter) {
      pos = refill(rd, w, pos);
      sink.poll();  // once per block
      continue;
    }
    if (pos >= std::min(w.end, take_end)) break;  // the file (or range) has ended
    // Bytes before `limit` have everything a match at them needs in the
    // window; after the file's end every byte left can be taken.
    size_t limit = w.eof ? std::min(w.end, take_end) : w.end - kNeedAfter + 1;
    const unsigned char* base = w.buf;
    while (pos < limit) {
      // The next byte where some alternative stands whole. An occurrence
      // found past `limit` is looked for again after the refill: one that
      // starts before it may run beyond the window's end.
      size_t step = mapped ? std::min(limit, pos + kMappedStep) : limit;
      pos = std::min(step, find_occurrence(finder, pattern, base, pos,
                                           std::min(w.end, step + kNeedAfter)));
      if (mapped && pos >= polled + kMappedStep) {
        sink.poll();  // once a step
        polled = pos;
        if (sink.stopped()) break;
        if (guard >= 0 && clamp_to_cut(w, guarded_valid(guard))) {
          limit = std::min(w.end, take_end);
          if (pos >= limit) break;
        }
      }
      if (mapped && pos >= kReleaseLag + released + kReleaseEvery) {
        size_t upto = pos - kReleaseLag;
        file_release(base + released, upto - released);
        released = upto;
      }
      if (pos >= step) {
        if (step >= limit) break;
        continue;
      }
      // A match in a mapped file is first checked against the file's
      // length now, so no zero read past a cut is matched or dumped.
      if (guard >= 0 && clamp_to_cut(w, guarded_valid_through(guard, pos + kNeedAfter))) {
        limit = std::min(w.end, take_end);
        if (pos >= limit) break;
      }
      // Of the alternatives that stand here, the first one is the match.
      int alt = match_at(pattern, base + pos, w.end - pos);
      if (alt >= 0) {
        sink.poll();
        if (!take_match(fs, w, pos, alt)) {
          ended = true;
          break;
        }
        if (sink.stopped()) break;
      }
      pos += 1;
    }
  }
  // A mapped file found cut before the range's end ends there.
  fs.file.text_ended = ended || (mapped && w.end < std::min(take_end, rd.map_size));
  rd.read_pos = rd.read_end = 0;
  rd.read_eof = true;
}

}  // namespace

void scan_binary(FileSearch& fs) { scan(fs, 0, SIZE_MAX); }

void scan_binary_range(FileSearch& fs, size_t from, size_t to) { scan(fs, from, to); }

void dump_hex(FileSearch& fs, int64_t start, const unsigned char* data,
              int64_t length, int64_t file_end) {
  FileState& f = fs.file;
  if (start < f.dumped_until) {
    int64_t k = f.dumped_until - start;
    start += k;
    data += k;
    length -= k;
    if (length <= 0) return;
  }
  f.dumped_until = start + length;

  DumpRow rows[kDumpRowsMax];
  int count = 0;
  for (int64_t j = 0; j < length && count < kDumpRowsMax; j += kDumpRowBytes) {
    int64_t offset = start + j;
    int64_t left = file_end - offset;
    int in_file = left >= kDumpRowBytes ? kDumpRowBytes : static_cast<int>(left);
    rows[count].len =
        static_cast<uint8_t>(format_dump_row(rows[count].text, offset, data + j, in_file));
    rows[count].offset = offset;
    ++count;
  }
  fs.sink->on_dump(rows, count);
}
