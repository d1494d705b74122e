// The text scans' plain reference, shared by their tests and the fuzz
// target: lines read byte by byte, every alternative tried at every
// position, comments followed character by character; and the harness that
// runs one file through the reference, the reader's scan or the mapped scan
// and gives what was written with the match count (binary files through
// the byte scan, read or mapped, without a reference).
#pragma once

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/char_class.h"
#include "base/state.h"
#include "cli/switches.h"
#include "console/console.h"
#include "console/output.h"
#include "files/file_loop.h"
#include "search/binary_scan.h"
#include "search/chunk_search.h"
#include "search/context.h"
#include "search/qualify.h"
#include "search/reader.h"
#include "search/text_scan.h"
#include "test_support.h"

namespace scan_reference {

// A fresh run with `args` applied as the driver applies them, writing into
// a memory file as redirected output does.
struct Run : CapturedRun {
  explicit Run(const std::vector<std::string>& args) : CapturedRun(args) {}
  std::string output() { return CapturedRun::output() + "|" + std::to_string(z->totals.total_matches); }
};

// --- The reference: the rules as plain loops --------------------------------

inline bool ref_candidate(FileSearch& fs, const std::vector<unsigned char>& line, size_t len,
                          size_t p) {
  const PatternSet& pattern = fs.config->pattern;
  const QualifyContext q{&fs.config->settings, fs.file.file_kind == kKindAsm, &fs.lines.work_buf};
  for (int i = 0; i < pattern.pattern_count; ++i) {
    const unsigned char* alt = pattern.pattern_text[i];
    size_t n = pattern.pattern_len[i];
    if (alt[0] != line[p]) continue;
    bool equal = true;
    for (size_t k = 1; k < n && equal; ++k) {
      unsigned char b = p + k < len ? line[p + k] : (p + k == len ? 0 : 1);
      if (p + k > len || b != alt[k]) equal = false;
    }
    if (!equal) continue;
    if (qualify_match(q, static_cast<int>(n), line.data(), len, p)) return true;
  }
  return false;
}

inline bool ref_search(FileSearch& fs, const std::vector<unsigned char>& line, size_t len,
                       CommentMode mode) {
  for (size_t p = 0; p < len;) {
    if (mode == CommentMode::kC && fs.file.in_block_comment) {
      if (line[p] == '*' && p + 1 < len && line[p + 1] == '/') {
        fs.file.in_block_comment = false;
        p += 2;
      } else {
        ++p;
      }
      continue;
    }
    if (ref_candidate(fs, line, len, p)) return true;
    if (mode == CommentMode::kAsm && line[p] == ';') return false;
    if (mode == CommentMode::kC && line[p] == '/' && p + 1 < len) {
      if (line[p + 1] == '/') return false;
      if (line[p + 1] == '*') {
        fs.file.in_block_comment = true;
        p += 2;
        continue;
      }
    }
    ++p;
  }
  return false;
}

inline void reference_scan(FileSearch& fs, const std::string& data, CommentMode mode) {
  FileState& f = fs.file;
  const Settings& s = fs.config->settings;
  size_t pos = 0;
  bool ended = false;
  while (!ended) {
    std::vector<unsigned char> raw;
    bool got = false;
    while (pos < data.size()) {
      unsigned char c = data[pos++];
      if (c == 26) {
        ended = got = true;
        break;
      }
      if (c == '\n') {
        got = true;
        break;
      }
      if (c == '\r') continue;
      raw.push_back(c);
    }
    if (!got && raw.empty()) break;
    if (pos >= data.size()) ended = true;
    size_t len = 0;
    while (len < raw.size() && raw[len]) ++len;
    raw.resize(len);
    std::vector<unsigned char> line = raw;
    if (s.ignore_case)
      for (unsigned char& c : line) c = upper_byte(c);
    f.line_number++;
    if (ref_search(fs, line, len, mode)) {
      if (!fs.sink->on_match(++f.file_match_count == 1)) return;  // quiet mode: the run ends
      f.lines_to_show = s.stop_text[0] ? 1 : s.lines_after_match;
      f.lines_shown = 0;
    }
    if (f.lines_to_show) {
      fs.sink->on_line(f.line_number, raw.data(), len, f.lines_to_show == 1);
      after_display(fs, line.data(), len);
    }
  }
}

// --- Running one file ---------------------------------------------------------

// A new file in `dir` (ending in "/") whose name ends in `ext`, holding
// `data`; its path, or "" when it could not be written.
inline std::string temp_file(const std::string& dir, const std::string& data, const char* ext) {
  std::string path = dir + "zelk_scan_XXXXXX";
  path += ext;
  std::vector<char> name(path.begin(), path.end());
  name.push_back(0);
  int fd = mkstemps(name.data(), static_cast<int>(strlen(ext)));
  if (fd < 0) return "";
  bool written = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  close(fd);
  if (!written) unlink(name.data());
  return written ? name.data() : "";
}

enum class Path { kReference, kRead, kMapped };

// Searches the file at `path`, which holds `data`, under `args` (the
// pattern and switches) the way `how` says.
inline std::string scan_with(const std::vector<std::string>& args, const std::string& path,
                             Path how, const std::string& data) {
  Run run(args);
  FileSearch& fs = run.fs;
  bool ref = how == Path::kReference;
  if (how == Path::kMapped) fs.reader.map_from = 1;
  run.start(path);
  if (!fs.file.is_text) {
    // A binary file: byte scans only, the reference has no part in it.
    if (ref || run.z->settings.binary_option == 1) return "(binary)";
    if (open_input(fs.reader, path) < 0) return "(not opened)";
    scan_binary(fs);
    close_input(fs.reader);
  } else if (ref) {
    reference_scan(fs, data, fs.file.comment_mode);
  } else {
    if (open_input(fs.reader, path) < 0) return "(not opened)";
    scan_text_file(fs);
    close_input(fs.reader);
  }
  return run.output();
}

// Searches the file at `path` mapped and in chunks of `chunk_bytes`, as the
// search threads do, but one chunk after another: a chunk whose bit
// (k % 64) in `ahead` is set is first searched into a record by a second
// search (a worker's) from the state guessed for it, with at most
// `record_chunks` record chunks, and then shown; the others are searched
// where they are shown.
inline std::string scan_in_chunks(const std::vector<std::string>& args, const std::string& path,
                                  size_t chunk_bytes, uint64_t ahead, size_t record_chunks = 4) {
  Run run(args);
  FileSearch& fs = run.fs;
  fs.reader.map_from = 1;
  run.start(path);
  if (!fs.file.is_text && run.z->settings.binary_option == 1) return run.output();
  if (open_input(fs.reader, path) < 0) return "(not opened)";
  const FileState plan = fs.file;
  FileSearch worker;
  worker.config = fs.config;
  ChunkPool pool(record_chunks);
  std::atomic<bool> stop{false};
  ChunkCarry carry;
  const ReaderState& r = fs.reader;
  const size_t count = r.map_data ? chunk_count(r.map_size, chunk_bytes) : 0;
  for (size_t k = 0; k < count && !carry.ended && !fs.sink->stopped(); ++k) {
    const ChunkRange range = chunk_range(r.map_data, r.map_size, chunk_bytes, k, plan.is_text);
    if (!(ahead >> (k % 64) & 1)) {
      show_chunk(fs, range, nullptr, &carry);
      continue;
    }
    worker.file = plan;
    worker.reader.map_data = r.map_data;
    worker.reader.map_size = r.map_size;
    worker.reader.map_slot = r.map_slot;
    RecordedChunk recorded;
    recorded.range = range;
    const bool usable = record_chunk(worker, pool, record_chunks, &stop, &recorded);
    show_chunk(fs, range, usable ? &recorded : nullptr, &carry);
    release_record(&recorded.record, pool);
  }
  close_input(fs.reader);
  return run.output();
}

}  // namespace scan_reference
