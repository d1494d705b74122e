// Descriptors held by the engine's helper threads (the workers' files, the
// listings read ahead), counted. When the process runs short of
// descriptors or memory (EMFILE, ENFILE, ENOMEM), a helper gives its work
// back and helpers hold fewer from then on; a thread whose open decides
// what is shown (the walk, the showing thread) waits until the helpers hold
// none and tries again, so that a shortage a run on one thread would not
// meet never becomes a file's or a directory's verdict.
#pragma once

#include <atomic>
#include <climits>

#include "files/waiter.h"
#include "search/reader.h"

// Whether errno value `err` says the process ran short, not that the file
// or directory cannot be opened.
bool is_shortage(int err);

class FdGate final : public OpenShortage {
 public:
  // A helper may open a descriptor now; false when helpers hold as many as
  // they may. Each true is followed by one leave().
  bool enter();
  void leave();
  // A helper's open met a shortage: helpers hold fewer than they do now
  // from here on.
  void helper_short();
  // An open that decides what is shown met a shortage: helpers hold fewer
  // than now from here on, and this waits until they hold none. True when
  // they held any, so that the open may succeed now (tried again while
  // true: each true lowers the bound, down to helpers holding none).
  bool wait_for_helpers();
  // A reader's shortage: wait_for_helpers().
  bool make_room() override { return wait_for_helpers(); }
  // Whether any open met a shortage in this run.
  bool ran_short() const { return ran_short_.load(std::memory_order_relaxed); }

 private:
  // Written at every file a helper opens: a line of its own, apart from
  // what every enter() reads.
  alignas(64) std::atomic<int> held_{0};
  alignas(64) std::atomic<int> bound_{INT_MAX};
  std::atomic<int> verdicts_waiting_{0};
  std::atomic<bool> ran_short_{false};
  // Where wait_for_helpers() waits for the helpers to hold none.
  Waiter drained_;
};
