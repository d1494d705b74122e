// The switch parser: one argument at a time, to Settings, PatternSet or the
// list of file patterns.
#include "cli/switches.h"

#include "base/char_class.h"
#include "cli/pattern.h"
#include "files/find.h"
#include "search/file_posix.h"

namespace {

// Large enough for any count a user means, small enough that the fields
// can be added to without overflow.
constexpr long kNumberCap = 1000000000L;

// The character at `pos`, or NUL past the end.
char at(const std::string& s, size_t pos) { return pos < s.size() ? s[pos] : '\0'; }

// A decimal number as "%d" reads it from `text`: leading white space, a sign,
// digits. Returns false when no digit follows. Saturates instead of
// overflowing.
bool read_number(const char* text, long* out) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!(char_class[static_cast<unsigned char>(*p)] & CC_DIGIT)) return false;
  long v = 0;
  for (; char_class[static_cast<unsigned char>(*p)] & CC_DIGIT; ++p) {
    if (v < kNumberCap) v = v * 10 + (*p - '0');
  }
  if (v > kNumberCap) v = kNumberCap;
  *out = negative ? -v : v;
  return true;
}

// 0, 1 or 2 selects that bit of a position test; anything else both ends.
int position_bits(char next) {
  switch (next) {
    case '0': return 1;
    case '1': return 2;
    case '2': return 4;
    default: return 5;
  }
}

void take_pattern(Zelk& z, const char* text) {
  int n = compile_pattern(text, z.pattern);
  // An overflowing pattern still counts as taken, so the arguments after it
  // stay file patterns; the driver refuses the run.
  z.pattern.pattern_count = n < kMaxAlternatives ? n : kMaxAlternatives;
}

// Appends the data characters of an /i or /e switch to one set, up to 30.
void add_to_set(const std::string& typed, unsigned char* set, int* count) {
  // Position 2 selected the set; the characters start at position 3. A bare
  // "/i" or "/i1" has none.
  if (typed.size() <= 3) return;
  const char* p = typed.c_str() + 3;
  int n = *count;
  while (*p && n < kMaxSetChars) {
    uint16_t value = 0;
    p = decode_escape(p, &value);
    set[n++] = static_cast<unsigned char>(value & 0xFF);
  }
  *count = n;
}

// "/l" followed by neither the end nor a digit 1 to 9: the stop text.
void set_stop_text(Settings& s, const std::string& typed) {
  size_t start = 2;
  if (at(typed, 2) == '0') {
    s.stop_on_string = true;
    start = 3;
  }
  s.stop_text_len = 0;
  const char* p = typed.c_str() + (start <= typed.size() ? start : typed.size());
  while (*p && s.stop_text_len < kMaxStopText) {
    uint16_t value = 0;
    p = decode_escape(p, &value);
    s.stop_text[s.stop_text_len++] = static_cast<unsigned char>(value & 0xFF);
  }
  s.stop_text[s.stop_text_len] = '\0';
}

void take_switch(Zelk& z, const std::string& typed) {
  Settings& s = z.settings;
  // Letters are read from the upper-cased argument, data from the typed one.
  std::string upper = typed;
  fold_upper(upper.data());
  char letter = at(upper, 1);
  char next = at(upper, 2);
  long number = 0;
  switch (letter) {
    case '?':
    case 'Q':
      s.quiet = true;
      break;
    case 'A':
      if (char_class[static_cast<unsigned char>(next)] & CC_DIGIT) {
        if (read_number(upper.c_str() + 2, &number)) s.blank_lines_after = static_cast<int>(number);
      } else if (next == 'L' && at(upper, 3) == 'L') {
        s.all_kinds = true;
      }
      break;
    case 'B':
      s.binary_option = kBinaryAll;
      break;
    case 'E':
    case 'I': {
      int which = next == '0' ? 0 : next == '2' ? 2 : 1;
      if (letter == 'E') {
        add_to_set(typed, s.exclude_chars[which], &s.exclude_count[which]);
      } else {
        add_to_set(typed, s.include_chars[which], &s.include_count[which]);
      }
      break;
    }
    case 'F':
      s.fit_width = true;
      break;
    case 'G':
      s.ignore_case = true;
      break;
    case 'L':
      if (next == '\0') {
        s.lines_after_match = 4;
      } else if (next >= '1' && next <= '9') {
        read_number(upper.c_str() + 2, &number);
        if (number < 1) number = 1;
        if (s.stop_text_len == 0 && number > 66) number = 66;
        s.lines_after_match = static_cast<int>(number);
      } else {
        set_stop_text(s, typed);
      }
      break;
    case 'M':
      s.show_info = true;
      break;
    case 'N':
      if (next == 'T') {
        s.binary_option = kBinarySkipped;
      } else if (next == 'F') {
        s.no_file_names = true;
      } else if (next == 'L') {
        s.no_line_numbers = true;
      }
      break;
    case 'P':
      if (next == '\0') {
        s.pause_first = true;
      } else if (next == 'S') {
        s.pause_each = true;
        s.pause_first = true;
      } else if (next == 'P') {
        s.pause_pages = true;
      }
      break;
    case 'S':
      s.subdir_search = true;
      break;
    case 'T':
      if (read_number(upper.c_str() + 2, &number) && number >= 2 && number <= 16) {
        s.tab_option = static_cast<int>(number);
      }
      break;
    case 'V':
      s.line_mode = 0;
      s.trimmed_line_mode = position_bits(next);
      break;
    case 'W':
      s.word_mode = position_bits(next);
      break;
    case 'X':
      s.comment_option = next == 'A'   ? kCommentsAsmElsewhere
                         : next == 'C' ? kCommentsCElsewhere
                                       : kCommentsByKind;
      break;
    case 'Z':
      s.trimmed_line_mode = 0;
      s.line_mode = position_bits(next);
      break;
    default:
      // Not a switch of ours: the pattern, as typed, if none was taken yet.
      if (z.pattern.pattern_count == 0) take_pattern(z, typed.c_str());
      break;
  }
}

// The long options, exactly as typed; false for any other argument.
bool take_long_option(Zelk& z, const std::string& arg) {
  if (arg.size() < 3 || arg[0] != '-' || arg[1] != '-') return false;
  Settings& s = z.settings;
  RunAction& action = z.flags.action;
  if (arg == "--help" || arg == "--version") {
    if (action == RunAction::kSearch)
      action = arg == "--help" ? RunAction::kHelp : RunAction::kVersion;
  } else if (arg == "--vimgrep") {
    s.vimgrep = true;
  } else if (arg == "--status=grep" || arg == "--status=count") {
    s.grep_status = arg == "--status=grep";
  } else if (arg.compare(0, 8, "--color=") == 0 || arg.compare(0, 9, "--colour=") == 0) {
    const std::string when = arg.substr(arg.find('=') + 1);
    if (when == "auto")
      s.color = ColorWhen::kAuto;
    else if (when == "always")
      s.color = ColorWhen::kAlways;
    else if (when == "never")
      s.color = ColorWhen::kNever;
    else
      return false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool is_absolute_path_argument(const std::string& text) {
  if (text.empty() || text[0] != '/') return false;
  size_t last = text.rfind('/');
  if (last == 0) return false;
  // A path whose first step exists is one, typo after it or not
  // ('/usr/incldue/stdio.h'): no switch begins with a root entry's name.
  const size_t second = text.find('/', 1);
  if (second > 1 && file_path_exists(text.substr(0, second).c_str())) return true;
  // With a "**" step the tree's top is what must exist: the text before
  // the first "/**/".
  size_t tree = tree_step_at(text.substr(0, last + 1));
  if (tree != std::string::npos) last = tree - 1;
  std::string dir = text.substr(0, last + 1);
  return file_path_is_dir(dir.c_str());
}

void take_argument(Zelk& z, const std::string& text) {
  // Arguments are C strings to the user: a NUL byte (possible only inside a
  // parameter file) ends one.
  std::string arg(text.c_str());
  if (take_long_option(z, arg)) return;
  // A lone "-" after the pattern names standard input.
  if (arg == kStdinSpec && z.pattern.pattern_count != 0) {
    z.specs.file_specs.push_back(arg);
    return;
  }
  char first = at(arg, 0);
  bool is_switch = first == '-' || (first == '/' && !is_absolute_path_argument(arg));
  if (is_switch) {
    take_switch(z, arg);
  } else if (z.pattern.pattern_count == 0) {
    take_pattern(z, arg.c_str());
  } else {
    z.specs.file_specs.push_back(arg);
  }
}
