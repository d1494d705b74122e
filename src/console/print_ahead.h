// Printing on the threads that search ahead: a record that keeps the bytes
// the showing thread will write for each line and dump (numbers, tabs, /f,
// terminal safety, colour), so that the showing thread only copies them
// out in order, counting rows and pausing. What only the showing thread
// can know stays there: the header and whether a match is the file's first
// in a file searched in chunks, the pauses and keys, the status line, the
// /m lines; and the number of a line of such a chunk.
#pragma once

#include <string>

#include "console/printer.h"
#include "console/show_side.h"
#include "search/record.h"

// How the run's records are printed ahead.
struct PrintAhead {
  PrintFormat format;
  // Standard output is no terminal: nothing pauses and no write needs to
  // reach the screen at once, so lines, dumps and blank lines become plain
  // runs of bytes, and the keys are looked at about every kPrintedPollBytes.
  bool text_runs = false;
  bool vimgrep = false;
  bool discard = false;  // standard output is /dev/null: matches only are recorded
  int blank_lines = 0;  // /a: after a display group
};
constexpr size_t kPrintedPollBytes = 4096;

// The run's printing ahead; false when its records keep the search's
// events instead: what /f cuts a line to on a terminal follows the
// window's width, which may change before the line is shown.
bool print_ahead_for(const ShowSide& s, PrintAhead* p);

// A recording sink that prints. `path` is the file's as shown (for
// --vimgrep); null for a chunk of a large file, whose line numbers are
// known only where it is shown: its lines then owe their heads.
class PrintingSink : public RecordingSink {
 public:
  PrintingSink(SearchRecord* record, ChunkPool* pool, size_t max_chunks, bool quiet,
               const std::atomic<bool>* stop, const PrintAhead& print, int tab_size,
               const std::string* path, ChunkStash* stash = nullptr);
  bool on_match(bool first) override;
  void on_marks(const LineMarks& m) override;
  void on_line(int64_t number, const unsigned char* text, size_t len, bool last_owed) override;
  void on_group_end() override;
  void on_dump(const DumpRow* rows, int count) override;
  void poll() override;

 private:
  const PrintAhead& p_;
  const int tab_size_;
  const std::string* path_;
  const bool heads_owed_;     // a chunk's lines, numbered where shown
  const bool lines_as_text_;  // lines go into runs of text
  // Dumps go into runs of text: but a chunk's, whose rows the chunk before
  // may have dumped already, and --vimgrep's, which are not shown.
  const bool dumps_as_text_;
  size_t since_poll_ = 0;     // bytes printed since the last look at the keys
  LineMarks marks_;
  bool marked_ = false;
};
