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

bool on_disk_or_memory(const std::string& path) {
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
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
      {tmp.path(), on_disk_or_memory(tmp.path())},
  };
  for (const Row& row : rows) {
    int err = 0;
    const int fd = dir_open(dir_cwd(), row.dir.c_str(), true, &err);
    if (fd < 0 && row.dir == "/sys/kernel") continue;  // no /sys in this container
    ASSERT_GE(fd, 0) << row.dir;
    DirListing l;
    l.short_read_ends = !row.ends;
    EXPECT_TRUE(dir_list(fd, &l, nullptr, nullptr)) << row.dir;
    EXPECT_EQ(row.ends, l.short_read_ends) << row.dir;
    dir_close(fd);
  }
}

}  // namespace
