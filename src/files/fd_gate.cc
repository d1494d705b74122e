#include "files/fd_gate.h"

#include <cerrno>

bool is_shortage(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

bool FdGate::enter() {
  if (verdicts_waiting_.load() > 0) return false;
  const int held = held_.fetch_add(1) + 1;
  if (held > bound_.load() || verdicts_waiting_.load() > 0) {
    held_.fetch_sub(1);
    return false;
  }
  return true;
}

void FdGate::leave() {
  // The last helper out wakes a thread that waits for them all to let go.
  if (held_.fetch_sub(1) == 1 && verdicts_waiting_.load() > 0) drained_.wake_all();
}

void FdGate::helper_short() {
  ran_short_.store(true);
  // The helper that met it still counts among those held.
  const int fewer = held_.load() - 1;
  int bound = bound_.load();
  while (fewer < bound && !bound_.compare_exchange_weak(bound, fewer < 0 ? 0 : fewer)) {
  }
}

bool FdGate::wait_for_helpers() {
  ran_short_.store(true);
  verdicts_waiting_.fetch_add(1);
  // A helper may have let go of its descriptor between the failed open and
  // now: whether it held one then is not known, so the open is tried again
  // until helpers may hold none and hold none.
  const bool barred_already = bound_.load() == 0;
  helper_short();
  if (bound_.load() > 0) bound_.store(held_.load() > 0 ? held_.load() - 1 : 0);
  // Rare: a helper's file or listing takes it a moment.
  drained_.wait([&] { return held_.load() == 0; });
  verdicts_waiting_.fetch_sub(1);
  return !barred_already;
}
