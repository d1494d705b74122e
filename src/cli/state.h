// The records zelk works on for a whole run: the settings chosen by the
// switches, the compiled pattern, the file patterns, the run-wide
// flags, the totals, the state of the file being searched and the paging
// state. All of it lives in one aggregate, `Zelk`, passed by reference, so a
// test can run any part of the program on a fresh one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/find_state.h"

class Console;

constexpr int kMaxAlternatives = 40;    // alternatives in one pattern
constexpr int kMaxAlternativeLen = 80;  // bytes in one alternative
constexpr int kMaxSetChars = 30;        // characters in one /i or /e set
constexpr int kMaxStopText = 60;        // characters of the /l stop text

// What the switches chose. Written while the arguments are read and adjusted
// once by the driver; during the search only the three pause flags change.
struct Settings {
  int ignore_case = 0;        // /g
  int word_mode = 0;          // /w: bits 1 begin, 2 middle, 4 end
  int line_mode = 0;          // /z: same bits, on the line
  int trimmed_line_mode = 0;  // /v: as /z, non-word ends disregarded
  int comment_option = 0;     // /x 1, /xc 2, /xa 3
  int binary_option = 0;      // /nt 1, /b 2
  int fit_width = 0;          // /f
  int no_line_numbers = 0;    // /nl
  int no_file_names = 0;      // /nf
  int quiet = 0;              // /q, /?
  int show_info = 0;          // /m
  int subdir_search = 0;      // /s
  int all_kinds = 0;          // /all
  int tab_option = 0;         // /t##, 2..16, 0 = by file kind
  int blank_lines_after = 0;  // /a##
  int lines_after_match = 1;  // /l, /l##
  int stop_on_string = 0;     // /l0??
  unsigned char stop_text[kMaxStopText + 4] = {};  // NUL-terminated
  int stop_text_len = 0;
  int pause_first = 0;  // /p, /ps
  int pause_each = 0;   // /ps
  int pause_pages = 0;  // /pp
  unsigned char include_chars[3][32] = {};
  int include_count[3] = {};
  unsigned char exclude_chars[3][32] = {};
  int exclude_count[3] = {};
  int include_total = 0;  // sums of the counts, set by the driver
  int exclude_total = 0;
};

// The compiled search pattern: up to 40 alternatives of up to 80 bytes.
struct PatternSet {
  int pattern_count = 0;  // 0: no pattern taken yet
  unsigned char pattern_text[kMaxAlternatives][kMaxAlternativeLen] = {};
  int pattern_len[kMaxAlternatives] = {};
  // Set when the pattern taken held more than 40 alternatives or an
  // alternative longer than 80 bytes; the driver refuses the run.
  int pattern_overflow = 0;
};

// The file patterns and the path buffers built from them.
struct FileSpecList {
  std::vector<std::string> file_specs;
  std::string spec_path;             // the file pattern searched now
  std::string dir_pattern;           // sub-directory listing pattern
  std::vector<std::string> name_list;  // listed sub-directories, each ends in "/"
};

// Run-wide flags.
struct RunFlags {
  int abort_requested = 0;    // Esc or Ctrl-C: every loop ends
  int output_redirected = 0;  // standard output is not the terminal
  int search_attributes = 0;  // 0 ordinary files, 16 with directories
  // Quiet mode found its first match: the run ends at once, writing
  // nothing more, with status 1.
  int quiet_done = 0;
  // The "/s" pass runs: a name without wildcards that a sub-directory
  // lacks is passed over without a message.
  int subdir_pass = 0;
};

// Counts over the whole run.
struct RunTotals {
  int64_t files_searched = 0;
  int64_t total_matches = 0;  // the exit status, modulo 256
  int64_t files_with_matches = 0;
};

// The file being searched; the file loop resets it before each file.
struct FileState {
  std::string current_file;
  std::string last_matched_file;
  int file_kind = 0;  // 0 other, 1 C, 2 ASM, 3 binary
  int is_text = 1;
  int comment_mode = 0;  // 0 none, 2 C comments, 3 ASM comments
  int tab_size = 8;
  int64_t line_number = 0;
  int64_t file_match_count = 0;
  int skip_rest_of_file = 0;
  int in_block_comment = 0;
  int match_len = 0;
  int64_t lines_to_show = 0;
  int64_t lines_shown = 0;
  int64_t byte_offset = -1;   // binary scan: offset of the byte taken last
  int64_t dumped_until = -1;  // binary scan: just past the last dumped row
};

// Paging and status-line state.
struct ScreenState {
  int64_t screen_lines = 0;  // rows written since the last pause
  int status_row = 0;
  int status_shown = 0;
  // The file loop asked for a status line that is not drawn yet: it is
  // drawn once the file's search has lasted a while, or before any wait.
  int status_wanted = 0;
  int64_t status_since_ms = 0;
};

// Scratch buffers that grow to the longest line seen and are then reused,
// so nothing is allocated per line.
struct LineBuffers {
  std::vector<unsigned char> line_buf;  // the line as searched
  std::vector<unsigned char> raw_line;  // the line as read, under /g
  std::vector<unsigned char> work_buf;  // set tests, tab expansion
};

// The reader's buffer over the open file.
struct ReaderState {
  int file_handle = -1;
  std::vector<unsigned char> read_buf;
  size_t read_pos = 0;
  size_t read_end = 0;
  int read_eof = 0;
  // A large regular text file is mapped instead of read: the scan then
  // sees the whole file as one block, without copying it.
  const unsigned char* map_data = nullptr;
  size_t map_size = 0;
  size_t map_from = 4 * 1024 * 1024;  // smallest file that is mapped
  int map_slot = -1;  // the mapping's guard against the file being cut short
  int is_regular = 0;  // a regular file: a short read is its end
  uint64_t file_size = 0;    // a regular file's size when opened (0 in /proc)
  uint64_t read_offset = 0;  // bytes read from the file so far
  // Why the last open_input failed (an OpenOutcome of search/reader.h) and,
  // for a failed open, its errno.
  int open_outcome = 0;
  int open_error = 0;
  // How the open file's data ended early: the errno of a failed read, or a
  // line longer than can be held (the rest of the file is not read).
  int read_error = 0;
  int line_too_long = 0;
  // Standard output, when it is a regular file: that file is never read.
  int output_is_file = 0;
  uint64_t output_dev = 0;
  uint64_t output_ino = 0;
};

// Standard output: buffered when redirected, written at every formatted
// write when it is a terminal, with control bytes shown as '.'.
struct Output {
  int fd = 1;
  int is_terminal = 0;
  std::string buf;
  int failed = 0;  // a write failed: nothing more is written
  int error = 0;   // the errno of that write
};

struct Zelk {
  Settings settings;
  PatternSet pattern;
  FileSpecList specs;
  RunFlags flags;
  RunTotals totals;
  FileState file;
  ScreenState screen;
  LineBuffers lines;
  ReaderState reader;
  FindState find;
  Output out;
  Console* console = nullptr;  // never null while a run is driven
};

// True once the run must end: Esc, Ctrl-C, or quiet mode's first match.
inline bool run_stopping(const Zelk& z) {
  return z.flags.abort_requested || z.flags.quiet_done;
}
