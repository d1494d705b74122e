// What the search-ahead engine asks of the system: the CPUs it may run on,
// the descriptors it may open, a directory's descriptor duplicated for the
// files that wait for it, what a thread read from the disk, and the signals its threads leave to the showing
// thread. POSIX implementation in engine_os_posix.cc.
#pragma once

#include <memory>

// The CPUs this process may run on; 1 when that is not known.
int cpus_available();
// The most descriptors this process may open; INT_MAX without a bound, 0
// when it is not known.
int descriptor_limit();
// A second descriptor for the open directory `fd`, closed on exec; -1 when
// none could be made. Closed with dir_close (files/dir_listing.h).
int dup_directory(int fd);

// The blocks this thread has read from the disk so far, for what the page
// cache did not hold; 0 when that is not known.
long thread_blocks_read();

// Asks the system to read the file `path` into the page cache, without
// waiting for it (opened, advised, closed).
void hint_file_read(const char* path);

// While one lives, threads started by this thread take no asynchronous
// signals (Ctrl-C and the rest go to the showing thread, whose waits they
// must end); the faults a thread itself causes still reach it.
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked();
  ~AsyncSignalsBlocked();
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
