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

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/char_class.h"
#include "cli/state.h"
#include "cli/switches.h"
#include "console/console.h"
#include "console/output.h"
#include "files/file_loop.h"
#include "search/binary_scan.h"
#include "search/context.h"
#include "search/qualify.h"
#include "search/reader.h"
#include "search/text_scan.h"

namespace scan_reference {

// A fresh run with `args` applied as the driver applies them, writing into
// a memory file as redirected output does.
struct Run {
  std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
  NullConsole console;
  int fd = -1;

  explicit Run(const std::vector<std::string>& args) {
    fd = memfd_create("zelk-out", 0);
    z->console = &console;
    z->out.fd = fd;
    z->flags.output_redirected = 1;
    for (const std::string& a : args) take_argument(*z, a);
    Settings& s = z->settings;
    s.pause_first = s.pause_each = s.pause_pages = 0;  // as for redirected output
    s.include_total = s.include_count[0] + s.include_count[1] + s.include_count[2];
    s.exclude_total = s.exclude_count[0] + s.exclude_count[1] + s.exclude_count[2];
    if (s.ignore_case) {
      for (int i = 0; i < z->pattern.pattern_count; ++i)
        fold_upper_bytes(z->pattern.pattern_text[i], z->pattern.pattern_len[i]);
      for (int set = 0; set < 3; ++set) {
        fold_upper_bytes(s.include_chars[set], s.include_count[set]);
        fold_upper_bytes(s.exclude_chars[set], s.exclude_count[set]);
      }
    }
  }
  ~Run() { close(fd); }

  std::string output() {
    out_flush(*z);
    std::string all;
    char chunk[65536];
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, n);
    return all + "|" + std::to_string(z->totals.total_matches);
  }
};

// --- The reference: the rules as plain loops --------------------------------

inline bool ref_candidate(Zelk& z, const std::vector<unsigned char>& line, size_t len,
                          size_t p) {
  for (int i = 0; i < z.pattern.pattern_count; ++i) {
    const unsigned char* alt = z.pattern.pattern_text[i];
    size_t n = z.pattern.pattern_len[i];
    if (alt[0] != line[p]) continue;
    bool equal = true;
    for (size_t k = 1; k < n && equal; ++k) {
      unsigned char b = p + k < len ? line[p + k] : (p + k == len ? 0 : 1);
      if (p + k > len || b != alt[k]) equal = false;
    }
    if (!equal) continue;
    z.file.match_len = static_cast<int>(n);
    if (qualify_match(z, line.data(), len, p)) return true;
  }
  return false;
}

inline bool ref_search(Zelk& z, const std::vector<unsigned char>& line, size_t len, int mode) {
  for (size_t p = 0; p < len;) {
    if (mode == 2 && z.file.in_block_comment) {
      if (line[p] == '*' && p + 1 < len && line[p + 1] == '/') {
        z.file.in_block_comment = 0;
        p += 2;
      } else {
        ++p;
      }
      continue;
    }
    if (ref_candidate(z, line, len, p)) return true;
    if (mode == 3 && line[p] == ';') return false;
    if (mode == 2 && line[p] == '/' && p + 1 < len) {
      if (line[p + 1] == '/') return false;
      if (line[p + 1] == '*') {
        z.file.in_block_comment = 1;
        p += 2;
        continue;
      }
    }
    ++p;
  }
  return false;
}

inline void reference_scan(Zelk& z, const std::string& data, int mode) {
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
    if (z.settings.ignore_case)
      for (unsigned char& c : line) c = upper_byte(c);
    z.file.line_number++;
    if (ref_search(z, line, len, mode)) {
      z.totals.total_matches++;
      if (++z.file.file_match_count == 1) announce_file(z, z.file.current_file);
      if (z.flags.quiet_done) return;  // quiet mode: the run ends here
      z.file.lines_to_show = z.settings.stop_text[0] ? 1 : z.settings.lines_after_match;
      z.file.lines_shown = 0;
    }
    if (z.file.lines_to_show) {
      show_line(z, raw.data(), len);
      after_display(z, line.data(), len);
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
  Zelk& z = *run.z;
  bool ref = how == Path::kReference;
  if (how == Path::kMapped) z.reader.map_from = 1;
  z.file.current_file = path;
  prepare_file_state(z);
  if (!z.file.is_text) {
    // A binary file: byte scans only, the reference has no part in it.
    if (ref || z.settings.binary_option == 1) return "(binary)";
    if (open_input(z, path) < 0) return "(not opened)";
    scan_binary(z);
    close_input(z);
  } else if (ref) {
    reference_scan(z, data, z.file.comment_mode);
  } else {
    if (open_input(z, path) < 0) return "(not opened)";
    scan_text_file(z);
    close_input(z);
  }
  return run.output();
}

}  // namespace scan_reference
