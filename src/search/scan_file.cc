// Choosing the scan of one open file.
#include "search/scan_file.h"

#include "search/binary_scan.h"
#include "search/text_scan.h"

// Settles the file's kind first, since that may change fs.file.is_text, then offers the file to
// fs.split before scanning it here.
void search_open_file(FileSearch& fs) {
  settle_kind(fs);
  if (!fs.file.is_text && fs.config->settings.binary_option == 1) return;
  if (fs.split && fs.split->search(fs)) return;
  if (fs.file.is_text)
    scan_text_file(fs);
  else if (fs.config->settings.binary_option != kBinarySkipped)
    scan_binary(fs);
}
