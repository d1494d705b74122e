// One large file searched in chunks on the search threads while it is
// shown. The showing thread maps the file and goes down its chunks in order:
// it replays a chunk a worker has searched into a record, waits for one in
// progress, and searches itself a chunk nobody has started, or one whose
// record cannot be used: it outgrew its share, its search began in a state
// (a comment or a display group open) that the chunk before it did not end
// in, or the file was cut short since. Line numbers, the file's first match and the dump rows are
// carried from chunk to chunk as they are shown, so the output is that of
// the file searched from start to end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "console/print_ahead.h"
#include "files/order_ring.h"
#include "files/waiter.h"
#include "search/chunk_search.h"
#include "search/file_search.h"
#include "search/record.h"

// What the chunks of a large file call back into: the run they are part of.
class ChunkHost {
 public:
  // Wakes a worker, or all: there are chunks to search.
  virtual void wake_workers(bool all) = 0;
  // Called about every 20 ms while the showing thread waits for a chunk;
  // true when the run is to stop.
  virtual bool poll_waiting() = 0;

 protected:
  ~ChunkHost() = default;
};

struct ChunkAheadContext {
  const SearchConfig* config = nullptr;
  ChunkPool* pool = nullptr;
  size_t share = 0;        // record chunks a chunk's record may hold
  // How a chunk's record is printed; null: it keeps the search's events.
  const PrintAhead* print = nullptr;
  size_t claim_below = 0;  // a chunk is started only while fewer are in use
  ChunkHost* host = nullptr;
  // How long the showing thread looks again before it sleeps.
  std::chrono::nanoseconds spin = std::chrono::microseconds(150);
};

class ChunkAhead : public SplitSearch {
 public:
  // Files of `split_from` bytes or more are searched in chunks of
  // `chunk_bytes`, at most `ahead` of them ahead of the one shown; a worker
  // leaves a chunk with a line longer than `worker_line` to the showing
  // thread.
  ChunkAhead(uint64_t split_from, size_t chunk_bytes, size_t ahead, size_t worker_line,
             const ChunkAheadContext& context);
  ~ChunkAhead() override;

  // The showing thread: searches a large mapped file in chunks.
  bool search(FileSearch& fs) override;
  // A worker: searches the next chunk nobody has taken, with `fs` (its own
  // search, whose reader is borrowed for the chunk). False when there was
  // none to take.
  bool work(FileSearch& fs);
  // Whether a worker would find a chunk to take.
  bool has_work() const;
  // For the tests: chunks shown from a record, and searched where shown.
  size_t parts_replayed() const { return replayed_; }
  size_t parts_shown_here() const { return shown_here_; }

 private:
  struct Slot;
  // Whether the record pool has room for a chunk's record.
  bool pool_room() const;
  // A worker leaves work().
  void leave_work();
  // Searches a claimed chunk into its record; false when it is of no use.
  bool record_one(FileSearch& fs, RecordedChunk* chunk);
  void show_chunks(FileSearch& fs);
  void finish();
  // Lets go of the mapped pages no search looks at any more.
  void release_pages();

  const uint64_t split_from_;
  const size_t chunk_bytes_;
  const size_t worker_line_;
  const ChunkAheadContext c_;
  // The chunks of the file being shown: their states and their records.
  OrderRing order_;
  std::unique_ptr<Slot[]> slots_;
  FileSearch helper_;  // the showing thread's, for chunks it searches ahead

  // The file being shown, while `active_`.
  std::atomic<bool> active_{false};
  std::atomic<bool> cancel_{false};  // its search ends: workers drop their chunks
  std::atomic<int> busy_{0};         // workers inside work() past the active check
  FileState plan_;                   // the file's kind and modes
  MappingLoan loan_;  // its mapping, lent to the workers for their chunks
  std::atomic<size_t> shown_to_{0};  // where the chunk shown last begins
  std::atomic<size_t> released_to_{0};  // pages before this are let go of

  size_t replayed_ = 0;
  size_t shown_here_ = 0;

  // Where the showing thread waits for the workers to leave a file.
  Waiter quiet_;
};
