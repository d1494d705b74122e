// The events of one file's search, kept to be shown later: a worker thread
// searches a file ahead into a record, and the showing thread replays it
// into the sink that shows at once, which then writes, pauses and takes keys
// exactly as if the file were searched there and then.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "search/sink.h"

struct SearchRecord {
  std::vector<unsigned char> data;  // the events, encoded one after another
};

// A sink that records. It stops the search once the record would pass
// `limit` bytes (overflowed(): the record is of no use then), once `stop`
// is set, and under quiet mode after the first match.
class RecordingSink : public SearchSink {
 public:
  RecordingSink(SearchRecord* record, size_t limit, bool quiet,
                const std::atomic<bool>* stop);
  bool on_match(bool first) override;
  void on_line(int64_t number, const unsigned char* text, size_t len, bool last_owed) override;
  void on_group_end() override;
  void on_dump(const DumpRow* rows, int count) override;
  void poll() override;
  bool stopped() const override { return stopped_; }
  bool overflowed() const { return overflowed_; }

 private:
  bool room_for(size_t n);

  SearchRecord* record_;
  size_t limit_;
  bool quiet_;
  const std::atomic<bool>* stop_;
  bool stopped_ = false;
  bool overflowed_ = false;
};

// Feeds the recorded events to `sink` in order. At each point where the
// search looked at the keys, the sink looks at them too, and the replay ends
// there once the sink says stop; it also ends where on_match says so.
void replay_record(const SearchRecord& record, SearchSink& sink);
