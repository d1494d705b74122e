// The line scans. A line's rules (CR dropped, LF ends it, a NUL ends its
// text, Ctrl-Z ends the file, comments skipped by the file's mode) are kept
// by `scan_line`, which handles one line exactly. Most lines of a file hold
// no alternative at all: the fast path finds the next occurrence in the
// whole block and only counts the line ends and follows the comment state
// up to the line that holds it.
#include "search/text_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/char_class.h"
#include "search/candidates.h"
#include "search/comments.h"
#include "search/context.h"
#include "search/qualify.h"
#include "search/file_posix.h"
#include "search/line_counts.h"
#include "search/map_guard.h"
#include "search/reader.h"

namespace {

constexpr unsigned char kCtrlZ = 26;

// A matching line longer than this gets its occurrences found as it is
// printed (MarkSource), not all before.
constexpr size_t kMarksAsPrintedFrom = 64 * 1024;

struct Scan;

// Every qualifying occurrence of a matching line, from the first one on,
// none overlapping the one before: the line is looked at past its first
// match (which the count never does) with its comments skipped as before,
// the file's comment state left alone. Found a stretch at a time: the look
// stands at `p`.
struct LineMarker final : MarkSource {
  Scan* s = nullptr;
  const unsigned char* line = nullptr;
  size_t len = 0;
  size_t first = 0;         // the first occurrence, given first
  bool first_owed = false;  // not given yet
  size_t p = 0;
  size_t free_from = 0;  // where the next occurrence may start
  size_t last_len = 0;   // the length of the last one given
  bool block = false;    // within a block comment
  void start(Scan& scan, const unsigned char* text, size_t n, size_t at);
  void spans_before(size_t to, std::vector<MatchSpan>* out) override;
};

struct Scan {
  FileSearch& fs;
  CommentMode mode;
  const CandidateFinder& finder;
  bool fast;  // the block search may skip lines
  bool fold;  // /g: lines are searched upper-cased
  bool file_ended = false;  // a Ctrl-Z was taken
  // Under C comment skipping the comment state is found only for the lines
  // read exactly, from the last such line (`known`, a line start at which
  // the state was `known_in`); the lines passed over leave it alone.
  size_t known = 0;
  bool known_in = false;
  LineFacts facts;  // what the match tests found of the line being searched
  QualifyContext qualify;
  size_t hit_at = 0;  // where the last matching line's first occurrence stands
  // The line count and state at the end are wanted (a chunk of a large
  // file, which the next one goes on from).
  bool state_at_end = false;
  LineMarker marker{};  // the occurrences of the matching line shown now
};

// The candidate test at p: the first alternative whose bytes stand at p and
// that qualifies. Position len reads as the line's terminator.
bool candidate_at(Scan& s, const unsigned char* line, size_t len, size_t p) {
  const PatternSet& set = s.fs.config->pattern;
  unsigned char c = line[p];
  for (int i = 0; i < set.pattern_count; ++i) {
    const unsigned char* alt = set.pattern_text[i];
    if (alt[0] != c) continue;
    size_t n = static_cast<size_t>(set.pattern_len[i]);
    s.fs.file.match_len = set.pattern_len[i];
    // An alternative whose last byte is NUL may also end at the line's
    // terminator.
    bool equal;
    if (p + n <= len)
      equal = alternative_at(set, i, line, p, len, false);
    else if (p + n == len + 1 && alt[n - 1] == 0)
      equal = same_bytes(line + p + 1, alt + 1, n - 2) == 0;
    else
      equal = false;
    if (!equal) continue;
    if (qualify_match(s.qualify, set.pattern_len[i], s.facts, p)) return true;
  }
  return false;
}

bool found_at(Scan& s, size_t p) {
  s.hit_at = p;
  return true;
}

// Runs the candidate tests over one line in the file's comment mode;
// true when the line matches. Without comments the tests start at `from`:
// the caller knows that no candidate stands before it.
bool search_line(Scan& s, const unsigned char* line, size_t len, size_t from) {
  FileState& f = s.fs.file;
  begin_line(s.facts, line, len);
  if (s.mode == CommentMode::kNone) {
    for (size_t p = from; p < len; ++p) {
      p = find_first_byte(s.finder, line, p, len);
      if (p >= len) return false;
      if (candidate_at(s, line, len, p)) return found_at(s, p);
    }
    return false;
  }
  if (s.mode == CommentMode::kAsm) {
    for (size_t p = 0; p < len; ++p) {
      if (s.finder.first_byte[line[p]] && candidate_at(s, line, len, p)) return found_at(s, p);
      if (line[p] == ';') return false;
    }
    return false;
  }
  size_t p = 0;
  while (p < len) {
    if (f.in_block_comment) {
      if (line[p] == '*' && p + 1 < len && line[p + 1] == '/') {
        f.in_block_comment = false;
        p += 2;
      } else {
        ++p;
      }
      continue;
    }
    if (s.finder.first_byte[line[p]] && candidate_at(s, line, len, p)) return found_at(s, p);
    if (line[p] == '/' && p + 1 < len) {
      if (line[p + 1] == '/') return false;
      if (line[p + 1] == '*') {
        f.in_block_comment = true;
        p += 2;
        continue;
      }
    }
    ++p;
  }
  return false;
}

// The occurrence at p, `match_len` long, cut at the line's end; false when
// it lies beyond what a span holds.
bool add_span(Scan& s, size_t p, size_t len, std::vector<MatchSpan>* out) {
  size_t n = static_cast<size_t>(std::max(s.fs.file.match_len, 0));
  if (p + n > len) n = len - p;
  if (p > UINT32_MAX || n > UINT32_MAX) return false;
  out->push_back({static_cast<uint32_t>(p), static_cast<uint32_t>(n)});
  return true;
}

void LineMarker::start(Scan& scan, const unsigned char* text, size_t n, size_t at) {
  s = &scan;
  line = text;
  len = n;
  first = at;
  first_owed = true;
  p = at + 1;
  last_len = 0;
  block = false;  // the first occurrence stands outside any comment
}

void LineMarker::spans_before(size_t to, std::vector<MatchSpan>* out) {
  Scan& scan = *s;
  if (first_owed) {
    if (first >= to) return;
    first_owed = false;
    free_from = first + 1;
    if (add_span(scan, first, len, out)) {
      last_len = out->back().len;
      free_from = first + std::max<size_t>(last_len, 1);
    }
  }
  for (; p < len && p < to; ++p) {
    if (block) {
      if (line[p] == '*' && p + 1 < len && line[p + 1] == '/') {
        block = false;
        ++p;
      }
      continue;
    }
    if (p >= free_from && scan.finder.first_byte[line[p]] && candidate_at(scan, line, len, p)) {
      if (add_span(scan, p, len, out)) last_len = out->back().len;
      free_from = p + std::max<size_t>(last_len, 1);
    }
    if ((scan.mode == CommentMode::kAsm && line[p] == ';') ||
        (scan.mode == CommentMode::kC && line[p] == '/' && p + 1 < len && line[p + 1] == '/')) {
      p = len;  // the rest is a comment
      return;
    }
    if (scan.mode == CommentMode::kC && line[p] == '/' && p + 1 < len && line[p + 1] == '*') {
      block = true;
      ++p;
    }
  }
}

// Counts a matching line and opens (or renews) its display group. False
// when the search ends here (quiet mode).
bool count_match(FileSearch& fs) {
  FileState& f = fs.file;
  const Settings& s = fs.config->settings;
  f.file_match_count += 1;
  if (!fs.sink->on_match(f.file_match_count == 1)) return false;
  f.lines_to_show = s.stop_text[0] ? 1 : s.lines_after_match;
  f.lines_shown = 0;
  return true;
}

// A mapped file cut short within a page reads as zeros past its new end
// without a fault: true when the line at `text`, which holds a NUL, begins
// there and so is not in the file.
[[gnu::noinline]] bool past_cut(const ReaderState& r, const unsigned char* text) {
  if (text < r.map_data || text >= r.map_data + r.map_size) return false;
  size_t at = static_cast<size_t>(text - r.map_data);
  return at >= guarded_valid_through(r.map_slot, at);
}

// A line too long to copy: it and the rest of the file are not searched.
[[gnu::noinline]] void line_cannot_be_held(Scan& s) {
  s.fs.reader.line_too_long = true;
  s.file_ended = true;
}

// Where a matching line matched, to the sink.
[[gnu::noinline]] void report_marks(Scan& s, const unsigned char* line, size_t len) {
  LineMarks m;
  m.first = s.hit_at;
  if (s.fs.config->mark_matches) {
    s.marker.start(s, line, len, s.hit_at);
    if (len > kMarksAsPrintedFrom) {
      m.source = &s.marker;
    } else {
      std::vector<MatchSpan>& spans = s.fs.lines.spans;
      spans.clear();
      s.marker.spans_before(len, &spans);
      m.spans = spans.data();
      m.count = spans.size();
    }
  }
  s.fs.sink->on_marks(m);
}

// The line as it is searched (`text`, `len` bytes, cleaned already):
// folded under /g, searched from `from`, then displayed when owed.
void search_and_show(Scan& s, const unsigned char* text, size_t len, size_t from) {
  FileSearch& fs = s.fs;
  FileState& f = fs.file;
  const unsigned char* searched = text;
  if (s.fold) {
    ByteBuffer& lb = fs.lines.line_buf;
    if (lb.size() < len + 1 && !hold_bytes(lb, len + 1)) {
      line_cannot_be_held(s);
      return;
    }
    fold_upper_copy(text, lb.data(), len);
    searched = lb.data();
  }

  fs.sink->poll();
  f.line_number += 1;
  const bool matched = search_line(s, searched, len, from);
  if (matched && !count_match(fs)) {
    s.file_ended = true;
    return;
  }
  if (f.lines_to_show != 0) {
    if (matched && fs.config->report_marks) report_marks(s, searched, len);
    if (matched && test_cut_at != 0) [[unlikely]]
      test_cut_before_show(fs.reader, text);
    fs.sink->on_line(f.line_number, text, len, f.lines_to_show == 1);
    after_display(fs, searched, len);
  }
}

// One line as read: `text` holds its bytes without the LF. Cleans it when
// it holds a CR, NUL or Ctrl-Z, folds it under /g, then searches and
// displays it.
void scan_line(Scan& s, const unsigned char* text, size_t len) {
  FileSearch& fs = s.fs;
  const void* ctrl_z = std::memchr(text, kCtrlZ, len);
  if (ctrl_z) {
    len = static_cast<size_t>(static_cast<const unsigned char*>(ctrl_z) - text);
    s.file_ended = true;
  }
  const void* nul = std::memchr(text, 0, len);
  if (nul) {
    len = static_cast<size_t>(static_cast<const unsigned char*>(nul) - text);
    if (fs.reader.map_slot >= 0 && past_cut(fs.reader, text)) {
      s.file_ended = true;
      return;
    }
  }
  if (std::memchr(text, '\r', len)) {
    ByteBuffer& raw = fs.lines.raw_line;
    if (raw.size() < len + 1 && !hold_bytes(raw, len + 1)) {
      line_cannot_be_held(s);
      return;
    }
    size_t n = 0;
    for (size_t i = 0; i < len; ++i)
      if (text[i] != '\r') raw[n++] = text[i];
    text = raw.data();
    len = n;
  }
  search_and_show(s, text, len, 0);
}

// A line read in the block search's wake: it holds no NUL, no Ctrl-Z and
// no CR but one before its LF, which is dropped here. No candidate stands
// before `from`.
void scan_clean_line(Scan& s, const unsigned char* text, size_t len, size_t from) {
  if (len != 0 && text[len - 1] == '\r') --len;
  search_and_show(s, text, len, s.mode == CommentMode::kNone ? from : 0);
}

bool only_crs(const unsigned char* text, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (text[i] != '\r') return false;
  return true;
}

// The start of the line that holds position `at`, no earlier than `from`.
size_t line_start(const unsigned char* buf, size_t from, size_t at) {
  if (at <= from) return from;
  const void* lf = memrchr(buf + from, '\n', at - from);
  return lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - buf) + 1 : from;
}

// Scans the complete lines of [from, to) (the last one may lack its LF at
// the end of the file). `last`: nothing of the file follows `to`.
void scan_block(Scan& s, const unsigned char* buf, size_t from, size_t to, bool last) {
  FileSearch& fs = s.fs;
  FileState& f = fs.file;
  const PatternSet& pattern = fs.config->pattern;
  size_t cur = from;
  size_t hit = from;  // the next occurrence, once found; stale while below cur
  bool hit_known = false;
  while (cur < to) {
    if (s.file_ended || fs.sink->stopped()) return;
    if (s.fast && f.lines_to_show == 0) {
      // The lines before a new occurrence may be counted by its search.
      size_t counted = 0;
      bool have_count = false;
      if (!hit_known || hit < cur) {
        have_count = find_occurrence_counting(s.finder, pattern, buf, cur, to, &hit, &counted);
        if (!have_count) hit = find_occurrence(s.finder, pattern, buf, cur, to);
        hit_known = true;
      }
      // Nothing is left to find: the lines up to the end need no count.
      // Only a lone CR, dropped when its line is read, could join text into
      // an occurrence; a NUL or Ctrl-Z only cuts a line's text short.
      if (hit >= to && last && !s.state_at_end && !std::memchr(buf + cur, '\r', to - cur)) return;
      // Pass over the lines before it and through the line that holds it,
      // up to a line whose bytes change when it is read (a lone CR, a NUL,
      // a Ctrl-Z): that one is read exactly. When there is none the line
      // of the occurrence is read here, its bytes already known clean.
      size_t ls = to, end = to, through = to;
      if (hit < to) {
        ls = line_start(buf, cur, hit);
        const void* lf = std::memchr(buf + hit, '\n', to - hit);
        if (lf) {
          end = static_cast<size_t>(static_cast<const unsigned char*>(lf) - buf);
          through = end + 1;
        }
      }
      size_t special;
      size_t lines = have_count ? counted + count_lines_to_special(buf, hit, through, &special)
                                : count_lines_to_special(buf, cur, through, &special);
      if (special >= through && hit < to) {
        if (cur < ls) {
          f.line_number += static_cast<int64_t>(lines - (through > end ? 1 : 0));
          fs.sink->poll();
          if (fs.sink->stopped()) return;
        }
        if (s.mode == CommentMode::kC)
          f.in_block_comment = comment_state_at(buf, s.known, s.known_in, ls);
        scan_clean_line(s, buf + ls, end - ls, hit - ls);
        cur = through;
        s.known = cur;
        s.known_in = f.in_block_comment;
        continue;
      }
      if (cur < ls) {
        size_t stop = special < ls ? line_start(buf, cur, special) : ls;
        f.line_number += static_cast<int64_t>(lines);
        fs.sink->poll();
        cur = stop;
        if (cur >= to) break;
        if (fs.sink->stopped()) return;
      }
    }
    const void* lf = std::memchr(buf + cur, '\n', to - cur);
    size_t end = lf ? static_cast<size_t>(static_cast<const unsigned char*>(lf) - buf) : to;
    // CRs after the last LF are dropped, and nothing is left of a line.
    if (!lf && only_crs(buf + cur, end - cur)) break;
    if (s.mode == CommentMode::kC)
      f.in_block_comment = comment_state_at(buf, s.known, s.known_in, cur);
    scan_line(s, buf + cur, end - cur);
    cur = lf ? end + 1 : to;
    s.known = cur;
    s.known_in = f.in_block_comment;
  }
}

Scan make_scan(FileSearch& fs, CommentMode mode) {
  const SearchConfig& c = *fs.config;
  return Scan{fs, mode, c.text_finder, c.text_fast, c.settings.ignore_case, false, 0, 0,
              {},
              QualifyContext{&c.settings, fs.file.file_kind == kKindAsm, &fs.lines.work_buf}};
}

// The lines of the mapped file that start in [from, to) (`to` a line start
// or the file's end), in pieces of whole lines small enough for the passes
// over each piece to find it in the cache.
void scan_mapped(Scan& s, size_t from, size_t to) {
  FileSearch& fs = s.fs;
  ReaderState& r = fs.reader;
  const unsigned char* data = r.map_data;
  size_t released = from;
  s.known = from;
  s.known_in = fs.file.in_block_comment;
  while (from < to && !s.file_ended && !fs.sink->stopped()) {
    // The file was cut short while searched: it ends where it was cut.
    if (r.map_slot >= 0 && from >= guarded_valid(r.map_slot)) {
      s.file_ended = true;
      break;
    }
    size_t end = to;
    if (to - from > kReadBlock) {
      const void* lf = std::memchr(data + from + kReadBlock, '\n', to - from - kReadBlock);
      if (lf) end = static_cast<size_t>(static_cast<const unsigned char*>(lf) - data) + 1;
    }
    scan_block(s, data, from, end, end >= to);
    // A chunk's pages are let go of by the search that hands the chunks
    // out, in larger steps: each release stops every thread of the run a
    // moment to forget the pages.
    if (!s.state_at_end && end - released >= kReleaseEvery) {
      file_release(data + released, end - released);
      released = end;
    }
    from = end;
  }
  fs.file.text_ended = s.file_ended;
}

void scan_file(FileSearch& fs, CommentMode mode) {
  Scan s = make_scan(fs, mode);
  FileState& f = fs.file;
  ReaderState& r = fs.reader;
  if (r.map_data) {
    scan_mapped(s, 0, r.map_size);
    return;
  }
  size_t searched_to = 0;  // bytes from read_pos already known to hold no LF
  for (;;) {
    if (s.file_ended || fs.sink->stopped()) break;
    size_t avail = r.read_end - r.read_pos;
    const unsigned char* base = r.read_buf.data() + r.read_pos;
    const void* last_lf =
        avail > searched_to ? memrchr(base + searched_to, '\n', avail - searched_to) : nullptr;
    size_t block;
    if (last_lf) {
      block = static_cast<size_t>(static_cast<const unsigned char*>(last_lf) - base) + 1;
    } else if (!r.read_eof) {
      // A line longer than what is held: read on, or search the rest of
      // the file mapped when it can be. The keys are looked at here too,
      // so that a line without end (/dev/zero) can be stopped.
      size_t at = 0;
      if (avail >= std::min(kMapLineFrom, r.line_cap) && map_rest(r, &at)) {
        scan_mapped(s, at, r.map_size);
        return;
      }
      searched_to = avail;
      refill_keep(r);
      if (avail >= kReadBlock) fs.sink->poll();
      continue;
    } else {
      if (avail == 0) break;
      block = avail;  // the last line, without its LF
    }
    searched_to = 0;
    // The comment state is found at the lines read; at the block's end it
    // is settled before the block is let go of.
    s.known = 0;
    s.known_in = f.in_block_comment;
    scan_block(s, base, 0, block, r.read_eof && block == avail);
    if (s.mode == CommentMode::kC && !s.file_ended && !fs.sink->stopped())
      f.in_block_comment = comment_state_at(base, s.known, s.known_in, block);
    r.read_pos += block;
  }
  f.text_ended = s.file_ended;
}

}  // namespace

void scan_text_file(FileSearch& fs) { scan_file(fs, fs.file.comment_mode); }

void scan_text_range(FileSearch& fs, size_t from, size_t to) {
  Scan s = make_scan(fs, fs.file.comment_mode);
  s.state_at_end = true;
  scan_mapped(s, from, to);
  // The comment state at the range's end, for the range after it.
  if (s.mode == CommentMode::kC && !s.file_ended && !fs.sink->stopped())
    fs.file.in_block_comment = comment_state_at(fs.reader.map_data, s.known, s.known_in, to);
}
