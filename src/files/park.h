// Sleeping until a word changes, and waking those who sleep on it: the
// waits of the search-ahead threads, without a lock to take on either side.
// POSIX (Linux futex) implementation in park_posix.cc.
#pragma once

#include <atomic>
#include <cstdint>

// Sleeps while *word holds `expected`, for `ms` milliseconds at most (-1:
// no bound). It may return early and for no reason: the caller looks
// again.
void park_wait(std::atomic<uint32_t>* word, uint32_t expected, int ms);
// Wakes up to `count` threads sleeping on `word`.
void park_wake(std::atomic<uint32_t>* word, int count);
