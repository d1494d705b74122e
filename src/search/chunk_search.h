// One large mapped file searched in pieces ("chunks"): where each chunk
// begins and ends, the search of one chunk from a given state, and the sink
// through which a chunk's record, made ahead with line numbers and match
// count of its own, is shown as the rest of the file's search would show it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <atomic>

#include "search/file_search.h"
#include "search/record.h"
#include "search/sink.h"

// The state a file's search carries from one line (or byte) to the next, as
// it stands at a chunk's start.
struct ChunkStart {
  int in_block_comment = 0;
  int64_t lines_to_show = 0;
  int64_t lines_shown = 0;
  int64_t dumped_until = -1;
};

// What the search of one chunk leaves.
struct ChunkEnd {
  int64_t lines = 0;    // lines read in the chunk
  int64_t matches = 0;  // matches counted in it
  ChunkStart state;     // the state at its end
  bool ended = false;   // the file's text ended in it: later chunks show nothing
};

// Bytes [from, to) of the file: a text file's chunk is the lines that start
// in [index * chunk_bytes, (index + 1) * chunk_bytes), so a line longer
// than a chunk is in the chunk where it starts and the chunks after it
// hold nothing; a binary file's chunk is the matches that start in those
// bytes.
struct ChunkRange {
  size_t from = 0;
  size_t to = 0;
};
ChunkRange chunk_range(const unsigned char* data, size_t size, size_t chunk_bytes, size_t index,
                       bool is_text);
// How many chunks a file of `size` bytes has.
size_t chunk_count(size_t size, size_t chunk_bytes);

// The state a chunk's search may start from without knowing how the
// chunks before it ended, found from the lines just before it: the comment
// state their marks settle (outside a comment when they settle none), then
// those lines searched again from no display group, as many as a group
// lasts (none when that is more than a few hundred). The search of the
// chunk is right when the chunk before it ended in that state
// (`start_holds`). Uses fs (its file state and sink are restored by the
// chunk's own search).
ChunkStart chunk_guess(FileSearch& fs, const ChunkRange& range);
bool start_holds(const FileSearch& fs, const ChunkStart& guessed, const ChunkStart& actual);

// Searches the chunk `range` of the mapped file open in fs.reader into
// fs.sink, from state `start`, with its lines numbered from `line_base` + 1
// and `matches` matches counted before it.
void search_chunk(FileSearch& fs, const ChunkRange& range, const ChunkStart& start,
                  int64_t line_base, int64_t matches, ChunkEnd* end);

// What the chunks shown so far of a file carry to the next one.
struct ChunkCarry {
  int64_t lines = 0;
  int64_t matches = 0;
  ChunkStart at;       // the state they ended in
  bool ended = false;  // the file's text ended: no chunk after is shown
};

// A chunk searched ahead into `record` (on another thread, with `fs` of its
// own whose reader is lent the mapping) from the state guessed for it;
// false when the record cannot be shown (it outgrew `max_chunks`, a line
// could not be held, or `stop` cut it short), and then it is emptied.
struct RecordedChunk {
  ChunkRange range;
  ChunkStart guess;
  ChunkEnd end;
  SearchRecord record;
};
bool record_chunk(FileSearch& fs, ChunkPool& pool, size_t max_chunks,
                  const std::atomic<bool>* stop, RecordedChunk* chunk);
// As above, into `sink` (made for chunk->record).
bool record_chunk(FileSearch& fs, RecordingSink& sink, ChunkPool& pool,
                  const std::atomic<bool>* stop, RecordedChunk* chunk);

// Shows chunk `range` of the file into fs.sink after the chunks `carry`
// stands for: the record of `recorded` (null when none was made), replayed
// into fs.replay, when its guess held, else the chunk searched here. Moves `carry` on; true when the
// record was shown.
bool show_chunk(FileSearch& fs, const ChunkRange& range, const RecordedChunk* recorded,
                ChunkCarry* carry);

// Passes a chunk's recorded events on to `to` as the file's own: line
// numbers after the `line_base` lines before the chunk, the first match of
// the file marked by `*matches` (the matches shown of the file so far,
// counted on), and dump rows below `*dumped_until` (the end of the rows
// the file has dumped so far, moved on) left out.
class ChunkReplaySink : public ReplaySink {
 public:
  ChunkReplaySink(ReplaySink* to, int64_t line_base, int64_t* matches, int64_t* dumped_until)
      : to_(to), line_base_(line_base), matches_(matches), dumped_until_(dumped_until) {}
  bool on_match(bool first) override;
  void on_line(int64_t number, const unsigned char* text, size_t len, bool last_owed) override;
  void on_marks(const LineMarks& m) override { to_->on_marks(m); }
  void on_group_end() override { to_->on_group_end(); }
  void on_dump(const DumpRow* rows, int count) override;
  void poll() override { to_->poll(); }
  bool stopped() const override { return to_->stopped(); }
  bool on_printed_text(int64_t matches, const unsigned char* bytes, size_t len) override;
  bool on_printed_line(const PrintedLine& line) override;
  bool on_printed_dump(const PrintedRow* rows, int count) override;

 private:
  ReplaySink* to_;
  int64_t line_base_;
  int64_t* matches_;
  int64_t* dumped_until_;
};
