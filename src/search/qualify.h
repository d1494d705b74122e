// Decides whether a candidate counts: character sets, then line position,
// then word position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/state.h"

// The most characters the six /i and /e sets' arrays can hold together.
constexpr int kSetRoom = static_cast<int>(sizeof Settings{}.include_chars[0]);
constexpr int kMaxSetSlots = 6 * kSetRoom;

// What the tests need to know of the line being searched, found once for
// the line and kept for its later candidates, so that a line costs time
// linear in its length however many candidates it holds: where its first
// and last word characters stand (/v), and where each character of the /i
// and /e sets occurs in it. A scan keeps one and starts it at every line.
struct LineFacts {
  // The tables below are filled before they are read: a scan that never
  // needs them does not pay for clearing them.
  LineFacts() {}

  const unsigned char* line = nullptr;
  size_t len = 0;
  int set_candidates = 0;  // candidates of this line that reached the set tests
  // The first candidate of a line takes the plain form of the set tests
  // (one copy of the line), so that a line with one candidate costs what it
  // always did; tests clear this to try the kept form on every candidate.
  bool plain_first = true;

  bool words_found = false;
  size_t first_word = 0;     // index of the first word character; len when none
  size_t last_word_end = 0;  // one past the last word character; 0 when none

  // The set characters, one slot each (from the settings, made once).
  bool slots_made = false;
  int slot_count = 0;
  uint8_t slot[256];  // slot of a byte; slot_count when it is in no set
  // Per line: the positions of slot k are positions[first[k], first[k + 1]).
  bool sets_found = false;
  size_t first[kMaxSetSlots + 2];
  std::vector<size_t> positions;  // grows to the most occurrences seen
  // The occurrences of slot k before cursor_at[k] number cursor[k]: the
  // candidates come in order of position, so each is found from the last.
  size_t cursor[kMaxSetSlots];
  size_t cursor_at[kMaxSetSlots];
};

// Starts `facts` on a new line of `len` bytes; nothing of the line before
// is kept.
void begin_line(LineFacts& facts, const unsigned char* line, size_t len);

// What a candidate's tests read besides the line: the run's settings, the
// file's kind (in assembler an underscore before a word is passed over),
// and the scratch copy the plain set tests work on.
struct QualifyContext {
  const Settings* settings = nullptr;
  bool asm_file = false;
  std::vector<unsigned char>* work = nullptr;
};

// The candidate at `p` of the line `facts` was started on, `match_len`
// long (position len reads as the terminator). True when it counts.
// Writes the work copy and what `facts` keeps of the line.
bool qualify_match(const QualifyContext& q, int match_len, LineFacts& facts, size_t p);

// One candidate on its own, nothing kept: each test walks the line (the
// plain form, which the kept one must agree with). `line` holds `len` bytes
// (no terminator needed). Writes only the work copy.
bool qualify_match(const QualifyContext& q, int match_len, const unsigned char* line,
                  size_t len, size_t p);
