// One file after another, as the user sees them.
#include "files/file_loop.h"

#include <errno.h>

#include "base/paths.h"
#include "console/columns.h"
#include "console/messages.h"
#include "console/output.h"
#include "console/pager.h"
#include "console/signals.h"
#include "console/status.h"
#include "files/dir_listing.h"
#include "files/find.h"
#include "search/context.h"
#include "search/hex_dump.h"
#include "search/reader.h"

namespace {

void write_found_line(Zelk& z) {
  char count[32];
  int n = snprintf(count, sizeof count, ": found %lld\n",
                   static_cast<long long>(z.file.match_count));
  const std::string& name = z.file.current_file;
  const int64_t rows =
      1 + rows_on_screen(z, static_cast<int64_t>(
                                text_columns(reinterpret_cast<const unsigned char*>(name.data()),
                                             name.size()) + static_cast<size_t>(n - 1)));
  make_room(z, rows);
  out_bytes(z, "\n", 1);
  out_shown(z, z.file.current_file.data(), z.file.current_file.size());
  out_bytes(z, count, static_cast<size_t>(n));
  out_end_write(z);
  if (z.screen.pause_pages) z.screen.screen_lines += rows;
}

// What the run leaves on screen after Esc or Ctrl-C (nothing among
// --vimgrep's lines, which an editor reads).
void write_ending(Zelk& z) {
  clear_status(z);
  if (z.settings.vimgrep) return;
  const std::string& last = z.file.last_matched_file;
  const std::string& current = z.file.current_file;
  if (!last.empty()) {
    out_text(z, "\nFound pattern in ");
    out_shown(z, last.data(), last.size());
  }
  if (current != last) {
    out_text(z, "\nTerminated when zelking \"");
    out_shown(z, current.data(), current.size());
    out_text(z, "\"\n");
  } else {
    out_text(z, "\n");
  }
  out_end_write(z);
}

// Messages about one file. What is on its way to standard output goes
// first, so that a message on standard error stands in its place among the
// output when both go to one file or pipe (`2>&1`).
void before_message(Zelk& z) {
  clear_status(z);
  out_flush(z);
}
void say(Zelk& z, const std::string& name, const char* reason) {
  before_message(z);
  message_file(name, reason);
}
void say_errno(Zelk& z, const std::string& name, int err) {
  before_message(z);
  message_file_errno(name, err);
}

// Whether a file that did not open counts as searched, saying why it was not
// on standard error where that helps: a named file that is not there is no
// file (as a pattern that matches nothing), a directory is never one (and
// one named says so, but where the "/s" pass finds it), a listed file that
// has vanished or changed into something else is passed over silently.
bool open_failure_counts(Zelk& z, const ReaderState& r, const FileToShow& f) {
  const std::string& name = z.file.current_file;
  clear_status(z);  // a status line left as progress: the message is written over it
  switch (r.open_outcome) {
    case kOpenDirectory:
      if (f.named && !f.subdir_pass) say_errno(z, name, EISDIR);
      return !f.named;
    case kOpenNotRegular:
      return true;
    case kOpenIsOutput:
      say(z, name, "input file is also the output");
      return true;
    default:
      break;
  }
  if (f.is_stdin) {
    say_errno(z, name, r.open_error);
    return true;
  }
  if (f.named) {
    const bool exists = path_kind_at(dir_cwd(), name.c_str()) != kPathMissing;
    if (exists || !f.subdir_pass) say_errno(z, name, r.open_error);
    return exists;
  }
  if (r.open_error != ENOENT) say_errno(z, name, r.open_error);
  return true;
}

// A file whose data ended early: why, on standard error.
void report_read_failure(Zelk& z, const ReaderState& r) {
  if (r.line_too_long || r.read_error) clear_status(z);
  if (r.line_too_long)
    say(z, z.file.current_file, "line too long");
  else if (r.read_error)
    say_errno(z, z.file.current_file, r.read_error);
}

bool wait_with_keys(void* ctx, int fd) { return wait_for_input(*static_cast<Zelk*>(ctx), fd); }

}  // namespace

// A match whose first row a page pause held back, and the key there stopped
// the run or skipped the file: it was never shown, so it is not counted.
void ShowSink::unshow_match() {
  if (!pending_match_) return;
  pending_match_ = false;
  z_.totals.total_matches -= 1;
  z_.file.match_count -= 1;
}

bool ShowSink::on_match(bool first) {
  z_.totals.total_matches += 1;
  z_.file.match_count += 1;
  pending_match_ = true;
  if (first) {
    if (!announce_file(z_, z_.file.current_file)) {
      unshow_match();
      return false;
    }
    if (z_.settings.quiet) {
      z_.flags.quiet_done = true;  // the run ends with status 1, nothing written
      return false;
    }
  }
  return true;
}

void ShowSink::on_marks(const LineMarks& m) {
  marks_ = m;
  marked_ = true;
}

void ShowSink::on_line(int64_t number, const unsigned char* text, size_t len, bool last_owed) {
  const LineMarks* marks = marked_ ? &marks_ : nullptr;
  marked_ = false;
  // The file may have been cut short while its match was shown or a pause
  // waited: a line is shown only from bytes still known to be the file's,
  // and the file ends at the cut.
  if (reader_) {
    const size_t known = bytes_before_cut(*reader_, text, len);
    if (known < len) {
      cut_ = true;
      if (known == 0) {
        unshow_match();
        return;
      }
      len = known;
      if (marks) marks = nullptr;
    }
  }
  if (z_.settings.vimgrep)
    show_vimgrep_line(z_, z_.file.current_file, number, text, len, marks);
  else if (!show_line(z_, number, text, len, last_owed, marks))
    unshow_match();
  pending_match_ = false;
}

void ShowSink::on_group_end() {
  if (!z_.settings.vimgrep) show_blank_lines(z_, z_.settings.blank_lines_after);
}

void ShowSink::on_dump(const DumpRow* rows, int count) {
  if (!z_.settings.vimgrep && !show_dump(z_, rows, count)) unshow_match();
  pending_match_ = false;
}

void ShowSink::poll() { poll_keys(z_); }

bool ShowSink::stopped() const {
  return cut_ || z_.flags.abort_requested || z_.file.skip_rest_of_file || z_.flags.quiet_done;
}

bool ShowVisitor::stopping(bool between_entries) {
  if (between_entries && !z_.flags.abort_requested) poll_abort(z_);
  return run_stopping(z_);
}

void make_show_search(Zelk& z, const SearchConfig& config, FileSearch* fs) {
  fs->config = &config;
  fs->reader.wait_for_input = wait_with_keys;
  fs->reader.wait_ctx = &z;
  note_output_file(fs->reader, z.out.fd);
}

FindWalk find_walk(Zelk& z) {
  FindWalk w;
  w.search_attributes = z.flags.search_attributes;
  w.abort_requested = &z.flags.abort_requested;
  if (z.console) {
    w.poll_keys = [](void* ctx) { poll_abort(*static_cast<Zelk*>(ctx)); };
    w.poll_ctx = &z;
  }
  return w;
}

void enumerate_spec(Zelk& z, const std::string& spec, FileVisitor& v) {
  if (v.stopping(false)) return;
  if (spec == kStdinSpec) {
    FileToShow f;
    f.path = kStdinName;
    f.named = true;
    f.is_stdin = true;
    v.visit(f);
    return;
  }
  std::string path;
  const FindWalk w = find_walk(z);
  int found = find_first(z.find, w, spec, &path);
  FileToShow f;
  while (found != kFindNone) {
    if (v.stopping(false)) return;
    if (found == kFindUnlistable) {
      v.unlistable(path, z.find.error);
    } else {
      f.path = path;
      f.named = z.find.named;
      f.subdir_pass = z.flags.subdir_pass;
      f.open_dir = z.find.open_dir;
      f.open_name = z.find.open_name;
      if (!v.visit(f)) return;
    }
    found = find_next(z.find, w, &path);
  }
}

void show_unlistable(Zelk& z, const std::string& dir, int err) { say_errno(z, dir, err); }

bool show_file(Zelk& z, FileSearch& fs, const FileToShow& f, const SearchRecord* record) {
  const Settings& s = z.settings;
  ShownFile& shown = z.file;
  shown.current_file = f.path;
  shown.match_count = 0;
  shown.skip_rest_of_file = false;
  const FilePlan plan = plan_file(s, f.path);
  shown.tab_size = plan.tab_size;
  ShowSink sink(z);
  bool is_text = plan.is_text;  // binary after all when its first bytes say so
  if (record) {
    is_text = record->is_text;
    z.totals.files_searched += 1;
    want_status(z);
    replay_record(*record, sink);
  } else {
    start_file(fs, plan);
    const InputOrigin origin = f.named ? kInputNamed : kInputFound;
    const int fd = f.is_stdin        ? open_standard_input(fs.reader)
                   : f.open_dir >= 0 ? open_input_at(fs.reader, f.open_dir, f.open_name, origin)
                                     : open_input(fs.reader, f.path, origin);
    if (fd < 0) {
      // A Ctrl-C that came while the open failed: the run stops at this
      // file.
      if (interrupt_pending()) {
        z.totals.files_searched += 1;
        z.flags.abort_requested = true;
        write_ending(z);
        return false;
      }
      if (open_failure_counts(z, fs.reader, f)) z.totals.files_searched += 1;
      return true;
    }
    z.totals.files_searched += 1;
    want_status(z);
    fs.sink = &sink;
    sink.watch(&fs.reader);
    search_open_file(fs);
    fs.sink = nullptr;
    is_text = fs.file.is_text;
  }
  if (z.flags.quiet_done) {
    if (!record) close_input(fs.reader);
    return false;
  }
  if (s.vimgrep) {
    if (!is_text && shown.match_count) show_vimgrep_binary(z, shown.current_file, shown.match_count);
  } else if (is_text && shown.match_count && s.show_info) {
    write_found_line(z);
  }
  // A status line drawn stays as the run's progress until something is
  // written or the next file's turn has lasted a while.
  end_status(z);
  if (!record) {
    report_read_failure(z, fs.reader);
    close_input(fs.reader);
  }
  // A Ctrl-C that came while a file gave no line (a pipe that stayed
  // silent) has not been polled yet.
  if (interrupt_pending()) z.flags.abort_requested = true;
  if (z.flags.abort_requested) {
    write_ending(z);
    return false;
  }
  return true;
}

void search_spec(Zelk& z, const SearchConfig& config, const std::string& spec) {
  ShowVisitor v(z, config);
  enumerate_spec(z, spec, v);
}
