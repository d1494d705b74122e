// The records every layer shares: the settings chosen by the switches, the
// compiled pattern and its limits, the run-wide flags, the totals and the file
// being shown. The search of one file reads a frozen copy of the settings and
// the pattern (search/search_config.h) and owns its own state
// (search/file_search.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxAlternatives = 40;    // alternatives in one pattern
constexpr int kMaxAlternativeLen = 80;  // bytes in one alternative
constexpr int kMaxSetChars = 30;        // characters in one /i or /e set
constexpr int kMaxStopText = 60;        // characters of the /l stop text

// --color=auto|always|never (and --colour=).
enum class ColorWhen : uint8_t { kAuto, kAlways, kNever };

// --help or --version on the command line: what the run does instead of a
// search. The first one typed counts.
enum class RunAction : uint8_t { kSearch, kHelp, kVersion };

// Which comments are skipped (/x, /xc, /xa): in C and ASM files their own
// kind's always; in the other text files none, C or assembler comments.
enum CommentOption : uint8_t {
  kCommentsKept = 0,         // no /x
  kCommentsByKind = 1,       // /x
  kCommentsCElsewhere = 2,   // /xc
  kCommentsAsmElsewhere = 3  // /xa
};

// What becomes of the files of binary kind (/nt, /b).
enum BinaryOption : uint8_t {
  kBinaryByKind = 0,   // a file's kind is its extension's (or first bytes')
  kBinarySkipped = 1,  // /nt: binary files are opened but not scanned
  kBinaryAll = 2       // /b: every file is scanned byte by byte
};

// What the switches chose. Written while the arguments are read and adjusted
// once by the driver; never changed during the search (the pager keeps its
// own copy of the three pause flags in ScreenState).
struct Settings {
  bool ignore_case = false;      // /g
  int word_mode = 0;             // /w: bits 1 begin, 2 middle, 4 end
  int line_mode = 0;             // /z: same bits, on the line
  int trimmed_line_mode = 0;     // /v: as /z, non-word ends disregarded
  CommentOption comment_option = kCommentsKept;  // /x, /xc, /xa
  BinaryOption binary_option = kBinaryByKind;    // /nt, /b
  bool fit_width = false;        // /f
  bool no_line_numbers = false;  // /nl
  bool no_file_names = false;    // /nf
  bool quiet = false;            // /q, /?
  bool show_info = false;        // /m
  bool subdir_search = false;    // /s
  bool all_kinds = false;        // /all
  int tab_option = 0;            // /t##, 2..16, 0 = by file kind
  int blank_lines_after = 0;     // /a##
  int lines_after_match = 1;     // /l, /l##
  bool stop_on_string = false;   // /l0??
  unsigned char stop_text[kMaxStopText + 4] = {};  // NUL-terminated
  int stop_text_len = 0;
  bool pause_first = false;  // /p, /ps
  bool pause_each = false;   // /ps
  bool pause_pages = false;  // /pp
  unsigned char include_chars[3][32] = {};
  int include_count[3] = {};
  unsigned char exclude_chars[3][32] = {};
  int exclude_count[3] = {};
  int include_total = 0;  // sums of the counts, set by the driver
  int exclude_total = 0;
  // The long options.
  ColorWhen color = ColorWhen::kAuto;  // --color=
  bool vimgrep = false;                // --vimgrep: PATH:LINE:COLUMN:TEXT
  bool grep_status = false;            // --status=grep: 0, 1 or 2 as grep's
  // Set by the driver: shown lines, names and numbers are coloured.
  bool colored = false;
};

// The compiled search pattern: up to 40 alternatives of up to 80 bytes.
struct PatternSet {
  int pattern_count = 0;  // 0: no pattern taken yet
  unsigned char pattern_text[kMaxAlternatives][kMaxAlternativeLen] = {};
  int pattern_len[kMaxAlternatives] = {};
  // Set when the pattern taken held more than 40 alternatives or an
  // alternative longer than 80 bytes; the driver refuses the run.
  bool pattern_overflow = false;
};

// The file pattern "-": standard input.
inline constexpr char kStdinSpec[] = "-";
// Standard input's name in headers and messages.
inline constexpr char kStdinName[] = "(standard input)";

// Run-wide flags.
struct RunFlags {
  bool abort_requested = false;    // Esc or Ctrl-C: every loop ends
  bool output_redirected = false;  // standard output is not the terminal
  // Quiet mode found its first match: the run ends at once, writing
  // nothing more, with status 1.
  bool quiet_done = false;
  RunAction action = RunAction::kSearch;
  int messages_before = 0;  // messages written before the run began
};

// True once the run must end: Esc, Ctrl-C, or quiet mode's first match.
inline bool run_stopping(const RunFlags& f) { return f.abort_requested || f.quiet_done; }

// Counts over the whole run.
struct RunTotals {
  int64_t files_searched = 0;
  int64_t total_matches = 0;  // the exit status, modulo 256
  int64_t files_with_matches = 0;
};

// The file being shown, as the output side knows it; the file loop resets
// it before each file (but for last_matched_file).
struct ShownFile {
  std::string current_file;
  std::string last_matched_file;
  int tab_size = 8;
  int64_t match_count = 0;  // matches of this file shown so far
  bool skip_rest_of_file = false;  // Backspace: the rest of it is dropped
};

