// The chunks of the file being shown form a ring of slots, as the files of
// the run do: chunk k is in slot k % ring_. Workers take the next chunk
// nobody has taken, but never the one shown next, which the showing thread
// searches itself when nobody has started it; a chunk is taken only while
// its slot is free (fewer than ring_ chunks ahead of the one shown) and the
// record pool has room.
#include "files/chunk_ahead.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "search/file_posix.h"

namespace {

enum ChunkState : int { kQueued, kRecorded, kShowHere };

constexpr int kWaitPollMs = 20;
// The mapped pages before the chunks being searched are let go of in steps
// of this size (a large page of the file may be mapped whole), up to a
// little before the chunk shown last, behind which no search looks.
constexpr size_t kReleaseStep = 2 * 1024 * 1024;
constexpr size_t kReleaseLag = 128 * 1024;

}  // namespace

struct ChunkAhead::Slot {
  std::atomic<int> state{kQueued};
  RecordedChunk chunk;
};

ChunkAhead::ChunkAhead(uint64_t split_from, size_t chunk_bytes, size_t ahead, size_t worker_line,
                       const ChunkAheadContext& context)
    : split_from_(split_from),
      chunk_bytes_(std::max<size_t>(chunk_bytes, 1)),
      worker_line_(worker_line),
      c_(context) {
  ring_ = std::max<size_t>(ahead, 2);
  helper_.config = c_.config;
  slots_ = std::make_unique<Slot[]>(ring_);
}

ChunkAhead::~ChunkAhead() = default;

bool ChunkAhead::claim(size_t* index) {
  size_t c = next_claim_.load();
  for (;;) {
    const size_t first = first_.load();
    if (c >= count_.load() || c <= first || c >= first + ring_ ||
        c_.pool->in_use() >= c_.claim_below)
      return false;
    if (next_claim_.compare_exchange_weak(c, c + 1)) {
      *index = c;
      return true;
    }
  }
}

bool ChunkAhead::has_work() const {
  if (!active_.load()) return false;
  const size_t c = next_claim_.load(), first = first_.load();
  return c < count_.load() && c > first && c < first + ring_ && c_.pool->in_use() < c_.claim_below;
}

bool ChunkAhead::work(FileSearch& fs) {
  busy_.fetch_add(1);
  size_t k = 0;
  if (!active_.load() || !claim(&k)) {
    busy_.fetch_sub(1);
    return false;
  }
  Slot& s = slots_[k % ring_];
  // The worker's reader is lent the file's mapping for the chunk.
  ReaderState& r = fs.reader;
  r.map_data = data_;
  r.map_size = size_;
  r.map_slot = map_slot_;
  fs.file = plan_;
  s.chunk.range = chunk_range(data_, size_, chunk_bytes_, k, plan_.is_text);
  // A line longer than a worker holds (under /g, or with a CR, it is
  // copied) is left to the showing thread with its chunk.
  const bool usable = s.chunk.range.to - s.chunk.range.from <= chunk_bytes_ + worker_line_ &&
                      record_one(fs, &s.chunk);
  r.map_data = nullptr;
  r.map_size = 0;
  r.map_slot = -1;
  release_pages();
  s.state.store(usable ? kRecorded : kShowHere);
  // The showing thread waits only for the chunk shown next.
  if (first_.load() == k) {
    std::lock_guard<std::mutex> lock(mu_);
    shower_.notify_all();
  }
  busy_.fetch_sub(1);
  return true;
}

bool ChunkAhead::record_one(FileSearch& fs, RecordedChunk* chunk) {
  const bool quiet = c_.config->settings.quiet != 0;
  if (!c_.print) return record_chunk(fs, *c_.pool, c_.share, &cancel_, chunk);
  // Printed without its lines' numbers, which the showing thread knows.
  PrintingSink sink(&chunk->record, c_.pool, c_.share, quiet, &cancel_, *c_.print,
                    fs.file.tab_size, nullptr);
  return record_chunk(fs, sink, *c_.pool, &cancel_, chunk);
}

bool ChunkAhead::search(FileSearch& fs) {
  const ReaderState& r = fs.reader;
  if (!r.map_data || r.map_size < split_from_) return false;
  plan_ = fs.file;
  data_ = r.map_data;
  size_ = r.map_size;
  map_slot_ = r.map_slot;
  count_.store(chunk_count(size_, chunk_bytes_));
  first_.store(0);
  next_claim_.store(0);
  shown_to_.store(0);
  released_to_.store(0);
  cancel_.store(false);
  active_.store(true);
  show_chunks(fs);
  finish();
  return true;
}

void ChunkAhead::release_pages() {
  const size_t shown = shown_to_.load();
  if (shown < kReleaseLag + kReleaseStep) return;
  const size_t to = (shown - kReleaseLag) & ~(kReleaseStep - 1);
  size_t from = released_to_.load();
  if (to > from && released_to_.compare_exchange_strong(from, to))
    file_release(data_ + from, to - from);
}

void ChunkAhead::show_chunks(FileSearch& fs) {
  SearchSink& sink = *fs.sink;
  ChunkCarry carry;
  const size_t count = count_.load();
  for (size_t k = 0; k < count && !carry.ended; ++k) {
    if (sink.stopped()) break;
    Slot& s = slots_[k % ring_];
    size_t expected = k;
    const bool here = next_claim_.compare_exchange_strong(expected, k + 1);
    if (here) {
      c_.wake_workers(c_.ctx, k == 0);  // the chunks after it may be taken now
      s.chunk.range = chunk_range(data_, size_, chunk_bytes_, k, plan_.is_text);
    } else {
      // While a worker searches the chunk to show next, this thread
      // searches a later one as a worker would: a worker may be kept off
      // its CPU for a while, and the chunks after it then wait for room.
      while (s.state.load() == kQueued && work(helper_)) {
      }
      std::unique_lock<std::mutex> lock(mu_);
      while (s.state.load() == kQueued) {
        if (shower_.wait_for(lock, std::chrono::milliseconds(kWaitPollMs),
                             [&] { return s.state.load() != kQueued; }))
          break;
        // A chunk that takes long: Esc and Ctrl-C are looked for meanwhile.
        lock.unlock();
        if (c_.poll_waiting(c_.ctx)) cancel_.store(true);
        lock.lock();
      }
      lock.unlock();
      if (sink.stopped()) break;
    }
    const bool recorded = !here && s.state.load() == kRecorded;
    const bool replayed = show_chunk(fs, s.chunk.range, recorded ? &s.chunk : nullptr, &carry);
    (replayed ? replayed_ : shown_here_) += 1;
    // The workers let go of the pages of the chunks they search.
    if (!recorded) release_pages();
    release_record(&s.chunk.record, *c_.pool);
    s.state.store(kQueued);
    shown_to_.store(s.chunk.range.from);
    first_.store(k + 1);
    c_.wake_workers(c_.ctx, false);  // room for one more chunk ahead
  }
}

void ChunkAhead::finish() {
  active_.store(false);
  cancel_.store(true);
  // Workers still inside a chunk stop at its next poll.
  while (busy_.load() != 0) std::this_thread::yield();
  for (size_t k = first_.load(); k < next_claim_.load(); ++k) {
    Slot& s = slots_[k % ring_];
    release_record(&s.chunk.record, *c_.pool);
    s.state.store(kQueued);
  }
  data_ = nullptr;
  size_ = 0;
  map_slot_ = -1;
  count_.store(0);
}
