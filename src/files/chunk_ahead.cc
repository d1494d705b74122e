// The chunks of the file being shown are the items of an in-order ring
// (files/order_ring.h), as the files of the run are: workers take the next
// chunk nobody has taken, but never the one shown next, which the showing
// thread searches itself when nobody has started it; a chunk is taken only
// while its slot is free and the record pool has room.
#include "files/chunk_ahead.h"

#include <algorithm>
#include <chrono>

#include "search/file_posix.h"

namespace {

constexpr int kWaitPollMs = 20;
// The mapped pages before the chunks being searched are let go of in steps
// of this size (a large page of the file may be mapped whole), up to a
// little before the chunk shown last, behind which no search looks.
constexpr size_t kReleaseStep = 2 * 1024 * 1024;
constexpr size_t kReleaseLag = 128 * 1024;

}  // namespace

struct ChunkAhead::Slot {
  RecordedChunk chunk;
};

ChunkAhead::ChunkAhead(uint64_t split_from, size_t chunk_bytes, size_t ahead, size_t worker_line,
                       const ChunkAheadContext& context)
    : split_from_(split_from),
      chunk_bytes_(std::max<size_t>(chunk_bytes, 1)),
      worker_line_(worker_line),
      c_(context),
      order_(std::max<size_t>(ahead, 2), context.spin),
      quiet_(context.spin) {
  helper_.config = c_.config;
  slots_ = std::make_unique<Slot[]>(order_.slots());
}

ChunkAhead::~ChunkAhead() = default;

bool ChunkAhead::pool_room() const { return c_.pool->in_use() < c_.claim_below; }

bool ChunkAhead::has_work() const {
  return active_.load() && order_.has_claimable() && pool_room();
}

bool ChunkAhead::work(FileSearch& fs) {
  busy_.fetch_add(1);
  size_t k = 0;
  if (!active_.load() || !order_.claim(&k, pool_room())) {
    leave_work();
    return false;
  }
  Slot& s = slots_[order_.slot_of(k)];
  // The worker's reader is lent the file's mapping for the chunk.
  ReaderState& r = fs.reader;
  lend_mapping(r, loan_);
  fs.file = plan_;
  s.chunk.range = chunk_range(loan_.data, loan_.size, chunk_bytes_, k, plan_.is_text);
  // A line longer than a worker holds (under /g, or with a CR, it is
  // copied) is left to the showing thread with its chunk.
  const bool usable = s.chunk.range.to - s.chunk.range.from <= chunk_bytes_ + worker_line_ &&
                      record_one(fs, &s.chunk);
  end_mapping_loan(r);
  release_pages();
  order_.finish(k, usable ? OrderRing::kDone : OrderRing::kShowHere);
  leave_work();
  return true;
}

void ChunkAhead::leave_work() {
  // The last worker out wakes the showing thread when it waits for them
  // all to leave (finish()).
  if (busy_.fetch_sub(1) == 1 && !active_.load()) quiet_.wake_all();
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
  loan_ = mapping_of(r);
  order_.restart(chunk_count(loan_.size, chunk_bytes_));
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
    file_release(loan_.data + from, to - from);
}

void ChunkAhead::show_chunks(FileSearch& fs) {
  SearchSink& sink = *fs.sink;
  ChunkCarry carry;
  const size_t count = order_.listed();
  for (size_t k = 0; k < count && !carry.ended; ++k) {
    if (sink.stopped()) break;
    Slot& s = slots_[order_.slot_of(k)];
    const bool here = order_.take_here(k);
    bool recorded = false;
    if (here) {
      c_.host->wake_workers(k == 0);  // the chunks after it may be taken now
      s.chunk.range = chunk_range(loan_.data, loan_.size, chunk_bytes_, k, plan_.is_text);
    } else {
      // While a worker searches the chunk to show next, this thread
      // searches a later one as a worker would: a worker may be kept off
      // its CPU for a while, and the chunks after it then wait for room.
      // A chunk that takes long: Esc and Ctrl-C are looked for meanwhile.
      auto help = [&] { return work(helper_); };
      auto still_waiting = [&] {
        if (c_.host->poll_waiting()) cancel_.store(true);
      };
      recorded = order_.await(k, kWaitPollMs, help, still_waiting) == OrderRing::kDone;
      if (sink.stopped()) break;
    }
    const bool replayed = show_chunk(fs, s.chunk.range, recorded ? &s.chunk : nullptr, &carry);
    (replayed ? replayed_ : shown_here_) += 1;
    // The workers let go of the pages of the chunks they search.
    if (!recorded) release_pages();
    release_record(&s.chunk.record, *c_.pool);
    shown_to_.store(s.chunk.range.from);
    order_.shown(k);
    c_.host->wake_workers(false);  // room for one more chunk ahead
  }
}

void ChunkAhead::finish() {
  active_.store(false);
  cancel_.store(true);
  // Workers still inside a chunk stop at its next poll.
  quiet_.wait([&] { return busy_.load() == 0; });
  for (size_t k = order_.first(); k < order_.claimed(); ++k)
    release_record(&slots_[order_.slot_of(k)].chunk.record, *c_.pool);
  loan_ = MappingLoan{};
  order_.restart(0);
}
