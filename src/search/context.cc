// The display group after a match: counted (/l##) or running to a stop line
// (/l0?? string, /l??? characters) under a cap.
#include "search/context.h"

#include <cstring>

#include "base/char_class.h"

namespace {

// String form: after leading blanks and tabs the rest of the line, trailing
// blanks included, equals the stop text.
bool is_stop_string(const Settings& s, const unsigned char* line, size_t len,
                    size_t stop_len) {
  size_t i = 0;
  while (i < len && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (len - i != stop_len) return false;
  const unsigned char* rest = line + i;
  if (!s.ignore_case) return std::memcmp(rest, s.stop_text, stop_len) == 0;
  for (size_t k = 0; k < stop_len; ++k)
    if (upper_byte(rest[k]) != upper_byte(s.stop_text[k])) return false;
  return true;
}

// Character form: any byte of the line is one of the stop characters, exactly.
bool holds_stop_char(const Settings& s, const unsigned char* line, size_t len,
                     size_t stop_len) {
  bool in_set[256] = {};
  for (size_t k = 0; k < stop_len; ++k) in_set[s.stop_text[k]] = true;
  for (size_t i = 0; i < len; ++i)
    if (in_set[line[i]]) return true;
  return false;
}

}  // namespace

void after_display(FileSearch& fs, const unsigned char* line, size_t len) {
  const Settings& s = fs.config->settings;
  FileState& f = fs.file;
  f.lines_shown += 1;
  f.lines_to_show -= 1;

  if (f.lines_to_show == 0 && s.stop_text[0] != 0) {
    const size_t stop_len = strnlen(reinterpret_cast<const char*>(s.stop_text),
                                    sizeof s.stop_text);
    const bool stops = s.stop_on_string ? is_stop_string(s, line, len, stop_len)
                                        : holds_stop_char(s, line, len, stop_len);
    if (!stops && ((s.lines_after_match > 1 && f.lines_shown < s.lines_after_match) ||
                   f.lines_shown < kStopModeCap))
      f.lines_to_show = 1;
  }

  if (f.lines_to_show == 0 && s.blank_lines_after > 0) fs.sink->on_group_end();
}
