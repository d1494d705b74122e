// Listings read ahead of a "**" walk: the order they are read in, and each
// handed to the walk once, or left to it.
#include "files/listing_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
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
    if (fd >= 0) dir_list(fd, &l, nullptr);
    dir_close(fd);
    return l;
  }
  // A listing read to its end, or stopped at its first entry.
  struct Answer : ListingPoll {
    explicit Answer(bool yes) : yes_(yes) {}
    bool keep_going() override { return yes_; }
    bool yes_;
  };
  Answer go_on_{true};
  ListingPoll* go_on = &go_on_;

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
  ASSERT_TRUE(ahead.read_one(go_on));
  auto a = ahead.take(root_ + "a/");
  ASSERT_TRUE(a);
  ASSERT_EQ(1u, a->entries.size());
  EXPECT_STREQ("deep", a->name_of(a->entries[0]));
  EXPECT_FALSE(ahead.take(root_ + "a/")) << "handed out once";
  ASSERT_TRUE(ahead.read_one(go_on));
  EXPECT_TRUE(ahead.take(root_ + "a/deep/"));
  // One the walk comes to before it is read is left to the walk.
  EXPECT_FALSE(ahead.take(root_ + "b/"));
  ASSERT_TRUE(ahead.read_one(go_on));
  EXPECT_TRUE(ahead.take(root_ + "c/"));
  EXPECT_FALSE(ahead.read_one(go_on));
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
  ASSERT_TRUE(ahead.read_one(go_on));
  auto a = ahead.take(root_ + "a/");
  ASSERT_TRUE(a);
  EXPECT_EQ(ENOENT, a->error);
  // A read stopped part way is no listing: the walk reads it itself.
  ASSERT_EQ(0, mkdir((root_ + "b/x").c_str(), 0755));
  Answer stop(false);
  ASSERT_TRUE(ahead.read_one(&stop));
  EXPECT_FALSE(ahead.take(root_ + "b/"));
  // Once closed, nothing more is read or handed out.
  ahead.close();
  EXPECT_FALSE(ahead.read_one(go_on));
  EXPECT_FALSE(ahead.take(root_ + "c/"));
}

TEST_F(ListingAheadTest, AListingReadTooLongIsLeftToTheWalkAndDroppedByItsHelper) {
  // A helper stops in the middle of "a/" (it lost its processor, say):
  // the walk waits a moment, then reads "a/" itself and queues what is
  // below. The helper's listing, when it comes, is dropped, and "a/deep/"
  // is read once.
  ListingAhead ahead([] {});
  ahead.queue_subdirs(root_, list(root_));
  struct Stall : ListingPoll {
    bool keep_going() override {
      inside.store(true);
      while (!go.load()) std::this_thread::yield();
      return true;
    }
    std::atomic<bool> inside{false};
    std::atomic<bool> go{false};
  } stall;
  std::thread helper([&] { ASSERT_TRUE(ahead.read_one(&stall)); });
  while (!stall.inside.load()) std::this_thread::yield();
  EXPECT_FALSE(ahead.take(root_ + "a/")) << "not waited for past a moment";
  const DirListing a = list(root_ + "a/");
  ahead.queue_subdirs(root_ + "a/", a);
  stall.go.store(true);
  helper.join();
  EXPECT_FALSE(ahead.take(root_ + "a/")) << "the helper's listing is dropped";
  ASSERT_TRUE(ahead.read_one(go_on));
  EXPECT_TRUE(ahead.take(root_ + "a/deep/"));
  ASSERT_TRUE(ahead.read_one(go_on));
  EXPECT_TRUE(ahead.take(root_ + "b/"));
  ASSERT_TRUE(ahead.read_one(go_on));
  EXPECT_TRUE(ahead.take(root_ + "c/"));
  EXPECT_FALSE(ahead.has_work()) << "a/deep/ was queued once";
  ahead.close();
}

TEST_F(ListingAheadTest, HelpersReadingAtOnceHandTheWalkEachListingRight) {
  // A walk over 60 directories of 3 sub-directories each, while four
  // helpers read ahead (two of them never waiting for the lock): every
  // listing the walk gets, read ahead or by itself, is that directory's.
  const int dirs = 60;
  const int subs = 3;
  for (int d = 0; d < dirs; ++d) {
    char name[16];
    std::snprintf(name, sizeof name, "w%03d", d);
    ASSERT_EQ(0, mkdir((root_ + "c/" + name).c_str(), 0755));
    for (int k = 0; k < subs; ++k)
      ASSERT_EQ(0, mkdir((root_ + "c/" + name + "/s" + std::to_string(k)).c_str(), 0755));
  }
  const std::string top = root_ + "c/";
  ListingAhead ahead([] {});
  std::atomic<bool> done{false};
  std::vector<std::thread> helpers;
  for (int h = 0; h < 4; ++h) {
    helpers.emplace_back([&, h] {
      while (!done.load())
        if (!ahead.read_one(go_on, h % 2 == 0)) std::this_thread::yield();
    });
  }
  ahead.queue_subdirs(top, list(top));
  auto walk_into = [&](const std::string& dir, size_t want) {
    auto l = ahead.take(dir);
    if (!l) {
      // Left to the walk: it reads the listing itself and queues what is
      // below, as the enumerator does.
      l = std::make_shared<DirListing>(list(dir));
      ahead.queue_subdirs(dir, *l);
    }
    EXPECT_EQ(0, l->error) << dir;
    EXPECT_EQ(want, l->entries.size()) << dir;
  };
  for (int d = 0; d < dirs; ++d) {
    char name[16];
    std::snprintf(name, sizeof name, "w%03d/", d);
    walk_into(top + name, subs);
    for (int k = 0; k < subs; ++k) walk_into(top + name + "s" + std::to_string(k) + "/", 0);
  }
  EXPECT_FALSE(ahead.has_work()) << "every directory was walked into";
  done.store(true);
  for (std::thread& t : helpers) t.join();
  ahead.close();
}

}  // namespace
