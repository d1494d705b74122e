// A record replays what was recorded, in order, with the keys looked at
// where the search looked at them; it stops where the sink says stop, and
// a record that cannot hold its events says so.
#include "search/record.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// Writes every event as a short text; stops after `stop_after` events.
class LogSink : public ReplaySink {
 public:
  explicit LogSink(int stop_after = 1 << 30, bool quiet = false)
      : stop_after_(stop_after), quiet_(quiet) {}
  bool on_match(bool first) override {
    add(first ? "F" : "M");
    return !quiet_;
  }
  void on_line(int64_t number, const unsigned char* text, size_t len, bool last_owed) override {
    add("L" + std::to_string(number) + (last_owed ? "!" : "") + ":" +
        std::string(reinterpret_cast<const char*>(text), len));
  }
  void on_marks(const LineMarks& m) override {
    std::string e = "K" + std::to_string(m.first);
    for (size_t i = 0; i < m.count; ++i)
      e += "[" + std::to_string(m.spans[i].start) + "," + std::to_string(m.spans[i].len) + "]";
    add(e);
  }
  void on_group_end() override { add("G"); }
  void on_dump(const DumpRow* rows, int count) override {
    std::string e = "D";
    for (int i = 0; i < count; ++i) e += "[" + std::string(rows[i].text, rows[i].len) + "]";
    add(e);
  }
  void poll() override { add("P"); }
  bool stopped() const override { return events_ >= stop_after_; }
  std::string log;

 private:
  void add(const std::string& e) {
    log += e + " ";
    ++events_;
  }
  int events_ = 0;
  int stop_after_;
  bool quiet_;
};

const unsigned char* bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// The events a search of a small file might report.
void report_some(SearchSink& s) {
  s.poll();  // the first look: the replay makes its own
  s.on_match(true);
  s.on_line(1, bytes("one"), 3, false);
  s.poll();
  s.poll();  // twice in a row: one look
  s.on_line(2, bytes("two"), 3, true);
  s.on_group_end();
  s.poll();
  s.on_match(false);
  DumpRow rows[2];
  rows[0].len = 2;
  std::memcpy(rows[0].text, "ab", 3);
  rows[1].len = 1;
  std::memcpy(rows[1].text, "c", 2);
  s.on_dump(rows, 2);
}

TEST(RecordTest, MarksOfManyLinesCrossChunks) {
  // Each line's marks are read back whole wherever its chunk ends.
  ChunkPool pool(64);
  std::atomic<bool> stop{false};
  SearchRecord record;
  RecordingSink rec(&record, &pool, 64, false, &stop);
  std::string want;
  std::vector<MatchSpan> spans;
  for (uint32_t line = 1; line <= 300; ++line) {
    spans.push_back({line, 2});
    LineMarks m;
    m.first = line;
    m.spans = spans.data();
    m.count = line % 7 == 0 ? 0 : spans.size() % 50;
    rec.on_marks(m);
    rec.on_line(line, bytes("x"), 1, false);
    want += "K" + std::to_string(line);
    for (size_t i = 0; i < m.count; ++i) want += "[" + std::to_string(spans[i].start) + ",2]";
    want += " L" + std::to_string(line) + ":x ";
  }
  ASSERT_FALSE(rec.overflowed());
  EXPECT_GT(record.chunks, 1u);
  LogSink replayed;
  replay_record(record, replayed);
  EXPECT_EQ("P " + want, replayed.log);
}

TEST(RecordTest, ReplaysWhatWasRecorded) {
  ChunkPool pool(8);
  std::atomic<bool> stop{false};
  SearchRecord record;
  RecordingSink rec(&record, &pool, 8, false, &stop);
  report_some(rec);
  EXPECT_FALSE(rec.overflowed());
  EXPECT_FALSE(rec.stopped());
  LogSink replayed;
  replay_record(record, replayed);
  // As reported, but for the two looks in a row, which are one.
  EXPECT_EQ("P F L1:one P L2!:two G P M D[ab][c] ", replayed.log);
  EXPECT_EQ(1u, pool.in_use());
  release_record(&record, pool);
  EXPECT_EQ(0u, pool.in_use());
}

TEST(RecordTest, ReplayStopsAtTheLookAfterTheSinkSaysStop) {
  ChunkPool pool(8);
  std::atomic<bool> stop{false};
  SearchRecord record;
  RecordingSink rec(&record, &pool, 8, false, &stop);
  report_some(rec);
  // Stopped after the third event (the first line): the rest of that
  // line's events still come, up to the next look at the keys.
  LogSink replayed(3);
  replay_record(record, replayed);
  EXPECT_EQ("P F L1:one ", replayed.log);
  LogSink quiet(1 << 30, true);
  replay_record(record, quiet);
  EXPECT_EQ("P F ", quiet.log);  // on_match said stop
  release_record(&record, pool);
}

TEST(RecordTest, AFileWithoutEventsNeedsNoChunk) {
  ChunkPool pool(1);
  std::atomic<bool> stop{false};
  SearchRecord record;
  RecordingSink rec(&record, &pool, 1, false, &stop);
  for (int i = 0; i < 100; ++i) rec.poll();
  EXPECT_EQ(nullptr, record.first);
  EXPECT_EQ(0u, pool.in_use());
}

TEST(RecordTest, OverflowAndStop) {
  // A record may use its share of chunks and no more; the pool's limit
  // holds for all records together.
  ChunkPool pool(3);
  std::atomic<bool> stop{false};
  std::string line(1000, 'x');
  SearchRecord a;
  RecordingSink ra(&a, &pool, 2, false, &stop);
  while (!ra.stopped()) ra.on_line(1, bytes(line.c_str()), line.size(), false);
  EXPECT_TRUE(ra.overflowed());
  EXPECT_EQ(2u, a.chunks);
  SearchRecord b;
  RecordingSink rb(&b, &pool, 8, false, &stop);
  while (!rb.stopped()) rb.on_line(1, bytes(line.c_str()), line.size(), false);
  EXPECT_EQ(1u, b.chunks);  // the pool had one left
  EXPECT_EQ(3u, pool.in_use());
  release_record(&a, pool);
  release_record(&b, pool);
  EXPECT_EQ(0u, pool.in_use());

  // A line longer than a chunk cannot be recorded.
  SearchRecord c;
  RecordingSink rc(&c, &pool, 8, false, &stop);
  std::string huge(kRecordChunkBytes, 'y');
  rc.on_line(1, bytes(huge.c_str()), huge.size(), false);
  EXPECT_TRUE(rc.overflowed());
  release_record(&c, pool);

  // The run's stop ends a search at its next look, the record usable.
  SearchRecord d;
  RecordingSink rd(&d, &pool, 8, false, &stop);
  rd.on_match(true);
  stop = true;
  rd.poll();
  EXPECT_TRUE(rd.stopped());
  EXPECT_FALSE(rd.overflowed());
  release_record(&d, pool);

  // Under quiet mode the first match ends the search.
  stop = false;
  SearchRecord e;
  RecordingSink re(&e, &pool, 8, true, &stop);
  EXPECT_FALSE(re.on_match(true));
  EXPECT_TRUE(re.stopped());
  EXPECT_FALSE(re.overflowed());
  release_record(&e, pool);
}

TEST(RecordTest, AThreadsOwnChunksKeepThePoolsLimit) {
  // A pool of 301 hands a stash 2 chunks at a time (a 128th of it): the
  // records that take from stashes get no more than the pool's limit
  // together, every chunk counts as in use until its stash or record is
  // given back, and a stash that finds one chunk left takes that one.
  ChunkPool pool(301);
  std::atomic<bool> stop{false};
  std::string line(1000, 'x');
  ChunkStash mine, theirs;
  std::vector<SearchRecord> records(400);
  size_t chunks = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    RecordingSink rec(&records[i], &pool, 1, false, &stop, i % 3 ? &mine : &theirs);
    while (!rec.stopped()) rec.on_line(1, bytes(line.c_str()), line.size(), false);
    chunks += records[i].chunks;
  }
  EXPECT_EQ(301u, chunks);
  EXPECT_EQ(301u, pool.in_use());
  EXPECT_EQ(nullptr, mine.free);
  EXPECT_EQ(nullptr, theirs.free);
  for (SearchRecord& r : records) release_record(&r, pool);
  EXPECT_EQ(0u, pool.in_use());

  SearchRecord one;
  RecordingSink rec(&one, &pool, 1, false, &stop, &mine);
  rec.on_match(true);
  EXPECT_EQ(1u, one.chunks);
  EXPECT_EQ(1u, mine.count);  // the other chunk taken with it
  EXPECT_EQ(2u, pool.in_use());
  pool.give_back(&mine);
  release_record(&one, pool);
  EXPECT_EQ(0u, pool.in_use());
  EXPECT_EQ(nullptr, mine.free);
}

}  // namespace
