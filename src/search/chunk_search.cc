// A chunk is searched by the same scans as a whole file, over its range of
// the mapping, with the file state set to the state at its start.
#include "search/chunk_search.h"

#include <algorithm>
#include <cstring>

#include "search/binary_scan.h"
#include "search/comments.h"
#include "search/hex_dump.h"
#include "search/map_guard.h"
#include "search/text_scan.h"

namespace {

// Bytes after a chunk's end that its search may look at: the rest of an
// alternative that starts in it, and the dump row after that.
constexpr size_t kLookedPast = kMaxAlternativeLen + kDumpRowBytes;
// How far before a chunk its comment state is looked for.
constexpr size_t kCommentLookBack = 64 * 1024;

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

ChunkStart chunk_guess(const FileSearch& fs, const ChunkRange& range) {
  ChunkStart s;
  if (!fs.file.is_text || fs.file.comment_mode != CommentMode::kC || range.from == 0) return s;
  const unsigned char* data = fs.reader.map_data;
  const size_t back = range.from > kCommentLookBack ? range.from - kCommentLookBack : 0;
  const size_t known = line_start_in(data, back, range.from);
  if (known < range.from) s.in_block_comment = comment_state_at(data, known, 0, range.from);
  return s;
}

bool start_holds(const FileSearch& fs, const ChunkStart& guessed, const ChunkStart& actual) {
  if (!fs.file.is_text) return true;  // rows dumped already are left out when shown
  return actual.lines_to_show == 0 && guessed.lines_to_show == 0 &&
         actual.in_block_comment == guessed.in_block_comment;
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

bool record_chunk(FileSearch& fs, ChunkPool& pool, size_t max_chunks,
                  const std::atomic<bool>* stop, RecordedChunk* chunk) {
  chunk->guess = chunk_guess(fs, chunk->range);
  RecordingSink sink(&chunk->record, &pool, max_chunks, fs.config->settings.quiet != 0, stop);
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

bool show_chunk(FileSearch& fs, const ChunkRange& range, const RecordedChunk* recorded,
                ChunkCarry* carry) {
  if (recorded && start_holds(fs, recorded->guess, carry->at) && still_whole(fs, range)) {
    ChunkReplaySink replay(fs.sink, carry->lines, &carry->matches, &carry->at.dumped_until);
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

int64_t dump_row_offset(const DumpRow& row) {
  int64_t offset = 0;
  for (int i = 0; i < row.len; ++i) {
    const char c = row.text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    offset = offset * 16 + digit;
  }
  return offset;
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

void ChunkReplaySink::on_dump(const DumpRow* rows, int count) {
  // The chunk's search began as if nothing were dumped: rows that the
  // chunk before it dumped already are left out, as its search would have.
  int skip = 0;
  while (skip < count && dump_row_offset(rows[skip]) < *dumped_until_) ++skip;
  if (skip == count) return;
  *dumped_until_ = dump_row_offset(rows[count - 1]) + kDumpRowBytes;
  to_->on_dump(rows + skip, count - skip);
}
