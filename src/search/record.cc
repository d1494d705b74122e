// Events are a tag byte and their fields in host byte order; a record is
// only ever read by the process that wrote it.
#include "search/record.h"

#include <cstring>

namespace {

enum Tag : unsigned char {
  kPoll = 'P',
  kMatch = 'M',
  kFirstMatch = 'F',
  kLine = 'L',        // int64 number, uint8 last_owed, uint32 len, bytes
  kGroupEnd = 'G',
  kDump = 'D',        // uint8 count, then each row: uint8 len, bytes
};

template <typename T>
void put(std::vector<unsigned char>& d, T value) {
  size_t at = d.size();
  d.resize(at + sizeof value);
  std::memcpy(d.data() + at, &value, sizeof value);
}

template <typename T>
T get(const unsigned char*& p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return value;
}

}  // namespace

RecordingSink::RecordingSink(SearchRecord* record, size_t limit, bool quiet,
                             const std::atomic<bool>* stop)
    : record_(record), limit_(limit), quiet_(quiet), stop_(stop) {}

bool RecordingSink::room_for(size_t n) {
  if (record_->data.size() + n <= limit_) return true;
  overflowed_ = stopped_ = true;
  return false;
}

bool RecordingSink::on_match(bool first) {
  if (!room_for(1)) return false;
  record_->data.push_back(first ? kFirstMatch : kMatch);
  if (quiet_) {
    stopped_ = true;  // the run ends at the first match shown
    return false;
  }
  return true;
}

void RecordingSink::on_line(int64_t number, const unsigned char* text, size_t len,
                            bool last_owed) {
  if (!room_for(14 + len)) return;
  std::vector<unsigned char>& d = record_->data;
  d.push_back(kLine);
  put<int64_t>(d, number);
  d.push_back(last_owed ? 1 : 0);
  put<uint32_t>(d, static_cast<uint32_t>(len));
  d.insert(d.end(), text, text + len);
}

void RecordingSink::on_group_end() {
  if (room_for(1)) record_->data.push_back(kGroupEnd);
}

void RecordingSink::on_dump(const DumpRow* rows, int count) {
  size_t n = 2;
  for (int i = 0; i < count; ++i) n += 1 + rows[i].len;
  if (!room_for(n)) return;
  std::vector<unsigned char>& d = record_->data;
  d.push_back(kDump);
  d.push_back(static_cast<unsigned char>(count));
  for (int i = 0; i < count; ++i) {
    d.push_back(rows[i].len);
    d.insert(d.end(), rows[i].text, rows[i].text + rows[i].len);
  }
}

void RecordingSink::poll() {
  if (stop_->load(std::memory_order_relaxed)) stopped_ = true;
  std::vector<unsigned char>& d = record_->data;
  // Polls with nothing between them are one.
  if (stopped_ || (!d.empty() && d.back() == kPoll)) return;
  if (room_for(1)) d.push_back(kPoll);
}

void replay_record(const SearchRecord& record, SearchSink& sink) {
  const unsigned char* p = record.data.data();
  const unsigned char* end = p + record.data.size();
  while (p < end) {
    unsigned char tag = *p++;
    switch (tag) {
      case kPoll:
        if (sink.stopped()) return;
        sink.poll();
        break;
      case kMatch:
      case kFirstMatch:
        if (!sink.on_match(tag == kFirstMatch)) return;
        break;
      case kLine: {
        int64_t number = get<int64_t>(p);
        bool last_owed = *p++ != 0;
        uint32_t len = get<uint32_t>(p);
        sink.on_line(number, p, len, last_owed);
        p += len;
        break;
      }
      case kGroupEnd:
        sink.on_group_end();
        break;
      case kDump: {
        int count = *p++;
        DumpRow rows[kDumpRowsMax];
        for (int i = 0; i < count && i < kDumpRowsMax; ++i) {
          rows[i].len = *p++;
          std::memcpy(rows[i].text, p, rows[i].len);
          rows[i].text[rows[i].len] = '\0';
          p += rows[i].len;
        }
        sink.on_dump(rows, count);
        break;
      }
      default:
        return;  // never written
    }
  }
}
