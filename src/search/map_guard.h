// Guarded mappings of regular files. A file cut short while it is mapped
// would raise SIGBUS at the first page past its new end; in a guarded
// mapping that page and the rest read as zeros instead, and the mapping's
// valid size falls to the file's new length, so a scan ends the file where
// it was cut. POSIX implementation in map_guard_posix.cc.
#pragma once

#include <cstddef>

// Maps the first `size` bytes of the regular file open on `fd` and guards
// them. Returns the guard's slot (>= 0) with *data set, or -1 when the file
// cannot be mapped or no slot is free.
int map_guarded(int fd, size_t size, const unsigned char** data);
// Unmaps the slot's mapping and frees the slot.
void unmap_guarded(int slot);
// How many leading bytes of the mapping still hold the file's bytes: its
// size, until the file is found cut.
size_t guarded_valid(int slot);
// The valid size, to be compared with offsets up to `upto`: a file cut
// within a page reads as zeros past its new end without a fault, so the
// first byte of the page after `upto` is read, which faults when the file
// now ends before it; only in the mapping's last page is the file's length
// looked at instead.
size_t guarded_valid_through(int slot, size_t upto);
// The descriptor of the file the slot maps.
int guarded_file(int slot);
// For the SIGBUS handler: when `addr` lies in a guarded mapping, puts zero
// pages under it and the rest of that mapping, lowers the valid size, and
// returns true (the access may be made again). Async-signal-safe.
bool guarded_fault(const void* addr);
