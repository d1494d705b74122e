// The directory enumerator over a small tree made for each test.
#include "files/find.h"
#include "files/file_loop.h"
#include "test_support.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// root/
//   main.c  Zeta.C  beta.h  Makefile  .hidden.c  <long name>.c
//   pipe.c (FIFO)  link.c -> main.c  dangling.c -> nowhere
//   sub/  a.c  b.txt
//   dir.c/  (empty directory)
class FilesFind : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(0, mkdir((root_ + "/sub").c_str(), 0755));
    ASSERT_EQ(0, mkdir((root_ + "/dir.c").c_str(), 0755));
    long_name_ = std::string(253, 'n') + ".c";  // the longest name a directory holds
    for (const std::string& name : {std::string("main.c"), std::string("Zeta.C"),
                                    std::string("beta.h"), std::string("Makefile"),
                                    std::string(".hidden.c"), std::string("sub/a.c"),
                                    std::string("sub/b.txt"), long_name_}) {
      std::ofstream(root_ + "/" + name) << "x\n";
    }
    ASSERT_EQ(0, mkfifo((root_ + "/pipe.c").c_str(), 0644));
    ASSERT_EQ(0, symlink("main.c", (root_ + "/link.c").c_str()));
    ASSERT_EQ(0, symlink("nowhere", (root_ + "/dangling.c").c_str()));
  }

  // Every entry of one enumeration: the path and whether it is a directory.
  std::vector<std::pair<std::string, int>> all(const std::string& spec, int mask = 0) {
    z_.search_attributes = mask;
    std::vector<std::pair<std::string, int>> got;
    std::string path = "stale";
    const FindWalk w = find_walk(z_);
    for (int r = find_first(z_.find, w, spec, &path); r == 1; r = find_next(z_.find, w, &path)) {
      got.emplace_back(path, z_.find.last_is_dir);
      path = "stale";
    }
    EXPECT_EQ("", path) << "out must be empty once nothing is left";
    return got;
  }
  std::vector<std::pair<std::string, int>> files(std::initializer_list<std::string> names,
                                                 const std::string& prefix) {
    std::vector<std::pair<std::string, int>> v;
    for (const std::string& n : names) v.emplace_back(prefix + n, 0);
    return v;
  }

  TestWalk z_;
  TempDir temp_{"find"};
  std::string root_ = temp_.path();
  std::string long_name_;
};

TEST_F(FilesFind, WildcardGivesRegularFilesSortedWithTheirPrefix) {
  const std::string p = root_ + "/";
  // Byte order puts upper case first; the FIFO, the dangling link, the
  // directory "dir.c" and the hidden file are left out; the link to a
  // regular file counts as one; long names come whole.
  auto expected = files({"Zeta.C", "link.c", "main.c", long_name_}, p);
  EXPECT_EQ(expected, all(p + "*.c"));
  EXPECT_EQ(expected, all(p + "*.C"));
  EXPECT_EQ(files({"main.c"}, p), all(p + "MA?N.*"));
}

TEST_F(FilesFind, StarDotStarFindsNamesWithoutDot) {
  const std::string p = root_ + "/";
  auto expected =
      files({"Makefile", "Zeta.C", "beta.h", "link.c", "main.c", long_name_}, p);
  EXPECT_EQ(expected, all(p + "*.*"));
  EXPECT_EQ(expected, all(p + "*"));
}

TEST_F(FilesFind, LiteralNameIsHandedOutAsTyped) {
  const std::string p = root_ + "/";
  // Hidden and non-regular entries are given by their exact name.
  EXPECT_EQ(files({".hidden.c"}, p), all(p + ".hidden.c"));
  EXPECT_EQ(files({"pipe.c"}, p), all(p + "pipe.c"));
  EXPECT_EQ(files({"link.c"}, p), all(p + "link.c"));
  // With files only, a name is not looked at: whether it exists (case as
  // typed) and what it is, the open of the file loop finds out.
  for (const char* name : {"MAIN.C", "dangling.c", "missing.c", "main.c/x.c", "sub"}) {
    EXPECT_EQ(files({name}, p), all(p + name)) << name;
    EXPECT_EQ(1, z_.find.named) << name;
  }
  all(p + "*.c");
  EXPECT_EQ(0, z_.find.named);
}

TEST_F(FilesFind, DirectoriesOnlyUnderMask16AndFlagged) {
  const std::string p = root_ + "/";
  // A missing name is no entry when directories are asked for.
  EXPECT_TRUE(all(p + "missing.c", 16).empty());
  std::vector<std::pair<std::string, int>> expected = {
      {p + "Makefile", 0}, {p + "Zeta.C", 0}, {p + "beta.h", 0}, {p + "dir.c", 1},
      {p + "link.c", 0},   {p + "main.c", 0}, {p + long_name_, 0}, {p + "sub", 1}};
  EXPECT_EQ(expected, all(p + "*.*", 16));
  std::vector<std::pair<std::string, int>> sub = {{p + "sub", 1}};
  EXPECT_EQ(sub, all(p + "sub", 16));
}

TEST_F(FilesFind, EmptyNameAndMissingDirectoryAreReported) {
  const std::string p = root_ + "/";
  // A pattern's own directory that is missing, no directory, or named as
  // the file: handed back once, as typed, with why; then nothing.
  struct Case {
    std::string spec;
    std::string shown;
    int err;
  } cases[] = {
      {p + "sub/", p + "sub/", EISDIR},
      {p + "nodir/", p + "nodir/", ENOENT},
      {p + "dir.c/", p + "dir.c/", EISDIR},
      {p + "no1/*.c", p + "no1/", ENOENT},
      {p + "no2/**/*.c", p + "no2/", ENOENT},
      {p + "no3/**", p + "no3/", ENOENT},
      {p + "main.c/*.c", p + "main.c/", ENOTDIR},
      {p + "Makefile/", p + "Makefile/", ENOTDIR},
  };
  for (const Case& c : cases) {
    std::string path;
    const FindWalk w = find_walk(z_);
    EXPECT_EQ(kFindUnlistable, find_first(z_.find, w, c.spec, &path)) << c.spec;
    EXPECT_EQ(c.shown, path) << c.spec;
    EXPECT_EQ(c.err, z_.find.error) << c.spec;
    EXPECT_EQ(kFindNone, find_next(z_.find, w, &path)) << c.spec;
    EXPECT_EQ("", path);
    // The run has said it once, also for another pattern in it.
    EXPECT_TRUE(all(c.spec).empty()) << c.spec;
    EXPECT_TRUE(all(c.shown + "*.h").empty()) << c.spec;
  }
  // An empty directory, a tree with no name part, and an empty pattern
  // give nothing, and say nothing.
  EXPECT_TRUE(all(p + "dir.c/*.*").empty());
  EXPECT_TRUE(all(p + "sub/**/").empty());
  EXPECT_TRUE(all("").empty());
  EXPECT_EQ("", z_.find.find_prefix);
}

TEST_F(FilesFind, PrefixKeptAsTyped) {
  char* old = getcwd(nullptr, 0);
  ASSERT_NE(nullptr, old);
  ASSERT_EQ(0, chdir(root_.c_str()));
  auto sub_a = files({"a.c"}, "sub/");
  auto got_sub = all("sub/*.c");
  auto got_dotted = all(".//sub/../sub/*.C");
  auto got_here = all("*.h");
  auto got_literal = all("./beta.h");
  ASSERT_EQ(0, chdir(old));
  std::free(old);
  EXPECT_EQ(sub_a, got_sub);
  EXPECT_EQ(files({"a.c"}, ".//sub/../sub/"), got_dotted);
  EXPECT_EQ(files({"beta.h"}, ""), got_here);
  EXPECT_EQ(files({"beta.h"}, "./"), got_literal);
}

TEST_F(FilesFind, NewEnumerationReplacesTheOldOne) {
  const std::string p = root_ + "/";
  std::string path;
  ASSERT_EQ(1, find_first(z_.find, find_walk(z_), p + "*.c", &path));
  EXPECT_EQ(p + "Zeta.C", path);
  ASSERT_EQ(1, find_first(z_.find, find_walk(z_), p + "sub/*.*", &path));
  EXPECT_EQ(p + "sub/a.c", path);
  ASSERT_EQ(1, find_next(z_.find, find_walk(z_), &path));
  EXPECT_EQ(p + "sub/b.txt", path);
  EXPECT_EQ(0, find_next(z_.find, find_walk(z_), &path));
  EXPECT_EQ(0, find_next(z_.find, find_walk(z_), &path));
  EXPECT_EQ("", path);
  EXPECT_EQ(kFindUnlistable, find_first(z_.find, find_walk(z_), p + "nodir/*.*", &path));
  EXPECT_EQ(0, find_next(z_.find, find_walk(z_), &path));
}

}  // namespace
