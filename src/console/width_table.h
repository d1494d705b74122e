// The columns of characters as the C.UTF-8 locale's wcwidth() gave them on
// the machine zelk was built on (made at build time by
// tools/make_width_table.cc): what widths come from where that locale is
// missing at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// Code points first..last take `columns` (0 or 2) columns; every code point
// of U+0080 and above in no range takes one. Sorted, not overlapping.
struct WidthRange {
  uint32_t first;
  uint32_t last;
  uint8_t columns;
};
extern const WidthRange kWidthRanges[];
extern const size_t kWidthRangeCount;
