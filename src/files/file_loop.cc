// One file after another, as the user sees them.
#include "files/file_loop.h"

#include "console/output.h"
#include "console/pager.h"
#include "console/signals.h"
#include "console/status.h"
#include "files/find.h"
#include "files/paths.h"
#include "search/context.h"
#include "search/hex_dump.h"

namespace {

void write_found_line(Zelk& z) {
  char count[32];
  int n = snprintf(count, sizeof count, ": found %lld\n",
                   static_cast<long long>(z.file.match_count));
  out_bytes(z, "\n", 1);
  out_shown(z, z.file.current_file.data(), z.file.current_file.size());
  out_bytes(z, count, static_cast<size_t>(n));
  out_end_write(z);
}

// What the run leaves on screen after Esc or Ctrl-C.
void write_ending(Zelk& z) {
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

}  // namespace

bool ShowSink::on_match(bool first) {
  z_.totals.total_matches += 1;
  z_.file.match_count += 1;
  if (first) {
    announce_file(z_, z_.file.current_file);
    if (z_.settings.quiet) {
      z_.flags.quiet_done = 1;  // the run ends with status 1, nothing written
      return false;
    }
  }
  return true;
}

void ShowSink::on_line(int64_t number, const unsigned char* text, size_t len, bool last_owed) {
  show_line(z_, number, text, len, last_owed);
}

void ShowSink::on_group_end() { show_blank_lines(z_, z_.settings.blank_lines_after); }

void ShowSink::on_dump(const DumpRow* rows, int count) { show_dump(z_, rows, count); }

void ShowSink::poll() { poll_keys(z_); }

bool ShowSink::stopped() const {
  return z_.flags.abort_requested || z_.file.skip_rest_of_file || z_.flags.quiet_done;
}

bool ShowVisitor::stopping(bool between_entries) {
  if (between_entries && !z_.flags.abort_requested) poll_abort(z_);
  return run_stopping(z_);
}

void enumerate_spec(Zelk& z, const std::string& spec, FileVisitor& v) {
  std::string path;
  int found = find_first(z, spec, &path);
  while (found) {
    if (v.stopping(false) || !v.visit(path, z.find.last_kind)) return;
    found = find_next(z, &path);
  }
}

bool show_file(Zelk& z, FileSearch& fs, const std::string& path, const SearchRecord* record) {
  const Settings& s = z.settings;
  ShownFile& f = z.file;
  f.current_file = path;
  f.match_count = 0;
  f.skip_rest_of_file = false;
  z.totals.files_searched += 1;
  const FilePlan plan = plan_file(s, path);
  f.tab_size = plan.tab_size;
  ShowSink sink(z);
  if (record) {
    show_status(z, path);
    replay_record(*record, sink);
  } else {
    start_file(fs, plan);
    if (open_input(fs.reader, path) < 0) {
      // An open that waited (a FIFO without a writer) and was given up on
      // Ctrl-C: the run stops at this file.
      if (interrupt_pending()) {
        z.flags.abort_requested = 1;
        write_ending(z);
        return false;
      }
      return true;
    }
    show_status(z, path);
    fs.sink = &sink;
    search_open_file(fs);
    fs.sink = nullptr;
    close_input(fs.reader);
  }
  if (z.flags.quiet_done) return false;
  if (plan.is_text && f.match_count && s.show_info) write_found_line(z);
  clear_status(z);
  // A Ctrl-C that came while a file gave no line (a pipe that stayed
  // silent) has not been polled yet.
  if (interrupt_pending()) z.flags.abort_requested = 1;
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
