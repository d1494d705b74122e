// A long line printed in pieces: the same bytes as the whole line printed
// at once, wherever the pieces end, and written out without a copy of it.
#include "console/printer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cli/zelk.h"
#include "console/columns.h"
#include "console/output.h"
#include "test_support.h"

namespace {

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A line and where it matched, as the search reports it: its occurrences
// at once, or from a source as they are asked for (a long line's).
struct Marked {
  std::string text;
  std::vector<MatchSpan> spans;
  LineMarks marks() const {
    LineMarks m;
    m.first = spans.empty() ? 0 : spans[0].start;
    m.spans = spans.data();
    m.count = spans.size();
    return m;
  }
};
struct SpanSource final : MarkSource {
  const std::vector<MatchSpan>& spans;
  size_t given = 0;
  explicit SpanSource(const std::vector<MatchSpan>& all) : spans(all) {}
  void spans_before(size_t to, std::vector<MatchSpan>* out) override {
    for (; given < spans.size() && spans[given].start < to; ++given) out->push_back(spans[given]);
  }
};
LineMarks from_source(const Marked& l, SpanSource* source) {
  LineMarks m = l.marks();
  m.spans = nullptr;
  m.count = 0;
  m.source = source;
  return m;
}

// The body print_line_body gives the whole line, and the one the pieces
// of `piece` bytes give; with the line's occurrences from a source when
// `sourced`.
std::string whole_body(const PrintFormat& f, int tab, const Marked& l, bool vimgrep,
                       bool sourced = false) {
  std::string out;
  SpanSource source(l.spans);
  const LineMarks m = sourced ? from_source(l, &source) : l.marks();
  std::vector<unsigned char> scratch;
  if (vimgrep) {
    print_vimgrep_body(f, bytes(l.text), l.text.size(), &m, &out);
  } else {
    ShownText shown = shown_text(f, tab, bytes(l.text), l.text.size(), &scratch);
    print_line_body(f, tab, bytes(l.text), shown, &m, &out);
  }
  return out;
}
std::string pieced_body(const PrintFormat& f, int tab, const Marked& l, bool vimgrep,
                        size_t piece, bool sourced = false) {
  std::string out;
  SpanSource source(l.spans);
  const LineMarks m = sourced ? from_source(l, &source) : l.marks();
  std::vector<unsigned char> scratch;
  if (vimgrep) print_vimgrep_column(&m, &out);
  LinePieces p{.text = bytes(l.text), .len = l.text.size(), .marks = &m, .tab_size = tab,
               .expand_tabs = !vimgrep};
  int calls = 0;
  size_t before = 0;  // where the piece before this one began
  for (bool more = true; more; ++calls) {
    const size_t from = p.at;
    more = print_line_piece(f, &p, piece, &scratch, &out);
    // Of the occurrences taken from the source, only those of the piece
    // are held (and of the one before, which the last coloured one there
    // overlapped).
    size_t recent = 0;
    for (const MatchSpan& span : l.spans) recent += span.start >= before && span.start < p.at;
    EXPECT_LE(p.taken.size(), recent) << "occurrences held past their piece";
    before = from;
  }
  EXPECT_LE(static_cast<size_t>(calls), l.text.size() + 1) << "pieces that printed nothing";
  return out;
}

// Every format a long line may be printed in: coloured or not, for a
// terminal or not, tabs of 8 and 3, as a line or as --vimgrep's text, its
// occurrences given at once or from a source; and cut by /f, which prints
// it whole.
void expect_pieces_print_the_whole(const Marked& l, const std::vector<size_t>& pieces) {
  for (bool colored : {false, true})
    for (bool terminal : {false, true})
      for (int tab : {8, 3})
        for (bool vimgrep : {false, true}) {
          PrintFormat f;
          f.colored = colored;
          f.terminal_safe = terminal;
          const std::string whole = whole_body(f, tab, l, vimgrep);
          for (size_t piece : pieces)
            for (bool sourced : {false, true})
              ASSERT_EQ(whole, pieced_body(f, tab, l, vimgrep, piece, sourced))
                  << "colored " << colored << " terminal " << terminal << " tab " << tab
                  << " vimgrep " << vimgrep << " piece " << piece << " sourced " << sourced;
          for (int columns : {12, 30, 80}) {
            f.fit_width = true;
            f.columns = columns;
            ASSERT_EQ(whole_body(f, tab, l, vimgrep), whole_body(f, tab, l, vimgrep, true))
                << "colored " << colored << " terminal " << terminal << " tab " << tab
                << " vimgrep " << vimgrep << " cut at " << columns;
          }
        }
}

const std::string kE = "\xc3\xa9";        // one column, two bytes
const std::string kHan = "\xe4\xb8\xad";  // two columns, three bytes
const std::string kC1 = "\xc2\x9b";       // a control to a terminal: two columns there

TEST(LinePiecesTest, PiecesPrintTheBytesOfTheWholeLine) {
  struct {
    const char* what;
    Marked line;
  } cases[] = {
      {"plain", {"int spin_lock(void) { return spin_lock; }", {{4, 9}, {29, 9}}}},
      {"tabs after characters of two bytes and two columns",
       {"a" + kE + "\tb" + kHan + kHan + "\t\tspin" + kE + "\tx", {{8, 5}, {13, 4}}}},
      {"an occurrence holding a tab and a wide character",
       {"x\ty\t" + kHan + "z\tw", {{1, 6}, {8, 2}}}},
      {"controls, a C1 pair and bytes of no sequence",
       {"a\x1b[31mb" + kC1 + "c\x80\x9f\xff\xc3\t" + kC1 + "d", {{1, 3}, {7, 3}, {13, 1}}}},
      // Columns are counted by bytes within it: a tab after it may stand
      // elsewhere than at once, but no tab follows here.
      {"an occurrence that begins and ends within characters",
       {kHan + kHan + kE + kE + kHan + "x", {{1, 4}, {7, 3}, {11, 2}}}},
      {"overlapping occurrences, the later ones passed over",
       {"aaaaaaaaaaaa\tbbbb", {{0, 4}, {2, 4}, {4, 4}, {5, 1}, {13, 4}}}},
      {"an occurrence of no bytes and one at the end", {"abc\tdef", {{2, 0}, {5, 2}}}},
      {"nothing marked", {"\t\t" + kHan + "\x1b" + kE, {}}},
      {"a lead byte with its sequence cut", {"ab\xe4\xb8" "cd\xf0\x9f\x98", {{3, 2}}}},
  };
  const std::vector<size_t> pieces = {1, 2, 3, 4, 5, 7, 9, 16, 1000};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_pieces_print_the_whole(c.line, pieces);
  }
}

// Where the characters of `text` start, as the printer reads them.
std::vector<uint32_t> character_starts(const std::string& text) {
  std::vector<uint32_t> starts;
  for (size_t i = 0; i < text.size();) {
    starts.push_back(static_cast<uint32_t>(i));
    const size_t n = static_cast<unsigned char>(text[i]) < 0x80
                         ? 1
                         : utf8_sequence(bytes(text), i, text.size());
    i += n ? n : 1;
  }
  starts.push_back(static_cast<uint32_t>(text.size()));
  return starts;
}

// Lines made of the fragments above at random, with occurrences of whole
// characters at random (sorted; some overlap), against every small piece
// size.
TEST(LinePiecesTest, RandomLinesPrintTheSameInPieces) {
  const std::string fragments[] = {"a", "bc", "\t", "\t\t", kE, kHan, kC1, "\x1b", "\x80",
                                   "\xc3", "\xe4\xb8", "\x7f", " ", "spin_lock"};
  std::mt19937 rng(2027);
  for (int round = 0; round < 300; ++round) {
    Marked l;
    const int parts = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < parts; ++i) l.text += fragments[rng() % std::size(fragments)];
    const std::vector<uint32_t> starts = character_starts(l.text);
    for (size_t at = 0; at + 1 < starts.size();) {
      at += rng() % 6;
      if (at + 1 >= starts.size()) break;
      const size_t end = std::min(starts.size() - 1, at + rng() % 4);
      l.spans.push_back({starts[at], starts[end] - starts[at]});
      if (rng() % 4) at = end;
    }
    SCOPED_TRACE(round);
    expect_pieces_print_the_whole(l, {1, 2, 3, 5, 8, 13});
    if (HasFatalFailure()) return;
  }
}

// show_line on a line of several MiB, as a line and as --vimgrep's: written as
// print_line writes it, through buffers that stay far smaller than it.
TEST(LinePiecesTest, ALongLineIsWrittenWithoutACopyOfIt) {
  Marked l;
  const std::string part = "\tspin_lock(&lock); " + kHan + kE + " done;";
  while (l.text.size() < (4u << 20)) {
    l.spans.push_back({static_cast<uint32_t>(l.text.size() + 1), 9});
    l.text += part;
  }
  for (bool vimgrep : {false, true})
    for (bool colored : {false, true}) {
      SCOPED_TRACE(std::string(vimgrep ? "vimgrep" : "line") + (colored ? " coloured" : ""));
      std::unique_ptr<Zelk> z = std::make_unique<Zelk>();
      NullConsole console;
      FILE* out = std::tmpfile();
      ASSERT_NE(nullptr, out);
      z->console = &console;
      z->out.fd = fileno(out);
      z->file.tab_size = 8;
      z->settings.colored = colored;
      z->settings.vimgrep = vimgrep;
      z->file.current_file = "f.c";
      const LineMarks m = l.marks();
      const PrintFormat f = show_format(show_side(*z));
      std::string expected;
      if (vimgrep) {
        show_line(show_side(*z), 7, bytes(l.text), l.text.size(), false, &m);
        print_vimgrep_line(f, "f.c", 7, bytes(l.text), l.text.size(), &m, &expected);
      } else {
        show_line(show_side(*z), 7, bytes(l.text), l.text.size(), false, &m);
        std::vector<unsigned char> scratch;
        print_line(f, 8, 7, bytes(l.text), shown_text(f, 8, bytes(l.text), l.text.size(), &scratch),
                   &m, &expected);
      }
      out_flush(show_side(*z));
      EXPECT_TRUE(expected == read_from_start(z->out.fd));
      EXPECT_LT(z->out.buf.capacity(), 1u << 20);
      EXPECT_LT(z->out.expand_buf.capacity(), 1u << 20);
      std::fclose(out);
    }
}

}  // namespace
