// The run's files, one after another: each file the enumeration finds is
// planned, searched (here, or earlier on another thread and replayed from
// its record) and shown; after Esc or Ctrl-C the run's ending lines are
// written.
#pragma once

#include <string>

#include "console/show_side.h"
#include "files/find.h"
#include "search/file_search.h"
#include "search/record.h"

// One entry of the enumeration, as the file loop opens and shows it.
struct FileToShow {
  std::string path;  // as shown
  bool named = false;  // a name typed without wildcards (may not exist)
  bool subdir_pass = false;  // found by the "/s" pass
  bool is_stdin = false;     // standard input ("-"), shown as "(standard input)"
  // Opened as `open_name` relative to the open directory `open_dir`, so
  // that a path of any length opens; by `path` when open_dir is -1.
  int open_dir = -1;
  std::string open_name;
  // Listed as a regular file where a read that comes back short has met
  // the file's end: a helper may read it without asking what it is first.
  bool short_read_ends = false;
};

// Receives the files of the enumeration, in order.
class FileVisitor {
 public:
  virtual ~FileVisitor() = default;
  // A file found; false once the run is to end. `f.open_dir` is valid
  // during the call only.
  virtual bool visit(const FileToShow& f) = 0;
  // A directory that could not be listed (errno `err`), in its place in
  // the order.
  virtual void unlistable(const std::string& dir, int err) = 0;
  // Whether the run is to end. `between_entries`: called once per entry of
  // a sub-directory listing, where Esc and Ctrl-C are looked for.
  virtual bool stopping(bool between_entries) = 0;
};

// The sink that shows at once: counts the shown matches into the run's
// totals, writes the header, lines and dump rows, and drives the pager and
// the keys.
class ShowSink : public ReplaySink {
 public:
  explicit ShowSink(const ShowSide& s) : s_(s) {}
  bool on_match(bool first) override;
  void on_marks(const LineMarks& m) override;
  void on_line(int64_t number, const unsigned char* text, size_t len, bool last_owed) override;
  void on_group_end() override;
  void on_dump(const DumpRow* rows, int count) override;
  void poll() override;
  bool stopped() const override;
  bool on_printed_text(int64_t matches, const unsigned char* bytes, size_t len) override;
  bool on_printed_line(const PrintedLine& line) override;
  bool on_printed_dump(const PrintedRow* rows, int count) override;
  // The lines shown come from `reader`'s file, which may be cut short
  // while they wait to be shown.
  void watch(const ReaderState* reader) { reader_ = reader; }
  // After the search: a header still owed (a match shown without a line)
  // is written.
  void finish();

 private:
  void unshow_match();
  // Writes the header a first match left owed; false (the match unshown)
  // when a key at the page's end ended the file or the run there, which
  // then stops the search.
  bool announce_owed();
  // Cuts the line to the bytes still known to be the file's.
  bool keep_known(const unsigned char* text, size_t* len, const LineMarks** marks);
  ShowSide s_;
  const ReaderState* reader_ = nullptr;
  bool cut_ = false;  // the file was found cut short: nothing more of it
  bool pending_match_ = false;  // counted, its first row not yet shown
  bool header_owed_ = false;  // the file's first match, its header not yet written
  bool stopped_by_header_ = false;  // a key at the header's page end stopped it
  // The marks of the line that comes next, when it matched.
  LineMarks marks_;
  bool marked_ = false;
};

// Shows one file of the run. With `record` (the events of its search, made
// ahead: the file opened and read without fault) they are replayed;
// without, the file is opened and searched here with `fs`. Returns false
// once the run ends (Esc, Ctrl-C, quiet mode).
bool show_file(const ShowSide& s, FileSearch& fs, const FileToShow& f, const SearchRecord* record);
// Says on standard error that `dir` could not be listed.
void show_unlistable(const ShowSide& s, const std::string& dir, int err);

// A shown file's read that may wait: the keys act meanwhile
// (wait_for_input, console/pager.h).
class KeysWhileWaiting final : public ReadWait {
 public:
  explicit KeysWhileWaiting(const ShowSide& s) : s_(s) {}
  bool wait_for_input(int fd) override;

 private:
  ShowSide s_;
};

// Makes `fs` the search of the showing thread: the run's config, and a
// reader that lets the keys act while a read waits (`keys`, which must
// outlive the search) and never reads standard output's own file.
void make_show_search(const ShowSide& s, KeysWhileWaiting& keys, const SearchConfig& config,
                      FileSearch* fs);

// The visitor of a run on one thread: each file is searched and shown as it
// is found.
class ShowVisitor : public FileVisitor {
 public:
  // `walk`: the walk that hands the files over, which lets go of the
  // directories it holds when a file's open finds no descriptor left.
  ShowVisitor(const ShowSide& s, const SearchConfig& config, FindState* walk = nullptr)
      : s_(s), keys_(s), walk_(walk) {
    make_show_search(s_, keys_, config, &fs_);
    if (walk) fs_.reader.shortage = &walk_;
  }
  ShowVisitor(const ShowVisitor&) = delete;
  ShowVisitor& operator=(const ShowVisitor&) = delete;
  bool visit(const FileToShow& f) override { return show_file(s_, fs_, f, nullptr); }
  void unlistable(const std::string& dir, int err) override { show_unlistable(s_, dir, err); }
  bool stopping(bool between_entries) override;

 private:
  // An open that found no descriptor left: the walk lets go of its
  // directories.
  class WalkLetsGo final : public OpenShortage {
   public:
    explicit WalkLetsGo(FindState* walk) : walk_(walk) {}
    bool make_room() override { return find_let_go_of_dirs(*walk_); }

   private:
    FindState* walk_;
  };
  ShowSide s_;
  KeysWhileWaiting keys_;
  WalkLetsGo walk_;
  FileSearch fs_;
};
