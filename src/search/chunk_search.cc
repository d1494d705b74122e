// A chunk is searched by the same scans as a whole file, over its range of
// the mapping, with the file state set to the state at its start.
#include "search/chunk_search.h"

#include <algorithm>
#include <cstring>

#include "search/binary_scan.h"
#include "search/comments.h"
#include "search/context.h"
#include "search/hex_dump.h"
#include "search/map_guard.h"
#include "search/text_scan.h"

namespace {

// Bytes after a chunk's end that its search may look at: the rest of an
// alternative that starts in it, and the dump row after that.
constexpr size_t kLookedPast = kMaxAlternativeLen + kDumpRowBytes;
// How far before a chunk its start state is looked for: bytes (first the
// few that settle the comment state most often), and lines of an open
// display group.
constexpr size_t kCommentBack = 4096;
constexpr size_t kLookBack = 64 * 1024;
constexpr int64_t kLookBackLines = 256;

// Takes the events of a search that only finds a state.
class NullSink : public SearchSink {
 public:
  bool on_match(bool) override { return true; }
  void on_line(int64_t, const unsigned char*, size_t, bool) override {}
  void on_group_end() override {}
  void on_dump(const DumpRow*, int) override {}
  void poll() override {}
  bool stopped() const override { return false; }
};

// The first line start at or after `at` and before `limit`; `limit` when
// there is none.
size_t line_start_in(const unsigned char* data, size_t at, size_t limit) {
  if (at == 0) return 0;
  if (at > limit) return limit;
  const void* lf = std::memchr(data + at - 1, '\n', limit - (at - 1));
  return lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - data) + 1 : limit;
}

// Whether the bytes a chunk's search read (its range and the bytes after
// it that a binary match compares) still lie in the file: one cut short
// since is searched again where it is shown, and ends where it was cut.
bool still_whole(const FileSearch& fs, const ChunkRange& range) {
  const ReaderState& r = fs.reader;
  if (r.map_slot < 0 || range.to == range.from) return true;
  const size_t through = std::min(r.map_size, range.to + kLookedPast);
  return guarded_valid_through(r.map_slot, through - 1) >= through;
}

// The state at `to` of the search of [from, to) begun in `start`, its
// events dropped.
ChunkStart state_after(FileSearch& fs, size_t from, size_t to, const ChunkStart& start) {
  NullSink none;
  SearchSink* was = fs.sink;
  fs.sink = &none;
  ChunkEnd end;
  search_chunk(fs, ChunkRange{from, to}, start, 0, 0, &end);
  fs.sink = was;
  return end.state;
}

}  // namespace

size_t chunk_count(size_t size, size_t chunk_bytes) {
  return size == 0 ? 0 : (size - 1) / chunk_bytes + 1;
}

ChunkRange chunk_range(const unsigned char* data, size_t size, size_t chunk_bytes, size_t index,
                       bool is_text) {
  const size_t begin = std::min(size, index * chunk_bytes);
  const size_t end = std::min(size, begin + chunk_bytes);
  ChunkRange r;
  if (!is_text) {
    r.from = begin;
    r.to = end;
    return r;
  }
  r.from = line_start_in(data, begin, end);
  // A line that starts before `end` runs on into the chunks after it.
  r.to = r.from >= end ? r.from : line_start_in(data, end, size);
  return r;
}

ChunkStart chunk_guess(FileSearch& fs, const ChunkRange& range) {
  ChunkStart s;
  if (!fs.file.is_text || range.from == 0) return s;
  const unsigned char* data = fs.reader.map_data;
  const size_t window = range.from > kLookBack ? range.from - kLookBack : 0;
  // A display group open at a line is closed within `group` lines unless a
  // match renews it; so the lines from `group` lines before the chunk on,
  // searched from no group at all, end in the state the whole file's search
  // is in at the chunk, when its comment state at their start is right.
  const Settings& set = fs.config->settings;
  const int64_t group = set.stop_text[0] ? std::max<int64_t>(kStopModeCap, set.lines_after_match)
                                         : set.lines_after_match;
  size_t at = range.from;
  if (group > 1 && group <= kLookBackLines) {
    size_t p = range.from - 1;  // the LF that ends the line before the chunk
    int64_t lines = 0;
    while (lines < group && p > window) {
      const void* lf = memrchr(data + window, '\n', p - window);
      if (!lf) break;
      p = static_cast<size_t>(static_cast<const unsigned char*>(lf) - data);
      ++lines;
    }
    if (lines == group)
      at = p + 1;
    else if (window == 0)
      at = 0;  // the file's start: no group before it
  }
  if (fs.file.comment_mode != CommentMode::kC) {
    if (at < range.from) s = state_after(fs, at, range.from, s);
    return s;
  }
  // The comment state: the lines before the chunk searched from inside and
  // from outside a comment; once both end alike, that is the state at the
  // chunk whatever came before them. Else the one their comment marks say.
  for (size_t back : {kCommentBack, kLookBack}) {
    if (at == 0) break;
    const size_t back_from = range.from > back ? range.from - back : 0;
    const size_t from = std::min(at, line_start_in(data, back_from, range.from));
    ChunkStart outside, inside;
    inside.in_block_comment = 1;
    outside = state_after(fs, from, range.from, outside);
    inside = state_after(fs, from, range.from, inside);
    if (from == 0 || (outside.in_block_comment == inside.in_block_comment &&
                      outside.lines_to_show == inside.lines_to_show &&
                      outside.lines_shown == inside.lines_shown))
      return outside;
  }
  if (at > 0) {
    const size_t known = line_start_in(data, at > kLookBack ? at - kLookBack : 0, at);
    if (known < at) s.in_block_comment = comment_state_at(data, known, 0, at);
  }
  if (at < range.from) s = state_after(fs, at, range.from, s);
  return s;
}

bool start_holds(const FileSearch& fs, const ChunkStart& guessed, const ChunkStart& actual) {
  if (!fs.file.is_text) return true;  // rows dumped already are left out when shown
  return actual.in_block_comment == guessed.in_block_comment &&
         actual.lines_to_show == guessed.lines_to_show &&
         (actual.lines_to_show == 0 || actual.lines_shown == guessed.lines_shown);
}

void search_chunk(FileSearch& fs, const ChunkRange& range, const ChunkStart& start,
                  int64_t line_base, int64_t matches, ChunkEnd* end) {
  FileState& f = fs.file;
  f.line_number = line_base;
  f.file_match_count = matches;
  f.in_block_comment = start.in_block_comment;
  f.lines_to_show = start.lines_to_show;
  f.lines_shown = start.lines_shown;
  f.dumped_until = start.dumped_until;
  f.text_ended = false;
  if (f.is_text)
    scan_text_range(fs, range.from, range.to);
  else
    scan_binary_range(fs, range.from, range.to);
  end->lines = f.line_number - line_base;
  end->matches = f.file_match_count - matches;
  end->state.in_block_comment = f.in_block_comment;
  end->state.lines_to_show = f.lines_to_show;
  end->state.lines_shown = f.lines_shown;
  end->state.dumped_until = f.dumped_until;
  end->ended = f.text_ended || fs.reader.line_too_long;
}

bool record_chunk(FileSearch& fs, RecordingSink& sink, ChunkPool& pool,
                  const std::atomic<bool>* stop, RecordedChunk* chunk) {
  chunk->guess = chunk_guess(fs, chunk->range);
  SearchSink* was = fs.sink;
  fs.sink = &sink;
  fs.reader.line_too_long = false;
  search_chunk(fs, chunk->range, chunk->guess, 0, 0, &chunk->end);
  fs.sink = was;
  const bool usable = !sink.overflowed() && !fs.reader.line_too_long && !stop->load();
  fs.reader.line_too_long = false;
  if (!usable) release_record(&chunk->record, pool);
  return usable;
}

bool record_chunk(FileSearch& fs, ChunkPool& pool, size_t max_chunks,
                  const std::atomic<bool>* stop, RecordedChunk* chunk) {
  RecordingSink sink(&chunk->record, &pool, max_chunks, fs.config->settings.quiet != 0, stop);
  return record_chunk(fs, sink, pool, stop, chunk);
}

bool show_chunk(FileSearch& fs, const ChunkRange& range, const RecordedChunk* recorded,
                ChunkCarry* carry) {
  if (recorded && fs.replay && start_holds(fs, recorded->guess, carry->at) &&
      still_whole(fs, range)) {
    ChunkReplaySink replay(fs.replay, carry->lines, &carry->matches, &carry->at.dumped_until);
    replay_record(recorded->record, replay);
    const ChunkEnd& e = recorded->end;
    carry->lines += e.lines;
    carry->at.in_block_comment = e.state.in_block_comment;
    carry->at.lines_to_show = e.state.lines_to_show;
    carry->at.lines_shown = e.state.lines_shown;
    carry->ended = e.ended;
    return true;
  }
  ChunkEnd e;
  search_chunk(fs, range, carry->at, carry->lines, carry->matches, &e);
  carry->lines += e.lines;
  carry->matches += e.matches;
  carry->at = e.state;
  carry->ended = e.ended;
  return false;
}

bool ChunkReplaySink::on_match(bool) {
  const bool first = *matches_ == 0;
  *matches_ += 1;
  return to_->on_match(first);
}

void ChunkReplaySink::on_line(int64_t number, const unsigned char* text, size_t len,
                              bool last_owed) {
  to_->on_line(line_base_ + number, text, len, last_owed);
}

namespace {

// The chunk's search began as if nothing were dumped: of its `count` dump
// rows, how many the chunk before it dumped already, to be left out as its
// search would have. The dumped end moves past the last row when any is
// left.
template <typename Row>
int rows_dumped_before(const Row* rows, int count, int64_t* dumped_until) {
  int skip = 0;
  while (skip < count && rows[skip].offset < *dumped_until) ++skip;
  if (skip < count) *dumped_until = rows[count - 1].offset + kDumpRowBytes;
  return skip;
}

}  // namespace

void ChunkReplaySink::on_dump(const DumpRow* rows, int count) {
  const int skip = rows_dumped_before(rows, count, dumped_until_);
  if (skip < count) to_->on_dump(rows + skip, count - skip);
}

bool ChunkReplaySink::on_printed_text(int64_t matches, const unsigned char* bytes, size_t len) {
  // A chunk's first match is an event of its own: those of a run of text
  // are never the file's first.
  *matches_ += matches;
  return to_->on_printed_text(matches, bytes, len);
}

bool ChunkReplaySink::on_printed_line(const PrintedLine& line) {
  PrintedLine numbered = line;
  numbered.number += line_base_;
  return to_->on_printed_line(numbered);
}

bool ChunkReplaySink::on_printed_dump(const PrintedRow* rows, int count) {
  const int skip = rows_dumped_before(rows, count, dumped_until_);
  return skip == count || to_->on_printed_dump(rows + skip, count - skip);
}
