// The enumerator on "**" file patterns over a small tree made for each test:
// the order of the walk, what it never steps into, and how it ends.
#include "files/find.h"
#include "files/file_loop.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"

namespace {

// root/
//   top.c  top.h  Makefile  .hid.c
//   .git/  g.c                        (a dot-directory)
//   lib -> src/a                      (a symbolic link to a directory)
//   x.c/   in.c                       (a directory named like a file)
//   src/   m.c  b.c  Makefile
//          a/  a.c  Makefile  up -> ..  (a link loop)
//              b/  deep.c
//              inc/  j.h
//              test/  u.c
//          inc/  i.h
//          test/  t.c
//          Zed/  z.c
class TreeWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    for (const char* d : {"/.git", "/x.c", "/src", "/src/a", "/src/a/b", "/src/a/inc",
                          "/src/a/test", "/src/inc", "/src/test", "/src/Zed"})
      ASSERT_EQ(0, mkdir((root_ + d).c_str(), 0755));
    for (const char* f : {"top.c", "top.h", "Makefile", ".hid.c", ".git/g.c", "x.c/in.c",
                          "src/m.c", "src/b.c", "src/Makefile", "src/a/a.c", "src/a/Makefile",
                          "src/a/b/deep.c", "src/a/inc/j.h", "src/a/test/u.c", "src/inc/i.h",
                          "src/test/t.c", "src/Zed/z.c"})
      std::ofstream(root_ + "/" + f) << "x\n";
    ASSERT_EQ(0, symlink("src/a", (root_ + "/lib").c_str()));
    ASSERT_EQ(0, symlink("..", (root_ + "/src/a/up").c_str()));
    old_ = getcwd(nullptr, 0);
    ASSERT_EQ(0, chdir(root_.c_str()));
  }
  void TearDown() override {
    chmod((root_ + "/src/a").c_str(), 0755);  // a test may have taken it away
    if (old_) {
      EXPECT_EQ(0, chdir(old_));
    }
    std::free(old_);
  }

  // Every path one enumeration hands out; unlistable directories as "!dir".
  std::vector<std::string> all(const std::string& spec) {
    std::vector<std::string> got;
    std::string path;
    const FindWalk w = find_walk(z_);
    for (int r = find_first(z_.find, w, spec, &path); r != kFindNone;
         r = find_next(z_.find, w, &path))
      got.push_back(r == kFindUnlistable ? "!" + path : path);
    EXPECT_EQ("", path);
    return got;
  }

  TestWalk z_;
  TempDir temp_{"tree"};
  std::string root_ = temp_.path();
  char* old_ = nullptr;
};

using Paths = std::vector<std::string>;

TEST_F(TreeWalk, OrderAndWhatIsLeftOut) {
  struct Case {
    const char* spec;
    Paths paths;
  } cases[] = {
      // A directory's files in byte order, then each sub-directory (upper
      // case first), depth first; never a dot-directory or a linked one.
      {"**/*.c",
       {"top.c", "src/b.c", "src/m.c", "src/Zed/z.c", "src/a/a.c", "src/a/b/deep.c",
        "src/a/test/u.c", "src/test/t.c", "x.c/in.c"}},
      // Zero levels: the directory before "**" itself comes first.
      {"src/**/*.h", {"src/a/inc/j.h", "src/inc/i.h"}},
      {"src/a/b/**/*.c", {"src/a/b/deep.c"}},
      // Something after "**": each directory "**" reaches gets the rest.
      {"src/**/inc/*.h", {"src/inc/i.h", "src/a/inc/j.h"}},
      {"src/**/test/*.c", {"src/test/t.c", "src/a/test/u.c"}},
      {"**/a/b/*.c", {"src/a/b/deep.c"}},
      // A plain name under "**", looked up in every directory.
      {"**/Makefile", {"Makefile", "src/Makefile", "src/a/Makefile"}},
      // A typed step after "**" may follow a link; the directory it reaches
      // is searched once, at its first place (lib is src/a).
      {"**/lib/*.c", {"lib/a.c"}},
      {"**/up/*.c", {"src/a/up/b.c", "src/a/up/m.c"}},
      // Case of a wildcard ignored, of a plain name kept.
      {"**/*.C", {"top.c", "src/b.c", "src/m.c", "src/Zed/z.c", "src/a/a.c", "src/a/b/deep.c",
                  "src/a/test/u.c", "src/test/t.c", "x.c/in.c"}},
      {"**/makefile", {}},
      // "**" inside a name is "*"; inside a directory name it is literal.
      {"src/**.c", {"src/b.c", "src/m.c"}},
      {"src**/*.c", {"!src**/"}},
      {"s**/**/*.c", {"!s**/"}},
      // A directory is never a file.
      {"**/x.c", {}},
      {"nowhere/**/*.c", {"!nowhere/"}},
      {"**/", {}},
      {"./src/a/**/*.h", {"./src/a/inc/j.h"}},
      // A class in the name part; "**" ending the pattern is "**/*".
      {"**/[a-m]*.[ch]", {"src/b.c", "src/m.c", "src/a/a.c", "src/a/b/deep.c", "src/a/inc/j.h",
                          "src/inc/i.h", "x.c/in.c"}},
      {"src/a/**", {"src/a/Makefile", "src/a/a.c", "src/a/b/deep.c", "src/a/inc/j.h",
                    "src/a/test/u.c"}},
      {"src/a/**/", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.paths, all(c.spec)) << c.spec;
}

TEST_F(TreeWalk, TrailingTreeStepIsEveryFileBelow) {
  EXPECT_EQ(all("**/*"), all("**"));
  EXPECT_EQ(all("src/**/*"), all("src/**"));
  EXPECT_EQ(all(root_ + "/src/**/*"), all(root_ + "/src/**"));
  EXPECT_EQ(15u, all("**").size());
  EXPECT_TRUE(has_tree_step("src/**"));
  EXPECT_TRUE(has_tree_step("**"));
  EXPECT_FALSE(has_tree_step("src/a**"));
  EXPECT_FALSE(has_tree_step("src/**x"));
}

TEST_F(TreeWalk, AbsoluteBaseAndTwoTreeSteps) {
  EXPECT_EQ(Paths({root_ + "/src/a/inc/j.h", root_ + "/src/inc/i.h"}),
            all(root_ + "/src/**/*.h"));
  // Two "**" steps reach src/a/test by two roads: searched once.
  EXPECT_EQ(Paths({"src/test/t.c", "src/a/test/u.c"}), all("**/src/**/test/*.c"));
  EXPECT_EQ(Paths({"src/a/test/u.c"}), all("**/a/**/*u.c"));
}

TEST_F(TreeWalk, EntriesComeWithTheirDirectoryOpen) {
  std::string path;
  ASSERT_EQ(kFindEntry, find_first(z_.find, find_walk(z_), "src/**/deep.c", &path));
  EXPECT_EQ("src/a/b/deep.c", path);
  EXPECT_EQ("src/a/b/", z_.find.find_prefix);
  EXPECT_EQ("deep.c", z_.find.open_name);
  struct stat by_fd, by_path;
  ASSERT_EQ(0, fstatat(z_.find.open_dir, z_.find.open_name.c_str(), &by_fd, 0));
  ASSERT_EQ(0, stat(path.c_str(), &by_path));
  EXPECT_EQ(by_path.st_ino, by_fd.st_ino);
  EXPECT_EQ(kFindNone, find_next(z_.find, find_walk(z_), &path));
}

TEST_F(TreeWalk, KeptListingsGiveTheSameWalk) {
  const Paths c = all("**/*.c");
  const Paths h = all("**/*.h");
  z_.find.keep_listings = true;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(c, all("**/*.c"));
    EXPECT_EQ(h, all("**/*.h"));
    EXPECT_EQ(Paths({"src/inc/i.h", "src/a/inc/j.h"}), all("src/**/inc/*.h"));
  }
  EXPECT_FALSE(z_.find.listings.empty());
}

TEST_F(TreeWalk, KeptListingsStayWithinTheirBudget) {
  const Paths c = all("**/*.c");
  const Paths h = all("**/*.h");
  // What is kept, counted afresh; with budgets from none to part of the
  // whole tree's listings, the walks are the same and it never passes the
  // budget.
  auto held = [this] {
    size_t bytes = 0;
    for (const auto& [path, l] : z_.find.listings) bytes += kept_listing_bytes(path, *l);
    return bytes;
  };
  z_.find.keep_listings = true;
  all("**/*.c");
  const size_t whole = held();
  ASSERT_FALSE(z_.find.listings_full);
  for (size_t budget : {size_t{1}, whole / 4, whole / 2, whole - 1}) {
    z_.find.listings.clear();
    z_.find.listings_bytes = 0;
    z_.find.listings_full = false;
    z_.find.listings_budget = budget;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(c, all("**/*.c")) << budget;
      EXPECT_EQ(h, all("**/*.h")) << budget;
    }
    EXPECT_EQ(held(), z_.find.listings_bytes) << budget;
    EXPECT_LE(held(), budget);
    EXPECT_TRUE(z_.find.listings_full) << budget;
  }
}

TEST_F(TreeWalk, UnlistableDirectoryIsReportedOnceAndSkipped) {
  ASSERT_EQ(0, chmod("src/a", 0311));  // searchable, not readable
  // Root reads every directory: the walk is then made as nobody.
  struct AsNobody {
    bool on = geteuid() == 0;
    ~AsNobody() {
      if (on) {
        EXPECT_EQ(0, seteuid(0));
      }
    }
  } nobody;
  if (nobody.on) {
    ASSERT_EQ(0, chmod(root_.c_str(), 0755));
    ASSERT_EQ(0, seteuid(65534));
  }
  Paths got = all("**/*.c");
  EXPECT_EQ(Paths({"top.c", "src/b.c", "src/m.c", "src/Zed/z.c", "!src/a", "src/test/t.c",
                   "x.c/in.c"}),
            got);
  EXPECT_EQ(EACCES, z_.find.error);
  // The run has said it once.
  EXPECT_EQ(Paths({"top.c", "src/b.c", "src/m.c", "src/Zed/z.c", "src/test/t.c", "x.c/in.c"}),
            all("**/*.c"));
  // A plain name needs no listing.
  EXPECT_EQ(Paths({"src/a/a.c"}), all("src/a/a.c"));
}

// A keyboard that has Esc waiting from its nth look on.
class EscAfter : public NullConsole {
 public:
  explicit EscAfter(int n) : left_(n) {}
  int kbd_read() override { return --left_ <= 0 ? kKeyEsc : kKeyNone; }
  int left_;
};

TEST_F(TreeWalk, EscStopsTheWalkWhereItIs) {
  for (int n : {1, 3, 8, 20}) {
    EscAfter keys(n);
    z_.console = &keys;
    z_.flags.abort_requested = false;
    Paths got = all("**/*.c");
    EXPECT_TRUE(z_.flags.abort_requested) << n;
    EXPECT_LT(got.size(), 9u) << n;
    EXPECT_TRUE(z_.find.frames.empty()) << n;
  }
  // A walk over kept listings looks at the keys too.
  z_.find.keep_listings = true;
  z_.console = nullptr;
  z_.flags.abort_requested = false;
  all("**/*.c");
  EscAfter keys(2);
  z_.console = &keys;
  EXPECT_LT(all("**/*.c").size(), 9u);
  EXPECT_TRUE(z_.flags.abort_requested);
  z_.console = nullptr;
}

TEST(TreeStep, WhereTheTreeBegins) {
  EXPECT_EQ(0u, tree_step_at("**/"));
  EXPECT_EQ(4u, tree_step_at("src/**/inc/"));
  EXPECT_EQ(5u, tree_step_at("/usr/**/x/**/"));
  EXPECT_EQ(std::string::npos, tree_step_at("a**/"));
  EXPECT_EQ(std::string::npos, tree_step_at("src/**"));
  EXPECT_EQ(std::string::npos, tree_step_at(""));
  EXPECT_EQ(8u, tree_step_at("src/a**/**/"));
  EXPECT_TRUE(has_tree_step("**/*.c"));
  EXPECT_TRUE(has_tree_step("/usr/include/**/*.h"));
  EXPECT_TRUE(has_tree_step("src/**"));
  EXPECT_FALSE(has_tree_step("src/x**.c"));
  EXPECT_FALSE(has_tree_step("*.c"));
}

}  // namespace
