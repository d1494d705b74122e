// Planning and starting the search of one file.
#include "search/file_search.h"

#include "search/signature.h"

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

FilePlan plan_file(const Settings& s, const std::string& path) {
  FilePlan p;
  p.tab_size = s.tab_option ? s.tab_option : 8;
  p.kind = static_cast<FileKind>(classify_file(path, extension_of(path), s.binary_option));
  switch (p.kind) {
    case kKindC:
      if (s.comment_option != kCommentsKept) p.comment_mode = CommentMode::kC;
      if (!s.tab_option) p.tab_size = 4;
      break;
    case kKindAsm:
      if (s.comment_option != kCommentsKept) p.comment_mode = CommentMode::kAsm;
      break;
    case kKindBinary:
      p.is_text = false;
      break;
    default:
      if (s.comment_option == kCommentsCElsewhere) p.comment_mode = CommentMode::kC;
      if (s.comment_option == kCommentsAsmElsewhere) p.comment_mode = CommentMode::kAsm;
      break;
  }
  return p;
}

void start_file(FileSearch& fs, const FilePlan& plan) {
  fs.file = FileState{};
  fs.file.file_kind = plan.kind;
  fs.file.is_text = plan.is_text;
  fs.file.comment_mode = plan.comment_mode;
  fs.file.tab_size = plan.tab_size;
}

void settle_kind(FileSearch& fs) {
  if (fs.file.is_text && begins_binary(fs.reader)) {
    fs.file.file_kind = kKindBinary;
    fs.file.is_text = false;
    fs.file.comment_mode = CommentMode::kNone;
  }
}
