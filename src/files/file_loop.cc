// One file after another, as the user sees them.
#include "files/file_loop.h"

#include <errno.h>
#include <string.h>

#include <optional>

#include "base/interrupt.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/status.h"
#include "console/writer.h"
#include "files/dir_listing.h"
#include "search/reader.h"
#include "search/scan_file.h"

namespace {

// Messages about one file. What is on its way to standard output goes
// first, so that a message on standard error stands in its place among the
// output when both go to one file or pipe (`2>&1`).
void before_message(const ShowSide& s, const std::string& name, const char* reason) {
  clear_status(s);
  out_flush(s);
  room_for_message(s, name, reason);
}
void say(const ShowSide& s, const std::string& name, const char* reason) {
  before_message(s, name, reason);
  message_file(name, reason);
}
void say_errno(const ShowSide& s, const std::string& name, int err) {
  before_message(s, name, strerror(err));
  message_file_errno(name, err);
}

// Whether a file that did not open counts as searched, saying why it was not
// on standard error where that helps: a named file that is not there is no
// file (as a pattern that matches nothing), a directory is never one (and
// one named says so, but where the "/s" pass finds it), a listed file that
// has vanished or changed into something else is passed over silently.
bool open_failure_counts(const ShowSide& s, const ReaderState& r, const FileToShow& f) {
  const std::string& name = s.file.current_file;
  clear_status(s);  // a status line left as progress: the message is written over it
  switch (r.open_outcome) {
    case kOpenDirectory:
      if (f.named && !f.subdir_pass) say_errno(s, name, EISDIR);
      return !f.named;
    case kOpenNotRegular:
      return true;
    case kOpenIsOutput:
      say(s, name, "input file is also the output");
      return true;
    default:
      break;
  }
  if (f.is_stdin) {
    say_errno(s, name, r.open_error);
    return true;
  }
  if (f.named) {
    const bool exists = path_kind_at(dir_cwd(), name.c_str()) != kPathMissing;
    if (exists || !f.subdir_pass) say_errno(s, name, r.open_error);
    return exists;
  }
  if (r.open_error != ENOENT) say_errno(s, name, r.open_error);
  return true;
}

// A file whose data ended early: why, on standard error.
void report_read_failure(const ShowSide& s, const ReaderState& r) {
  if (r.line_too_long || r.read_error) clear_status(s);
  if (r.line_too_long)
    say(s, s.file.current_file, "line too long");
  else if (r.read_error)
    say_errno(s, s.file.current_file, r.read_error);
}

// Standard input that is the terminal itself, while it is searched: the
// user types it there, so the console steps aside (no key, no pause, no
// status line, the terminal a line at a time with echo) until the input
// ends, and the page count starts again after what was typed.
class TerminalTyped {
 public:
  TerminalTyped(const ShowSide& s, const FileToShow& f)
      : s_(s), on_(f.is_stdin && s.console->con_is_own_terminal(0)) {
    if (!on_) return;
    clear_status(s_);
    if (s_.out.is_terminal) out_flush(s_);
    s_.console->con_step_aside();
  }
  ~TerminalTyped() {
    if (!on_) return;
    s_.console->con_take_back();
    s_.screen.screen_lines = 0;
  }
  TerminalTyped(const TerminalTyped&) = delete;
  TerminalTyped& operator=(const TerminalTyped&) = delete;

 private:
  const ShowSide& s_;
  const bool on_;
};

}  // namespace

// A match whose first row a page pause held back, and the key there stopped
// the run or skipped the file: it was never shown, so it is not counted.
void ShowSink::unshow_match() {
  if (!pending_match_) return;
  pending_match_ = false;
  s_.totals.total_matches -= 1;
  s_.file.match_count -= 1;
}

bool ShowSink::on_match(bool first) {
  // The header owed to a first match whose line never came.
  if (!announce_owed()) return false;
  s_.totals.total_matches += 1;
  s_.file.match_count += 1;
  pending_match_ = true;
  if (first) {
    if (s_.settings.quiet) {
      if (!announce_file(s_, s_.file.current_file)) {
        unshow_match();
        return false;
      }
      s_.flags.quiet_done = true;  // the run ends with status 1, nothing written
      return false;
    }
    // The header waits for the first row under it: the line of a file cut
    // short meanwhile may lie past its end, and then the file shows nothing.
    header_owed_ = true;
  }
  return true;
}

bool ShowSink::announce_owed() {
  if (!header_owed_) return true;
  header_owed_ = false;
  if (announce_file(s_, s_.file.current_file)) return true;
  unshow_match();
  stopped_by_header_ = true;
  return false;
}

void ShowSink::on_marks(const LineMarks& m) {
  marks_ = m;
  marked_ = true;
}

// The file may have been cut short since the line was read: it is shown
// only from bytes still known to be the file's, and the file ends at the
// cut. False when nothing of it is left.
bool ShowSink::keep_known(const unsigned char* text, size_t* len, const LineMarks** marks) {
  const size_t known = bytes_before_cut(*reader_, text, *len);
  if (known == *len) return true;
  cut_ = true;
  *marks = nullptr;
  *len = known;
  if (known) return true;
  header_owed_ = false;
  unshow_match();
  return false;
}

void ShowSink::on_line(int64_t number, const unsigned char* text, size_t len, bool last_owed) {
  const LineMarks* marks = marked_ ? &marks_ : nullptr;
  marked_ = false;
  // Looked at before the file's header, and where nothing is shown; a line
  // shown at once is looked at once it is copied out (below).
  if (reader_ && (header_owed_ || s_.out.discard || s_.screen.pause_pages) &&
      !keep_known(text, &len, &marks))
    return;
  if (!announce_owed()) return;
  if (s_.out.discard) {
    pending_match_ = false;
    return;
  }
  // A page pause before the line: the file may be cut while it waits.
  if (reader_ && s_.screen.pause_pages && !s_.settings.vimgrep) {
    if (!make_line_room(s_, number, text, len)) {
      unshow_match();
      return;
    }
    if (!keep_known(text, &len, &marks)) return;
  }
  // The file may also be cut while the line is copied out: what is shown
  // is looked at once copied.
  LineFrom from{reader_};
  LineOut out;
  out.number = number;
  out.last_owed = last_owed;
  out.text = text;
  out.len = len;
  out.marks = marks;
  out.from = &from;
  if (!show_line(s_, out)) unshow_match();
  if (from.cut) cut_ = true;
  pending_match_ = false;
}

void ShowSink::on_group_end() {
  if (!s_.settings.vimgrep && !s_.out.discard)
    show_blank_lines(s_, s_.settings.blank_lines_after);
}

void ShowSink::on_dump(const DumpRow* rows, int count) {
  if (!announce_owed()) return;
  if (!s_.settings.vimgrep && !s_.out.discard && !show_dump(s_, rows, nullptr, count))
    unshow_match();
  pending_match_ = false;
}

// The events of a record printed ahead: as those of the search, shown the
// same way, but that their bytes are copied out as they are. A worker's
// record holds bytes it read whole, and a chunk's record is shown only
// while its bytes are still the file's: none needs the look at a cut.
bool ShowSink::on_printed_text(int64_t matches, const unsigned char* bytes, size_t len) {
  if (!announce_owed()) return true;
  s_.totals.total_matches += matches;
  s_.file.match_count += matches;
  pending_match_ = false;
  // A run of lines in a run that never pauses: no head, nothing to page
  // (none at all for matches only counted).
  if (len == 0) return true;
  PrintedLine run;
  run.bytes = bytes;
  run.len = len;
  show_line(s_, LineOut{.printed = &run});
  return true;
}

bool ShowSink::on_printed_line(const PrintedLine& line) {
  if (!announce_owed()) return true;
  if (!show_line(s_, LineOut{.printed = &line})) unshow_match();
  pending_match_ = false;
  return true;
}

bool ShowSink::on_printed_dump(const PrintedRow* rows, int count) {
  if (!announce_owed()) return true;
  if (!s_.settings.vimgrep && !show_dump(s_, nullptr, rows, count)) unshow_match();
  pending_match_ = false;
  return true;
}

void ShowSink::finish() {
  if (!stopped_by_header_) announce_owed();
}

void ShowSink::poll() { poll_keys(s_); }

bool ShowSink::stopped() const {
  return cut_ || stopped_by_header_ || s_.flags.abort_requested || s_.file.skip_rest_of_file ||
         s_.flags.quiet_done;
}

bool ShowVisitor::stopping(bool between_entries) {
  if (between_entries && !s_.flags.abort_requested) poll_abort(s_);
  return run_stopping(s_.flags);
}

bool KeysWhileWaiting::wait_for_input(int fd) { return ::wait_for_input(s_, fd); }

void make_show_search(const ShowSide& s, KeysWhileWaiting& keys, const SearchConfig& config,
                      FileSearch* fs) {
  fs->config = &config;
  fs->reader.read_wait = &keys;
  note_output_file(fs->reader, s.out.fd);
}

void show_unlistable(const ShowSide& s, const std::string& dir, int err) { say_errno(s, dir, err); }

bool show_file(const ShowSide& s, FileSearch& fs, const FileToShow& f, const SearchRecord* record) {
  const Settings& set = s.settings;
  ShownFile& shown = s.file;
  shown.current_file = f.path;
  shown.match_count = 0;
  shown.skip_rest_of_file = false;
  const FilePlan plan = plan_file(set, f.path);
  shown.tab_size = plan.tab_size;
  std::optional<TerminalTyped> typed;
  ShowSink sink(s);
  bool is_text = plan.is_text;  // binary after all when its first bytes say so
  if (record) {
    is_text = record->is_text;
    s.totals.files_searched += 1;
    want_status(s);
    replay_record(*record, sink);
    sink.finish();
  } else {
    start_file(fs, plan);
    typed.emplace(s, f);
    const InputOrigin origin = f.named ? kInputNamed : f.short_read_ends ? kInputListed : kInputFound;
    const int fd = f.is_stdin        ? open_standard_input(fs.reader)
                   : f.open_dir >= 0 ? open_input_at(fs.reader, f.open_dir, f.open_name, origin)
                                     : open_input(fs.reader, f.path, origin);
    if (fd < 0) {
      // A Ctrl-C that came while the open failed: the run stops at this
      // file.
      if (interrupt_pending()) {
        s.totals.files_searched += 1;
        s.flags.abort_requested = true;
        show_ending(s);
        return false;
      }
      if (open_failure_counts(s, fs.reader, f)) s.totals.files_searched += 1;
      return true;
    }
    s.totals.files_searched += 1;
    want_status(s);
    fs.sink = &sink;
    fs.replay = &sink;
    sink.watch(&fs.reader);
    search_open_file(fs);
    fs.sink = nullptr;
    fs.replay = nullptr;
    sink.finish();
    is_text = fs.file.is_text;
  }
  if (s.flags.quiet_done) {
    if (!record) close_input(fs.reader);
    return false;
  }
  if (set.vimgrep) {
    if (!is_text && shown.match_count) show_vimgrep_binary(s, shown.current_file, shown.match_count);
  } else if (is_text && shown.match_count && set.show_info) {
    show_found_line(s);
  }
  // A status line drawn stays as the run's progress until something is
  // written or the next file's turn has lasted a while.
  end_status(s);
  if (!record) {
    report_read_failure(s, fs.reader);
    close_input(fs.reader);
  }
  // A Ctrl-C that came while a file gave no line (a pipe that stayed
  // silent) has not been polled yet.
  if (interrupt_pending()) s.flags.abort_requested = true;
  if (s.flags.abort_requested) {
    show_ending(s);
    return false;
  }
  return true;
}
