// The search of one file: the run's frozen config it reads, the state it
// owns (reader, line buffers, comment state, counters) and the sink it
// reports to. One per thread that searches; reused from file to file, so
// its buffers are allocated once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/paths.h"
#include "search/reader.h"
#include "search/search_config.h"
#include "search/sink.h"

enum class CommentMode : uint8_t { kNone, kC, kAsm };

// How a file is searched, from its name and the settings alone.
struct FilePlan {
  FileKind kind = kKindOther;
  bool is_text = true;
  CommentMode comment_mode = CommentMode::kNone;
  int tab_size = 8;
};
FilePlan plan_file(const Settings& s, const std::string& path);

// The per-file state of a search, reset before each file.
struct FileState {
  FileKind file_kind = kKindOther;
  bool is_text = true;
  CommentMode comment_mode = CommentMode::kNone;
  int tab_size = 8;  // the plan's: for a line printed where it is searched
  int64_t line_number = 0;
  int64_t file_match_count = 0;
  bool in_block_comment = false;  // a C block comment is open
  int match_len = 0;
  int64_t lines_to_show = 0;  // lines owed to the open display group
  int64_t lines_shown = 0;
  int64_t dumped_until = -1;  // binary scan: just past the last dumped row
  bool text_ended = false;  // a Ctrl-Z (or a cut, or quiet mode) ended the text
};

// Scratch buffers that grow to the longest line seen and are then reused,
// so nothing is allocated per line.
struct LineBuffers {
  ByteBuffer line_buf;  // the line as searched
  ByteBuffer raw_line;  // the line as read, CRs dropped
  std::vector<unsigned char> work_buf;  // the character-set tests
  std::vector<MatchSpan> spans;         // a matching line's occurrences
};

struct FileSearch;
class ReplaySink;

// A search of one large file that other threads help with: it searches the
// open file (fs.reader) into fs.sink as search_open_file would, or returns
// false, with nothing done, when it does not take the file.
class SplitSearch {
 public:
  virtual ~SplitSearch() = default;
  virtual bool search(FileSearch& fs) = 0;
};

struct FileSearch {
  const SearchConfig* config = nullptr;
  SearchSink* sink = nullptr;
  // Where the records of its chunks searched ahead are replayed: the sink
  // that shows at once, which `sink` is then too.
  ReplaySink* replay = nullptr;
  SplitSearch* split = nullptr;  // for large files, when other threads help
  FileState file;
  LineBuffers lines;
  ReaderState reader;
};

// Resets the per-file state for a file of this plan.
void start_file(FileSearch& fs, const FilePlan& plan);
// A file planned as text that begins with a binary format's signature is
// binary: fs.file says so afterwards. Reads at most the first block, which
// stays in the reader for the scan (a mapped file's bytes are looked at in
// place). search_open_file (search/scan_file.h) does it first; a search
// that needs the kind before it (to cut the file into pieces) calls it
// itself.
void settle_kind(FileSearch& fs);
