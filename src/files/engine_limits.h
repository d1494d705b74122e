// The fixed limits of the search-ahead engine, in one record: the ring of
// files enumerated ahead, the chunks records are made of, the share of them
// one file's record may hold, and the longest line a worker holds. A run
// takes today's values; a test makes them tiny to reach the ring's wrap, a
// dry pool and the hand-backs that real runs reach only on huge trees.
#pragma once

#include <cstddef>
#include <string>

#include "search/reader.h"
#include "search/record.h"

struct EngineLimits {
  // Files enumerated but not yet shown, at most.
  size_t ring_slots = 8192;
  // Chunks of kRecordChunkBytes for the records held ahead (16 MiB).
  size_t record_chunks = 16 * 1024 * 1024 / kRecordChunkBytes;
  // A file's record holds at most this many chunks: the pool shared out
  // among the workers, within these bounds (and never more than the pool).
  size_t share_min = 16;
  size_t share_max = 256;
  // The longest line a worker holds (1 MiB): a file with a longer one is
  // given back to the showing thread, which holds lines up to kMaxHeldLine,
  // so that every worker's buffer stays small.
  size_t worker_line = size_t{1} << 20;
  // Workers at least, whatever the CPUs.
  int min_workers = 4;
  // How long (in microseconds, by the clock) a thread with nothing to do
  // looks again before it sleeps.
  size_t spin_us = 150;
  // A mapped regular file of split_from bytes or more is searched in
  // chunks of split_bytes by every thread while it is shown, at most
  // split_ahead chunks ahead of the one shown (files/chunk_ahead.h). Below
  // about 16 MB the threads cost more than they gain.
  uint64_t split_from = 24 * 1024 * 1024;
  size_t split_bytes = 1024 * 1024;
  size_t split_ahead = 24;
  // Bytes of directory listings kept for a later file pattern (3 MiB, most
  // of a kernel tree's); past them a directory is read again. With 2 MiB a
  // second "**" pattern over the kernel tree on one CPU took 1.02x the time;
  // with 4 MiB the peak with '**/*.c' '**/*.h' on 8 copies passed 16 MB.
  size_t kept_listings = 3 * 1024 * 1024;
};

// What a run on threads did, for the tests: files shown from a record made
// ahead, files given back to (or taken by) the showing thread, the record
// chunks still in use once every thread has ended (0 unless a record was
// never given back), and how the chunks of large files were shown.
struct EngineReport {
  size_t files_replayed = 0;
  size_t files_shown_here = 0;
  size_t chunks_left = 0;
  // Chunks of large files shown from a record made ahead, and searched by
  // the showing thread.
  size_t parts_replayed = 0;
  size_t parts_shown_here = 0;
};

// Reads limits in the form "ring=4,chunks=8,line=4096" (names: ring,
// chunks, share_min, share_max, line, workers, split, split_bytes,
// split_ahead, spin_us, kept_listings) over `limits`; false, with
// `limits` unchanged, when a name is unknown or a value is not a positive
// number.
bool parse_engine_limits(const std::string& text, EngineLimits* limits);

// The limits of this run: today's values, or, in the tests' executable
// only, those its seam sets (seam_engine_limits, in the form above). Read
// once.
const EngineLimits& run_engine_limits();
