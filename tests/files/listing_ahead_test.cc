// Listings read ahead of a "**" walk: the order they are read in, and each
// handed to the walk once, or left to it.
#include "files/listing_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

TEST(WalkOrder, SortsPathsAsADepthFirstWalkReachesThem) {
  // "a/" and all below it come before "a-b/", though '-' sorts before '/'.
  std::vector<std::string> paths = {"a-b/", "a/x/", "a b/", "a/", "a0/", "A/", "a/x/y/",
                                    "a/-/", "ab/"};
  std::sort(paths.begin(), paths.end(), WalkOrder());
  const std::vector<std::string> walk = {"A/", "a/", "a/-/", "a/x/", "a/x/y/",
                                         "a b/", "a-b/", "a0/", "ab/"};
  EXPECT_EQ(walk, paths);
}

class ListingAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    root_ = tmp_.path() + "/";
    for (const char* d : {"b", "a", "a/deep", ".hid", "c"})
      ASSERT_EQ(0, mkdir((root_ + d).c_str(), 0755));
    ASSERT_EQ(0, symlink("a", (root_ + "link").c_str()));
  }
  DirListing list(const std::string& dir) {
    DirListing l;
    int err = 0;
    const int fd = dir_open(dir_cwd(), dir.c_str(), true, &err);
    void* stream = nullptr;
    if (fd >= 0) dir_list(fd, &l, nullptr, nullptr, &stream);
    dir_close(fd, stream);
    return l;
  }
  static bool go_on(void*) { return true; }

  TempDir tmp_{"ahead"};
  std::string root_;
};

TEST_F(ListingAheadTest, ReadsInWalkOrderAndHandsEachListingOut) {
  int woken = 0;
  ListingAhead ahead([&] { ++woken; });
  ahead.queue_subdirs(root_, list(root_));
  EXPECT_GT(woken, 0);
  ASSERT_TRUE(ahead.has_work());
  // "a/" first, then what it holds ("a/deep/", queued as "a/" is read),
  // before "b/": never the hidden directory nor the link.
  ASSERT_TRUE(ahead.read_one(go_on, nullptr));
  auto a = ahead.take(root_ + "a/");
  ASSERT_TRUE(a);
  ASSERT_EQ(1u, a->entries.size());
  EXPECT_STREQ("deep", a->name_of(a->entries[0]));
  EXPECT_FALSE(ahead.take(root_ + "a/")) << "handed out once";
  ASSERT_TRUE(ahead.read_one(go_on, nullptr));
  EXPECT_TRUE(ahead.take(root_ + "a/deep/"));
  // One the walk comes to before it is read is left to the walk.
  EXPECT_FALSE(ahead.take(root_ + "b/"));
  ASSERT_TRUE(ahead.read_one(go_on, nullptr));
  EXPECT_TRUE(ahead.take(root_ + "c/"));
  EXPECT_FALSE(ahead.read_one(go_on, nullptr));
  EXPECT_FALSE(ahead.has_work());
  EXPECT_FALSE(ahead.take(root_ + "link/"));
  EXPECT_FALSE(ahead.take(root_ + ".hid/"));
}

TEST_F(ListingAheadTest, AMissingDirectoryGivesItsErrorAndACutReadNothing) {
  ListingAhead ahead([] {});
  DirListing l = list(root_);
  ahead.queue_subdirs(root_, l);
  ASSERT_EQ(0, rmdir((root_ + "a/deep").c_str()));
  ASSERT_EQ(0, rmdir((root_ + "a").c_str()));
  ASSERT_TRUE(ahead.read_one(go_on, nullptr));
  auto a = ahead.take(root_ + "a/");
  ASSERT_TRUE(a);
  EXPECT_EQ(ENOENT, a->error);
  // A read stopped part way is no listing: the walk reads it itself.
  ASSERT_EQ(0, mkdir((root_ + "b/x").c_str(), 0755));
  ASSERT_TRUE(ahead.read_one([](void*) { return false; }, nullptr));
  EXPECT_FALSE(ahead.take(root_ + "b/"));
  // Once closed, nothing more is read or handed out.
  ahead.close();
  EXPECT_FALSE(ahead.read_one(go_on, nullptr));
  EXPECT_FALSE(ahead.take(root_ + "c/"));
}

}  // namespace
