// What a directory's listing says of the reads of its files: whether a read
// that comes back short has met a file's end, which holds on disk and
// memory file systems and not on /proc or /sys, whose files give a page or
// a record at a time.
#include "files/dir_listing.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statfs.h>

#include <string>

#include "test_support.h"

namespace {

// Where the test's own files are, on the machines it runs on: a disk or
// memory file system whose reads end short only at a file's end.
bool common_file_system(const std::string& path) {
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == EXT4_SUPER_MAGIC || type == TMPFS_MAGIC || type == OVERLAYFS_SUPER_MAGIC;
}

TEST(DirListing, ShortReadsEndFilesOnlyOnDiskAndMemoryFileSystems) {
  TempDir tmp("listing");
  ASSERT_FALSE(tmp.path().empty());
  struct Row {
    std::string dir;
    bool ends;
  };
  const Row rows[] = {
      {"/proc/self", false},
      {"/sys/kernel", false},
      {tmp.path(), true},
  };
  for (const Row& row : rows) {
    int err = 0;
    const int fd = dir_open(dir_cwd(), row.dir.c_str(), true, &err);
    if (fd < 0 && row.dir == "/sys/kernel") continue;  // no /sys in this container
    if (row.dir == tmp.path() && !common_file_system(row.dir)) continue;
    ASSERT_GE(fd, 0) << row.dir;
    DirListing l;
    l.short_read_ends = !row.ends;
    EXPECT_TRUE(dir_list(fd, &l, nullptr)) << row.dir;
    EXPECT_EQ(row.ends, l.short_read_ends) << row.dir;
    dir_close(fd);
  }
}

}  // namespace
