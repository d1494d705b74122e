// Choosing the scan of one open file.
#include "search/scan_file.h"

#include "search/binary_scan.h"
#include "search/signature.h"
#include "search/text_scan.h"

namespace {

// Whether the open file begins with a binary format's signature. Its first
// bytes are those the search reads first anyway: a mapped file's, or the
// first block, which stays in the reader for the scan (a pipe is read on
// while what came so far is only the start of a signature).
bool begins_binary(ReaderState& r) {
  if (r.map_data) return binary_signature(r.map_data, r.map_size) == Signature::kBinary;
  for (;;) {
    const Signature sig = binary_signature(r.read_buf.data() + r.read_pos, r.read_end - r.read_pos);
    if (sig != Signature::kUndecided || r.read_end - r.read_pos >= kLongestSignature) return sig == Signature::kBinary;
    if (r.read_eof || refill_keep(r) == 0) return false;
  }
}

}  // namespace

void search_open_file(FileSearch& fs) {
  if (fs.file.is_text && begins_binary(fs.reader)) {
    fs.file.file_kind = kKindBinary;
    fs.file.is_text = false;
    fs.file.comment_mode = CommentMode::kNone;
  }
  if (fs.file.is_text)
    scan_text_file(fs);
  else if (fs.config->settings.binary_option != 1)
    scan_binary(fs);
}
