/*
 * Reads engine limits from comma-separated name=value text, and keeps one set for the whole
 * process, built on first use from the defaults and the seam's text.
 */
#include "files/engine_limits.h"

#include <cstdlib>

#include "base/seams.h"

bool parse_engine_limits(const std::string& text, EngineLimits* limits) {
  // Filled as a copy, so a bad item anywhere leaves *limits untouched; a repeated name takes its
  // last value.
  EngineLimits got = *limits;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    // "ring=8," passes, as the loop ends after the comma; ",ring=8" has an empty item and fails.
    at = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    const std::string name = item.substr(0, eq);
    const std::string digits = item.substr(eq + 1);
    // Eighteen digits stay below 2^63, so strtoull cannot overflow.
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    const size_t value = std::strtoull(digits.c_str(), nullptr, 10);
    if (value == 0) return false;
    // A workers value above 256 matches no branch and fails like an unknown name.
    if (name == "ring")
      got.ring_slots = value;
    else if (name == "chunks")
      got.record_chunks = value;
    else if (name == "share_min")
      got.share_min = value;
    else if (name == "share_max")
      got.share_max = value;
    else if (name == "line")
      got.worker_line = value;
    else if (name == "workers" && value <= 256)
      got.min_workers = static_cast<int>(value);
    else if (name == "spin_us")
      got.spin_us = value;
    else if (name == "split")
      got.split_from = value;
    else if (name == "split_bytes")
      got.split_bytes = value;
    else if (name == "split_ahead")
      got.split_ahead = value;
    else if (name == "kept_listings")
      got.kept_listings = value;
    else
      return false;
  }
  *limits = got;
  return true;
}

const EngineLimits& run_engine_limits() {
  static const EngineLimits limits = [] {
    EngineLimits l;
    // A refused text leaves l at its defaults.
    if (const char* set = seam_engine_limits()) parse_engine_limits(set, &l);
    return l;
  }();
  return limits;
}
