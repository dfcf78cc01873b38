// What the look after a removal finds in a tree: files and links by their own
// size, empty directories but ours, nothing of ours, a link never followed,
// and it stops at its bounds.
#include <gtest/gtest.h>

#include "leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

namespace {

void write_file(const std::string &path, size_t size) {
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  for (size_t i = 0; i < size; i++)
    fputc('x', f);
  fclose(f);
}

struct tree_t {
  std::string root;
  tree_t() {
    char name[] = "/tmp/leftovers-XXXXXX";
    root = mkdtemp(name);
  }
  ~tree_t() {
    std::string command = "rm -rf '" + root + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  tree_t(const tree_t &) = delete;
  tree_t &operator=(const tree_t &) = delete;
};

const char *kind_name(leftover_kind kind) {
  switch (kind) {
  case leftover_kind::file:
    return "file";
  case leftover_kind::link:
    return "link";
  case leftover_kind::empty_dir:
    return "empty";
  case leftover_kind::mount_point:
    return "mount";
  default:
    return "unread";
  }
}

// "path-under-root size kind" of each one found.
std::set<std::string> found(const leftovers_t &left, const std::string &root) {
  std::set<std::string> seen;
  for (const leftover_t &item : left.found)
    seen.insert(item.path.substr(root.size()) + " " + std::to_string(item.size) + " " +
                kind_name(item.kind));
  return seen;
}

struct LookCase {
  const char *what;
  std::function<void(const std::string &)> make;
  std::set<std::string> expected;
};

TEST(Leftovers, WhatTheLookFinds) {
  const LookCase cases[] = {
      {"a plain file by its size",
       [](const std::string &r) { write_file(r + "/cache.dat", 1234); },
       {"/cache.dat 1234 file"}},
      {"an empty directory, ours not",
       [](const std::string &r) {
         mkdir((r + "/state").c_str(), 0755);
         mkdir((r + "/log").c_str(), 0755);
       },
       {"/state 0 empty"}},
      {"our own files not, nor the directory that holds only them",
       [](const std::string &r) {
         mkdir((r + "/log").c_str(), 0755);
         write_file(r + "/log/uninstall.log", 10);
         write_file(r + "/log/other.log", 3);
       },
       {"/log/other.log 3 file"}},
      {"a link to a file outside as the link, by the length of what it holds",
       [](const std::string &r) { ASSERT_EQ(symlink("/etc/hostname", (r + "/link").c_str()), 0); },
       {"/link 13 link"}},
      {"a link to a directory not followed",
       [](const std::string &r) { ASSERT_EQ(symlink("/usr/share", (r + "/dir").c_str()), 0); },
       {"/dir 10 link"}},
      {"files deep down, not the directories they are in",
       [](const std::string &r) {
         mkdir((r + "/a").c_str(), 0755);
         mkdir((r + "/a/b").c_str(), 0755);
         write_file(r + "/a/b/c.rpmsave", 7);
       },
       {"/a/b/c.rpmsave 7 file"}},
      {"nothing in an empty root", [](const std::string &) {}, {}},
  };
  for (const LookCase &c : cases) {
    SCOPED_TRACE(c.what);
    tree_t tree;
    c.make(tree.root);
    own_files_t own{{tree.root + "/log/uninstall.log"}, {tree.root, tree.root + "/log"}};
    leftovers_t left = find_leftovers({tree.root}, own, 1000, 60);
    EXPECT_EQ(found(left, tree.root), c.expected);
    EXPECT_FALSE(left.cut);
  }
}

TEST(Leftovers, StopsAtItsBounds) {
  tree_t tree;
  for (int i = 0; i < 10; i++)
    write_file(tree.root + "/f" + std::to_string(i), 1);
  own_files_t own{{}, {tree.root}};
  leftovers_t left = find_leftovers({tree.root}, own, 3, 60);
  EXPECT_TRUE(left.cut);
  EXPECT_EQ(left.looked, 3u);
  EXPECT_EQ(left.found.size(), 3u);
  EXPECT_EQ(leftover_log_lines(left).back(), "Looked at the first 3 entries only.");
  left = find_leftovers({tree.root}, own, 1000, 0);
  EXPECT_TRUE(left.cut);
  EXPECT_EQ(left.looked, 0u);
  left = find_leftovers({tree.root}, own, 10, 60);
  EXPECT_FALSE(left.cut);
  EXPECT_EQ(left.looked, 10u);
}

TEST(Leftovers, LeavesAccessTimesAsTheyWere) {
  tree_t tree;
  mkdir((tree.root + "/d").c_str(), 0755);
  write_file(tree.root + "/d/f", 1);
  struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (tree.root + "/d").c_str(), old, 0), 0);
  find_leftovers({tree.root}, own_files_t{{}, {tree.root}}, 1000, 60);
  struct stat st {};
  ASSERT_EQ(stat((tree.root + "/d").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000);
}

TEST(Leftovers, LogLinesByRootLargestFirstAndWrittenSafely) {
  leftovers_t left;
  left.found = {{"/opt/tarvel/small", 1, leftover_kind::file},
                {"/var/opt/tarvel/new\nline", 5, leftover_kind::file},
                {"/opt/tarvel/big", 9, leftover_kind::file},
                {"/var/opt/tarvel/empty", 0, leftover_kind::empty_dir}};
  left.bytes = 15;
  sort_leftovers(left);
  const std::vector<std::string> expected = {
      "Left on this computer: 4 files, 15 bytes, in /opt/tarvel, /var/opt/tarvel",
      "Left: /opt/tarvel/big, 9 bytes",
      "Left: /opt/tarvel/small, 1 byte",
      "Left: /var/opt/tarvel/new\\012line, 5 bytes",
      "Left: /var/opt/tarvel/empty, an empty directory",
  };
  EXPECT_EQ(leftover_log_lines(left), expected);
  EXPECT_EQ(leftover_record(left), "left on this computer: 4 files, 15 bytes");
  EXPECT_EQ(leftover_log_lines(leftovers_t{}),
            std::vector<std::string>{"Nothing of Tarvel for Linux is left on this computer."});
}

} // namespace
