// Planning and starting the search of one file.
#include "search/file_search.h"

FilePlan plan_file(const Settings& s, const std::string& path) {
  FilePlan p;
  p.tab_size = s.tab_option ? s.tab_option : 8;
  p.kind = static_cast<FileKind>(classify_file(path, extension_of(path), s.binary_option));
  switch (p.kind) {
    case kKindC:
      if (s.comment_option) p.comment_mode = CommentMode::kC;
      if (!s.tab_option) p.tab_size = 4;
      break;
    case kKindAsm:
      if (s.comment_option) p.comment_mode = CommentMode::kAsm;
      break;
    case kKindBinary:
      p.is_text = false;
      break;
    default:
      if (s.comment_option == 2) p.comment_mode = CommentMode::kC;
      if (s.comment_option == 3) p.comment_mode = CommentMode::kAsm;
      break;
  }
  return p;
}

void start_file(FileSearch& fs, const FilePlan& plan) {
  fs.file = FileState{};
  fs.file.file_kind = plan.kind;
  fs.file.is_text = plan.is_text;
  fs.file.comment_mode = plan.comment_mode;
}
