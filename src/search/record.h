// The events of one file's search, kept to be shown later: a worker thread
// searches a file ahead into a record, and the showing thread replays it
// into the sink that shows at once, which then writes, pauses and takes keys
// exactly as if the file were searched there and then. Most records hold
// the printed bytes of the lines rather than the lines as read
// (console/print_ahead.h). Records are made of
// fixed chunks from one pool with a fixed limit, so the memory they hold
// stays bounded and nothing is allocated once the pool is warm.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "base/short_lock.h"
#include "search/sink.h"

// A line as a thread searching ahead printed it (console/print_ahead.h):
// the bytes the showing thread writes, and what it needs to page them.
struct PrintedLine {
  int64_t number = 0;  // as on_line had it
  const unsigned char* bytes = nullptr;
  size_t len = 0;
  bool last_owed = false;  // as on_line had it
  bool matched = false;    // it had marks: shown because it matched
  // The bytes lack the number's part ("%6d: ", --vimgrep's "PATH:LINE:"),
  // written where the line is shown: a chunk of a large file is printed
  // before the count of the lines ahead of it is known.
  bool head_owed = false;
};

// A dump row as printed ahead: `len` columns, its bytes and newline, and
// the file offset of the row.
struct PrintedRow {
  const unsigned char* bytes = nullptr;
  int len = 0;
  int64_t offset = 0;
};

// Where a record is replayed: the events of the search, and those of the
// bytes a sink printing ahead kept for them. Each of the latter returns
// false when the replay is to end there.
class ReplaySink : public SearchSink {
 public:
  // A run of printed output, in a run that never pauses: `matches`
  // matches counted, then `bytes` written.
  virtual bool on_printed_text(int64_t /*matches*/, const unsigned char* /*bytes*/,
                               size_t /*len*/) {
    return false;
  }
  virtual bool on_printed_line(const PrintedLine&) { return false; }
  virtual bool on_printed_dump(const PrintedRow*, int /*count*/) { return false; }
};

constexpr size_t kRecordChunkBytes = 16384;

struct RecordChunk {
  RecordChunk* next = nullptr;
  size_t used = 0;
  unsigned char data[kRecordChunkBytes - 2 * sizeof(void*)];
};

// A thread's own few free chunks, taken from the pool several at a time so
// that the pool's lock is taken once for them; they count as in use.
struct ChunkStash {
  RecordChunk* free = nullptr;
  size_t count = 0;
};

// Chunks for records, at most `limit` of them; safe to use from any thread.
class ChunkPool {
 public:
  // Room for the list of chunks is taken at once, so that making a chunk
  // allocates nothing else.
  explicit ChunkPool(size_t limit)
      : limit_(limit), stash_batch_(limit / 128 > 1 ? limit / 128 : 1) {
    made_.reserve(limit);
  }
  // A chunk, or null when all `limit` are in use or no memory is left.
  RecordChunk* take();
  // The same, from `stash`, which an empty one refills first with up to a
  // 128th of the pool.
  RecordChunk* take(ChunkStash* stash);
  // Gives the chunks of `stash` back.
  void give_back(ChunkStash* stash);
  // Gives back a list of chunks linked by `next`.
  void give_back(RecordChunk* first);
  size_t in_use() const { return in_use_.load(); }
  size_t limit() const { return limit_; }

 private:
  const size_t limit_;
  const size_t stash_batch_;
  ShortLock mu_;
  RecordChunk* free_ = nullptr;
  std::vector<std::unique_ptr<RecordChunk>> made_;
  std::atomic<size_t> in_use_{0};
};

struct SearchRecord {
  RecordChunk* first = nullptr;
  RecordChunk* last = nullptr;
  size_t chunks = 0;
  // The file was searched as text: false for a binary one, also one that
  // is binary only by its first bytes.
  bool is_text = true;
};

// Gives the record's chunks back to the pool and empties it.
void release_record(SearchRecord* record, ChunkPool& pool);

// A sink that records. It stops the search, and the record is of no use
// (overflowed()), once the record would need more than `max_chunks` chunks,
// an event larger than a chunk, or a chunk the pool has not got; it also
// stops once `stop` is set, and under quiet mode after the first match.
// What it records is the search's events as they come; a sink that prints
// ahead (console/print_ahead.h) records what they print, with the put_*
// events below.
class RecordingSink : public SearchSink {
 public:
  RecordingSink(SearchRecord* record, ChunkPool* pool, size_t max_chunks, bool quiet,
                const std::atomic<bool>* stop, ChunkStash* stash = nullptr);
  bool on_match(bool first) override;
  void on_line(int64_t number, const unsigned char* text, size_t len, bool last_owed) override;
  void on_marks(const LineMarks& m) override;
  void on_group_end() override;
  void on_dump(const DumpRow* rows, int count) override;
  void poll() override;
  bool stopped() const override { return stopped_; }
  bool overflowed() const { return overflowed_; }

 protected:
  // Room for an event of n bytes, contiguous; null (and overflowed) when
  // there is none.
  unsigned char* room(size_t n);
  void put_tag(unsigned char tag);
  // A match counted (on_match's), and its quiet-mode end; false when the
  // search is to end.
  bool put_match(bool first);
  // Printed output that needs no paging: `matches` matches counted, then
  // `len` bytes written. Follows on the text put last when nothing came
  // between them, in one event.
  void put_text(int64_t matches, const unsigned char* bytes, size_t len);
  void put_printed_line(const PrintedLine& line);
  void put_printed_dump(const PrintedRow* rows, int count);
  // Whether the run is to stop (`stop` set); the search stops then.
  bool stop_asked() {
    if (stop_->load(std::memory_order_relaxed)) stopped_ = true;
    return stopped_;
  }

  SearchRecord* record_;
  ChunkPool* pool_;
  ChunkStash* stash_;  // the thread's own chunks, taken first; may be null
  size_t max_chunks_;
  bool quiet_;
  const std::atomic<bool>* stop_;
  unsigned char last_tag_ = 0;
  bool stopped_ = false;
  bool overflowed_ = false;
  unsigned char* open_text_ = nullptr;  // the text event put last, while nothing followed
};

// Feeds the recorded events to `sink` in order. At each point where the
// search looked at the keys (and before the first event), the sink looks
// at them too, and the replay ends there once the sink says stop; it also
// ends where on_match says so.
void replay_record(const SearchRecord& record, ReplaySink& sink);
