// Events are a tag byte and their fields in host byte order, each within
// one chunk; a record is only ever read by the process that wrote it.
#include "search/record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Packs a search's events into pooled chunks and later decodes them, in order, into another sink.
// The recording sink writes each event through room(), which extends the record's last chunk or
// links a new one; replay_record walks the chunks and switches on the tags. An event's field order
// and widths are spelled out twice, in its recording method and in its replay case, and the two
// must change together. Chunks go back to the pool through release_record, which must wait for the
// replay to finish, as replayed lines point into them.
enum Tag : unsigned char {
  kPoll = 'P',
  kMatch = 'M',
  kFirstMatch = 'F',
  kLine = 'L',        // int64 number, uint8 last_owed, uint32 len, bytes
  kMarks = 'K',       // uint64 first, uint32 count, then count spans
  kGroupEnd = 'G',
  kDump = 'D',        // uint8 count, then each row: int64 offset, uint8 len, bytes
  // Printed ahead:
  kText = 'T',          // int64 matches, uint32 len, bytes
  kPrintedLine = 'N',   // uint8 flags, int64 number, uint32 len, bytes
  kPrintedDump = 'R',   // uint8 count, then each row: int64 offset, uint8 len, len + 1 bytes
};

// The flags of a printed line.
enum : unsigned char { kLastOwed = 1, kMatched = 2, kHeadOwed = 4 };

constexpr size_t kTextHead = 1 + sizeof(int64_t) + sizeof(uint32_t);

constexpr size_t kChunkRoom = sizeof(RecordChunk::data);

// Copied with memcpy because fields follow one another without padding, so p may be unaligned for
// T. The returned pointer is where the next field goes.
template <typename T>
unsigned char* put(unsigned char* p, T value) {
  std::memcpy(p, &value, sizeof value);
  return p + sizeof value;
}

// Moves the caller's p past the value, so the calls must come in the order the fields were
// written.
template <typename T>
T get(const unsigned char*& p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return value;
}

// Room for the spans of one replayed line; reused by the thread that
// replays.
MatchSpan* marks_room(size_t count) {
  // The buffer only grows, and the next call on the same thread may hand out the same memory, so
  // the spans of one kMarks event last until the next one is replayed.
  thread_local std::vector<MatchSpan> spans;
  if (spans.size() < count) spans.resize(count);
  return spans.data();
}

}  // namespace

RecordChunk* ChunkPool::take() {
  std::lock_guard<ShortLock> lock(mu_);
  RecordChunk* c = free_;
  if (c) {
    free_ = c->next;
  } else {
    // Chunks are never freed one by one, so the length of made_ counts those in use and those
    // free; with the free list empty, reaching the limit means all are out.
    if (made_.size() >= limit_) return nullptr;
    // Memory the process cannot get leaves the record without room: its
    // file is then searched where it is shown.
    c = new (std::nothrow) RecordChunk;
    if (!c) return nullptr;
    made_.emplace_back(c);
  }
  // A reused chunk still carries its free-list link; left in place, it would tie the record to
  // chunks that are free.
  c->next = nullptr;
  c->used = 0;
  in_use_.fetch_add(1);
  return c;
}

// Finds the tail before taking the lock, as the list still belongs to the caller, so the locked
// part is a short splice however long the list is.
void ChunkPool::give_back(RecordChunk* first) {
  if (!first) return;
  size_t n = 1;
  RecordChunk* last = first;
  while (last->next) {
    last = last->next;
    ++n;
  }
  std::lock_guard<ShortLock> lock(mu_);
  last->next = free_;
  free_ = first;
  in_use_.fetch_sub(n);
}

// The lock is taken only when the stash is empty. in_use_ goes up by the whole batch at the
// refill, so handing out a chunk from the stash leaves it alone. With a limit of 1024 the batch is
// 8; with 100 it is 1.
RecordChunk* ChunkPool::take(ChunkStash* stash) {
  if (!stash->free) {
    std::lock_guard<ShortLock> lock(mu_);
    size_t got = 0;
    while (got < stash_batch_) {
      RecordChunk* c = free_;
      if (c) {
        free_ = c->next;
      } else {
        if (made_.size() >= limit_) break;
        c = new (std::nothrow) RecordChunk;
        if (!c) break;
        made_.emplace_back(c);
      }
      c->next = stash->free;
      stash->free = c;
      ++got;
    }
    stash->count = got;
    in_use_.fetch_add(got);
    if (!stash->free) return nullptr;
  }
  RecordChunk* c = stash->free;
  stash->free = c->next;
  --stash->count;
  c->next = nullptr;
  c->used = 0;
  return c;
}

void ChunkPool::give_back(ChunkStash* stash) {
  give_back(stash->free);
  *stash = ChunkStash{};
}

void release_record(SearchRecord* record, ChunkPool& pool) {
  pool.give_back(record->first);
  *record = SearchRecord{};
}

RecordingSink::RecordingSink(SearchRecord* record, ChunkPool* pool, size_t max_chunks,
                             bool quiet, const std::atomic<bool>* stop, ChunkStash* stash)
    : record_(record),
      pool_(pool),
      stash_(stash),
      max_chunks_(max_chunks),
      quiet_(quiet),
      stop_(stop) {}

// Reserves the n bytes at once by raising used, so a caller that gets a pointer must fill all of
// them. Events never straddle chunks: where pointers take 8 bytes a chunk holds 16368, so with
// used at 16000 and n at 500 a new chunk is linked and the last 368 bytes stay unused.
unsigned char* RecordingSink::room(size_t n) {
  // Any new event ends the run of text that put_text could extend; put_text sets the pointer again
  // after its own call.
  open_text_ = nullptr;
  RecordChunk* last = record_->last;
  if (last && last->used + n <= kChunkRoom) {
    unsigned char* p = last->data + last->used;
    last->used += n;
    return p;
  }
  RecordChunk* c = nullptr;
  if (n <= kChunkRoom && record_->chunks < max_chunks_) c = stash_ ? pool_->take(stash_) : pool_->take();
  if (!c) {
    overflowed_ = stopped_ = true;
    return nullptr;
  }
  if (last)
    last->next = c;
  else
    record_->first = c;
  record_->last = c;
  record_->chunks += 1;
  c->used = n;
  return c->data;
}

void RecordingSink::put_tag(unsigned char tag) {
  if (unsigned char* p = room(1)) {
    *p = tag;
    last_tag_ = tag;
  }
}

bool RecordingSink::put_match(bool first) {
  put_tag(first ? kFirstMatch : kMatch);
  if (overflowed_) return false;
  if (quiet_) {
    stopped_ = true;  // the run ends at the first match shown
    return false;
  }
  return true;
}

bool RecordingSink::on_match(bool first) { return put_match(first); }

void RecordingSink::on_line(int64_t number, const unsigned char* text, size_t len,
                            bool last_owed) {
  // The tag, the number, the last-owed flag, the length, then the bytes.
  constexpr size_t kLineHead = 1 + sizeof(int64_t) + 1 + sizeof(uint32_t);
  // For a 100-byte line this asks for 114 bytes. Having room also means that len fits a chunk, so
  // the cast to uint32_t below loses nothing.
  unsigned char* p = room(kLineHead + len);
  if (!p) return;
  *p++ = kLine;
  p = put<int64_t>(p, number);
  *p++ = last_owed ? 1 : 0;
  p = put<uint32_t>(p, static_cast<uint32_t>(len));
  std::memcpy(p, text, len);
  last_tag_ = kLine;
}

void RecordingSink::on_marks(const LineMarks& m) {
  // 13 bytes and 8 for each span: three spans take 37, and a chunk of 16368 bytes holds at most
  // 2044.
  const size_t n = 1 + sizeof(uint64_t) + sizeof(uint32_t) + m.count * sizeof(MatchSpan);
  // Marks found as the line is printed belong to a line too long for a
  // record.
  if (m.count > UINT32_MAX || m.source) {
    overflowed_ = stopped_ = true;
    return;
  }
  unsigned char* p = room(n);
  if (!p) return;
  *p++ = kMarks;
  p = put<uint64_t>(p, m.first);
  p = put<uint32_t>(p, static_cast<uint32_t>(m.count));
  if (m.count) std::memcpy(p, m.spans, m.count * sizeof(MatchSpan));
  last_tag_ = kMarks;
}

void RecordingSink::on_group_end() { put_tag(kGroupEnd); }

void RecordingSink::on_dump(const DumpRow* rows, int count) {
  size_t n = 2;
  for (int i = 0; i < count; ++i) n += sizeof(int64_t) + 1 + rows[i].len;
  unsigned char* p = room(n);
  if (!p) return;
  *p++ = kDump;
  *p++ = static_cast<unsigned char>(count);
  for (int i = 0; i < count; ++i) {
    p = put<int64_t>(p, rows[i].offset);
    *p++ = rows[i].len;
    std::memcpy(p, rows[i].text, rows[i].len);
    p += rows[i].len;
  }
  last_tag_ = kDump;
}

void RecordingSink::put_text(int64_t matches, const unsigned char* bytes, size_t len) {
  RecordChunk* last = record_->last;
  // While open_text_ is set, its event is the last thing in the last chunk, so bytes can be
  // appended behind it and its head updated in place. An event of 2 matches and 40 bytes followed
  // by 1 match and 30 bytes becomes one of 3 and 70.
  if (open_text_ && last->used + len <= kChunkRoom) {
    if (len) std::memcpy(last->data + last->used, bytes, len);
    last->used += len;
    unsigned char* head = open_text_ + 1;
    int64_t m;
    uint32_t n;
    std::memcpy(&m, head, sizeof m);
    std::memcpy(&n, head + sizeof m, sizeof n);
    m += matches;
    n += static_cast<uint32_t>(len);
    std::memcpy(head, &m, sizeof m);
    std::memcpy(head + sizeof m, &n, sizeof n);
    return;
  }
  unsigned char* p = room(kTextHead + len);
  if (!p) return;
  unsigned char* start = p;
  *p++ = kText;
  p = put<int64_t>(p, matches);
  p = put<uint32_t>(p, static_cast<uint32_t>(len));
  if (len) std::memcpy(p, bytes, len);
  last_tag_ = kText;
  open_text_ = start;
}

// The three flags share a byte: a matched line with last_owed set and head_owed clear is stored as
// 3.
void RecordingSink::put_printed_line(const PrintedLine& line) {
  constexpr size_t kHead = 1 + 1 + sizeof(int64_t) + sizeof(uint32_t);
  unsigned char* p = room(kHead + line.len);
  if (!p) return;
  *p++ = kPrintedLine;
  *p++ = static_cast<unsigned char>((line.last_owed ? kLastOwed : 0) | (line.matched ? kMatched : 0) |
                                    (line.head_owed ? kHeadOwed : 0));
  p = put<int64_t>(p, line.number);
  p = put<uint32_t>(p, static_cast<uint32_t>(line.len));
  std::memcpy(p, line.bytes, line.len);
  last_tag_ = kPrintedLine;
}

void RecordingSink::put_printed_dump(const PrintedRow* rows, int count) {
  size_t n = 2;
  for (int i = 0; i < count; ++i) n += sizeof(int64_t) + 1 + static_cast<size_t>(rows[i].len) + 1;
  unsigned char* p = room(n);
  if (!p) return;
  *p++ = kPrintedDump;
  *p++ = static_cast<unsigned char>(count);
  for (int i = 0; i < count; ++i) {
    p = put<int64_t>(p, rows[i].offset);
    *p++ = static_cast<unsigned char>(rows[i].len);
    std::memcpy(p, rows[i].bytes, static_cast<size_t>(rows[i].len) + 1);
    p += rows[i].len + 1;
  }
  last_tag_ = kPrintedDump;
}

void RecordingSink::poll() {
  stop_asked();
  // Polls with nothing between them are one, and the replay polls before
  // the first event on its own: a file without events needs no chunk.
  if (stopped_ || last_tag_ == kPoll || record_->first == nullptr) return;
  put_tag(kPoll);
}

void replay_record(const SearchRecord& record, ReplaySink& sink) {
  if (sink.stopped()) return;
  sink.poll();
  for (const RecordChunk* c = record.first; c; c = c->next) {
    const unsigned char* p = c->data;
    const unsigned char* end = p + c->used;
    while (p < end) {
      unsigned char tag = *p++;
      switch (tag) {
        case kPoll:
          // A stop is noticed at poll events; between them, only a callback returning false ends
          // the replay.
          if (sink.stopped()) return;
          sink.poll();
          break;
        case kMatch:
        case kFirstMatch:
          if (!sink.on_match(tag == kFirstMatch)) return;
          break;
        case kLine: {
          int64_t number = get<int64_t>(p);
          bool last_owed = *p++ != 0;
          uint32_t len = get<uint32_t>(p);
          // The sink gets a pointer into the chunk, not a copy, so the text lasts only as long as
          // the record keeps its chunks.
          sink.on_line(number, p, len, last_owed);
          p += len;
          break;
        }
        case kMarks: {
          LineMarks m;
          m.first = static_cast<size_t>(get<uint64_t>(p));
          m.count = get<uint32_t>(p);
          // Spans are copied out: the chunk's bytes need not be aligned.
          MatchSpan* spans = marks_room(m.count);
          if (m.count) std::memcpy(spans, p, m.count * sizeof(MatchSpan));
          p += m.count * sizeof(MatchSpan);
          m.spans = spans;
          sink.on_marks(m);
          break;
        }
        case kGroupEnd:
          sink.on_group_end();
          break;
        case kDump: {
          int count = *p++;
          DumpRow rows[kDumpRowsMax];
          for (int i = 0; i < count && i < kDumpRowsMax; ++i) {
            rows[i].offset = get<int64_t>(p);
            rows[i].len = *p++;
            std::memcpy(rows[i].text, p, rows[i].len);
            // Recorded text has no terminator, so one is added here; rows[i].text needs room for
            // len + 1 bytes.
            rows[i].text[rows[i].len] = '\0';
            p += rows[i].len;
          }
          sink.on_dump(rows, count);
          break;
        }
        case kText: {
          const int64_t matches = get<int64_t>(p);
          const uint32_t len = get<uint32_t>(p);
          if (!sink.on_printed_text(matches, p, len)) return;
          p += len;
          break;
        }
        case kPrintedLine: {
          PrintedLine line;
          const unsigned char flags = *p++;
          line.last_owed = (flags & kLastOwed) != 0;
          line.matched = (flags & kMatched) != 0;
          line.head_owed = (flags & kHeadOwed) != 0;
          line.number = get<int64_t>(p);
          line.len = get<uint32_t>(p);
          line.bytes = p;
          p += line.len;
          if (!sink.on_printed_line(line)) return;
          break;
        }
        case kPrintedDump: {
          const int count = *p++;
          PrintedRow rows[kDumpRowsMax];
          for (int i = 0; i < count && i < kDumpRowsMax; ++i) {
            rows[i].offset = get<int64_t>(p);
            rows[i].len = *p++;
            rows[i].bytes = p;
            p += rows[i].len + 1;
          }
          if (!sink.on_printed_dump(rows, count)) return;
          break;
        }
        default:
          return;  // never written
      }
    }
  }
}
