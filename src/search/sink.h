// Where the search of one file reports what it finds. The search only
// reports what it finds: it never writes, pauses or reads a key itself.
// The sink that shows at once (the file loop's) writes the output and
// drives the pager, the status line and the keys; a recording sink keeps
// the events (or the bytes they print) for a later replay into that one
// (search/record.h), so a file can be searched ahead on another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/hex_dump.h"

// One qualifying occurrence in a line: its byte offset and length.
struct MatchSpan {
  uint32_t start;
  uint32_t len;
};

// The occurrences of a long matching line, found as the line is printed
// rather than all at once, so that they take no memory in proportion to
// the line. Each call appends to `out`, in order, those not given yet that
// start before offset `to`. Valid until on_line for the line returns.
class MarkSource {
 public:
  virtual void spans_before(size_t to, std::vector<MatchSpan>* out) = 0;

 protected:
  ~MarkSource() = default;
};

// Where the pattern qualified in a matching line, as offsets into the
// line's bytes as on_line passes them: the first occurrence always, and
// every occurrence when the run colours them (SearchConfig::mark_matches):
// in `spans`, or for a long line from `source`.
struct LineMarks {
  size_t first = 0;
  const MatchSpan* spans = nullptr;
  size_t count = 0;
  MarkSource* source = nullptr;
};
// Whether a line's marks hold occurrences to colour.
inline bool marks_occurrences(const LineMarks* m) {
  return m != nullptr && (m->count != 0 || m->source != nullptr);
}

class SearchSink {
 public:
  virtual ~SearchSink() = default;

  // A matching line (text) or a match (binary) was counted; `first`: the
  // file's first. False when the search is to end at once (quiet mode).
  virtual bool on_match(bool first) = 0;
  // A line to show: its number and its bytes as read (original letter
  // case). `last_owed`: the last line owed to the latest match (a pause at
  // matches falls after it).
  virtual void on_line(int64_t number, const unsigned char* text, size_t len,
                       bool last_owed) = 0;
  // Comes just before on_line for a line shown because it matched, when
  // the run's config asks for marks (a line shown after a match without
  // matching itself has none).
  virtual void on_marks(const LineMarks&) {}
  // A display group closed: the /a blank lines follow.
  virtual void on_group_end() = 0;
  // The rows of one dump of a binary match, in order (1 to kDumpRowsMax).
  virtual void on_dump(const DumpRow* rows, int count) = 0;
  // Between lines (and blocks): keys may be looked at.
  virtual void poll() = 0;
  // Whether the search is to stop before its next line or byte.
  virtual bool stopped() const = 0;

};
