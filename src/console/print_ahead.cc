// Each line is printed into the thread's own buffers, kept from line to
// line, then copied into the record.
#include "console/print_ahead.h"

#include <cstring>
#include <vector>

#include "console/output.h"

namespace {

// The printing thread's buffers: the bytes of one event, and a line with
// its tabs expanded.
struct PrintRoom {
  std::string bytes;
  std::vector<unsigned char> expanded;
};

PrintRoom& print_room() {
  thread_local PrintRoom room;
  return room;
}

const unsigned char* as_bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

bool print_ahead_for(const ShowSide& s, PrintAhead* p) {
  const Settings& set = s.settings;
  if (set.fit_width && s.out.is_terminal) return false;
  p->format = show_format(s);
  p->text_runs = !s.out.is_terminal;
  p->vimgrep = set.vimgrep;
  p->discard = s.out.discard;
  p->blank_lines = set.blank_lines_after;
  return true;
}

PrintingSink::PrintingSink(SearchRecord* record, ChunkPool* pool, size_t max_chunks, bool quiet,
                           const std::atomic<bool>* stop, const PrintAhead& print, int tab_size,
                           const std::string* path, ChunkStash* stash)
    : RecordingSink(record, pool, max_chunks, quiet, stop, stash),
      p_(print),
      tab_size_(tab_size),
      path_(path),
      heads_owed_(path == nullptr && (print.format.line_numbers || print.vimgrep)),
      lines_as_text_(print.text_runs && (!heads_owed_ || print.discard)),
      dumps_as_text_(print.text_runs && path != nullptr && !print.vimgrep) {}

bool PrintingSink::on_match(bool first) {
  if (first || !lines_as_text_) return put_match(first);
  put_text(1, nullptr, 0);
  return !overflowed_;
}

void PrintingSink::on_marks(const LineMarks& m) {
  marks_ = m;
  marked_ = true;
}

void PrintingSink::on_line(int64_t number, const unsigned char* text, size_t len,
                           bool last_owed) {
  const LineMarks* marks = marked_ ? &marks_ : nullptr;
  marked_ = false;
  if (overflowed_) return;
  if (p_.discard) {
    since_poll_ += len + 1;  // the keys are still looked at as often
    return;
  }
  const PrintFormat& f = p_.format;
  // A line prints to no fewer bytes than it has but under /f: one longer
  // than a record chunk would not fit in one, and is not printed at all
  // (the worker's buffers stay small).
  if ((p_.vimgrep || !f.fit_width) && len > sizeof(RecordChunk::data)) {
    overflowed_ = stopped_ = true;
    return;
  }
  PrintRoom& room = print_room();
  std::string& out = room.bytes;
  out.clear();
  if (p_.vimgrep) {
    if (!heads_owed_) print_vimgrep_head(f, *path_, number, marks != nullptr, &out);
    print_vimgrep_body(f, text, len, marks, &out);
  } else if (len && std::memchr(text, '\t', len) &&
             print_tabbed_ascii_line(f, tab_size_, number, text, len, marks, !heads_owed_, &out)) {
    // Most source lines: tabs before plain text.
  } else {
    ShownText shown = shown_text(f, tab_size_, text, len, &room.expanded);
    if (!heads_owed_) print_line_head(f, number, marks != nullptr, &out);
    print_line_body(f, tab_size_, text, shown, marks, &out);
  }
  since_poll_ += out.size();
  if (lines_as_text_) {
    put_text(0, as_bytes(out), out.size());
    return;
  }
  PrintedLine line;
  line.number = number;
  line.bytes = as_bytes(out);
  line.len = out.size();
  line.last_owed = last_owed;
  line.matched = marks != nullptr;
  line.head_owed = heads_owed_;
  put_printed_line(line);
}

void PrintingSink::on_group_end() {
  if (!p_.text_runs) {
    RecordingSink::on_group_end();
    return;
  }
  // Blank lines that nothing pauses between: bytes like any others.
  if (p_.vimgrep || p_.blank_lines <= 0 || p_.discard) return;
  std::string& out = print_room().bytes;
  out.assign(static_cast<size_t>(p_.blank_lines), '\n');
  since_poll_ += out.size();
  put_text(0, as_bytes(out), out.size());
}

void PrintingSink::on_dump(const DumpRow* rows, int count) {
  if (overflowed_) return;
  if (p_.discard) {
    since_poll_ += static_cast<size_t>(count) * 80;
    return;
  }
  std::string& out = print_room().bytes;
  out.clear();
  print_dump(p_.format, rows, count, &out);
  since_poll_ += out.size();
  if (dumps_as_text_) {
    put_text(0, as_bytes(out), out.size());
    return;
  }
  PrintedRow printed[kDumpRowsMax];
  size_t at = 0;
  for (int i = 0; i < count && i < kDumpRowsMax; ++i) {
    printed[i].bytes = as_bytes(out) + at;
    printed[i].len = rows[i].len;
    printed[i].offset = rows[i].offset;
    at += static_cast<size_t>(rows[i].len) + 1;
  }
  put_printed_dump(printed, count);
}

void PrintingSink::poll() {
  // Runs of text are looked between only now and then: the keys' answer
  // comes a few lines later at most, and the showing thread copies whole
  // runs at once.
  if (p_.text_runs) {
    if (stop_asked() || since_poll_ < kPrintedPollBytes) return;
    since_poll_ = 0;
  }
  RecordingSink::poll();
}
