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

// Of paths recorded, where the bound is not what a case is about.
const size_t bound = size_t{1} << 20;

// Writes exactly size bytes, since the cases compare sizes to the byte. The ASSERT returns from
// this helper only, so after a failed open the calling test still runs on.
void write_file(const std::string &path, size_t size) {
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  for (size_t i = 0; i < size; i++)
    fputc('x', f);
  fclose(f);
}

// One temporary root per case, removed with all below it when the object goes out of scope, so
// cases can reuse names such as /log without meeting each other's files.
struct tree_t {
  std::string root;
  tree_t() {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array. It
    // creates the directory with mode 0700, which would make the root itself one that others
    // cannot list.
    char name[] = "/tmp/leftovers-XXXXXX";
    root = mkdtemp(name);
    // Others may list it, as the suite's roots.
    chmod(root.c_str(), 0755);
  }
  ~tree_t() {
    std::string command = "rm -rf '" + root + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
  // A copy would run the removal a second time, and the first one to go would delete the tree
  // under the other.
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
  case leftover_kind::unlisted_dir:
    return "unlisted";
  case leftover_kind::unnamed_dir:
    return "unnamed";
  default:
    return "unread";
  }
}

// "path-under-root size kind" of each one found, and "xCOUNT" of one that
// stands for more than itself.
std::set<std::string> found(const leftovers_t &left, const std::string &root) {
  // A set, so that the expected entries do not depend on the order in which the directories are
  // read.
  std::set<std::string> seen;
  for (const leftover_t &item : left.found)
    seen.insert(item.path.substr(root.size()) + " " + std::to_string(item.size) + " " +
                kind_name(item.kind) +
                (item.kind == leftover_kind::unlisted_dir || item.kind == leftover_kind::unnamed_dir
                     ? " x" + std::to_string(item.count)
                     : ""));
  return seen;
}

// The look judges a directory by its mode bits for others, so the mode has to be exact. The parent
// must already exist.
void make_dir(const std::string &path, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
  // Whatever the umask.
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// make fills a fresh root whose path it is given; expected holds strings in the form that found()
// builds, with the root cut off.
struct LookCase {
  const char *what;
  std::function<void(const std::string &)> make;
  std::set<std::string> expected;
};

TEST(Leftovers, WhatTheLookFinds) {
  // A link's size is the length of the target it stores, so "/etc/hostname" gives 13 and
  // "/usr/share" gives 10.
  const LookCase cases[] = {
      {"a plain file by its size",
       [](const std::string &r) { write_file(r + "/cache.dat", 1234); },
       {"/cache.dat 1234 file"}},
      {"an empty directory, ours not",
       [](const std::string &r) {
         mkdir((r + "/state").c_str(), 0755);
         // The loop below names /log among our own directories, so it goes unreported though it is
         // as empty as /state.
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
      {"what is below a directory others cannot list counted under it",
       [](const std::string &r) {
         // Three things count here: the key file, deep and the empty directory, with 7 + 3 + 0 =
         // 10 bytes. The directory sub holds something, so it adds nothing to the count, and no
         // name below /private appears in the result.
         make_dir(r + "/private", 0700);
         write_file(r + "/private/customer-license.key", 7);
         make_dir(r + "/private/sub", 0755);
         write_file(r + "/private/sub/deep", 3);
         make_dir(r + "/private/sub/empty", 0755);
       },
       {"/private 10 unlisted x3"}},
      {"a directory its group may list and others not",
       [](const std::string &r) {
         // Group access does not help: the bits for others are all clear, and those decide.
         make_dir(r + "/group", 0750);
         write_file(r + "/group/f", 2);
       },
       {"/group 2 unlisted x1"}},
      {"a directory others may read but not search",
       [](const std::string &r) {
         // Others have read but no search permission here (the last 4), which still makes the
         // directory unlisted.
         make_dir(r + "/noexec", 0744);
         write_file(r + "/noexec/f", 2);
       },
       {"/noexec 2 unlisted x1"}},
      {"an unlisted directory that is empty, or holds only ours, said as any other",
       [](const std::string &r) {
         // With nothing of note inside, the mode does not matter: /empty is reported as a plain
         // empty directory, and /log, which is ours and holds only our file, not at all.
         make_dir(r + "/empty", 0700);
         make_dir(r + "/log", 0700);
         write_file(r + "/log/uninstall.log", 10);
       },
       {"/empty 0 empty"}},
      {"a listable directory below an unlisted one counted at the top",
       [](const std::string &r) {
         // 0711 lets others pass through but not list. The 0700 directory further down gets no
         // entry of its own: both files, 4 + 1 = 5 bytes, go to the topmost unlisted directory.
         make_dir(r + "/top", 0711);
         make_dir(r + "/top/open", 0755);
         make_dir(r + "/top/open/inner", 0700);
         write_file(r + "/top/open/inner/f", 4);
         write_file(r + "/top/open/g", 1);
       },
       {"/top 5 unlisted x2"}},
  };
  for (const LookCase &c : cases) {
    SCOPED_TRACE(c.what);
    tree_t tree;
    c.make(tree.root);
    // Our files first, then our directories. The root is among them, so an empty root yields
    // nothing.
    own_files_t own{{tree.root + "/log/uninstall.log"}, {tree.root, tree.root + "/log"}};
    leftovers_t left = find_leftovers({tree.root}, own, 1000, 60, bound);
    EXPECT_EQ(found(left, tree.root), c.expected);
    EXPECT_FALSE(left.cut);
  }
}

TEST(Leftovers, StopsAtItsBounds) {
  tree_t tree;
  // Ten entries directly under the root, so the number looked at can be compared with the limit
  // itself.
  for (int i = 0; i < 10; i++)
    write_file(tree.root + "/f" + std::to_string(i), 1);
  own_files_t own{{}, {tree.root}};
  leftovers_t left = find_leftovers({tree.root}, own, 3, 60, bound);
  EXPECT_TRUE(left.cut);
  EXPECT_EQ(left.looked, 3u);
  EXPECT_EQ(left.found.size(), 3u);
  EXPECT_EQ(leftover_log_lines(left).back(), "Looked at the first 3 entries only.");
  // A zero in the fourth argument ends the look before the first entry, however many entries are
  // allowed.
  left = find_leftovers({tree.root}, own, 1000, 0, bound);
  EXPECT_TRUE(left.cut);
  EXPECT_EQ(left.looked, 0u);
  // A limit equal to the number of entries is no cut, which also shows that the root is not
  // counted as one.
  left = find_leftovers({tree.root}, own, 10, 60, bound);
  EXPECT_FALSE(left.cut);
  EXPECT_EQ(left.looked, 10u);
}

// Paths are recorded up to the bound, and then counted under their directory
// while those fit, and under the root once they do not either; every entry
// and byte is still counted.
TEST(Leftovers, RecordsPathsUpToItsBound) {
  tree_t tree;
  const std::string name(40, 'n');
  // Both stay below ten, so every number is one digit and all file paths have the same length.
  const uint64_t dirs = 8, files = 3;
  for (uint64_t d = 0; d < dirs; d++) {
    std::string dir = tree.root + "/d" + std::to_string(d);
    make_dir(dir, 0755);
    dir += "/" + name;
    for (uint64_t f = 0; f < files; f++)
      write_file(dir + std::to_string(f), 2);
  }
  const size_t max_bytes = 400;
  own_files_t own{{}, {tree.root}};
  leftovers_t left = find_leftovers({tree.root}, own, 1000, 60, max_bytes);
  EXPECT_FALSE(left.cut);
  // The count is of files, not of items in found: 24 files stand behind 4 + 4 + 1 = 9 items.
  EXPECT_EQ(leftover_count(left), dirs * files);
  EXPECT_EQ(left.bytes, dirs * files * 2);
  size_t recorded = 0, named = 0, counted = 0, at_root = 0;
  uint64_t bytes = 0;
  for (const leftover_t &item : left.found) {
    bytes += item.size;
    // The entry for the root is the last resort and is left out of the recorded bytes, which the
    // bound is checked against.
    if (item.path == tree.root) {
      EXPECT_EQ(item.kind, leftover_kind::unnamed_dir);
      at_root++;
      continue;
    }
    recorded += item.path.size();
    if (item.kind == leftover_kind::file) {
      named++;
      // The 5 is "/d" with its digit, the slash and the file's digit: 21 + 5 + 40 = 66.
      EXPECT_EQ(item.path.size(), tree.root.size() + 5 + name.size());
    } else {
      EXPECT_EQ(item.kind, leftover_kind::unnamed_dir) << item.path;
      counted++;
    }
  }
  EXPECT_EQ(bytes, left.bytes);
  EXPECT_LE(recorded, max_bytes);
  // 300 bytes for paths of 66 bytes, 100 for directories of 24.
  EXPECT_EQ(named, 4u);
  // Four file paths take 264 bytes and a fifth would need 330, over 300; four directories take 96
  // and a fifth would need 120, over 100. Together that is 360 of the 400.
  EXPECT_EQ(counted, 4u);
  EXPECT_EQ(at_root, 1u);
  const std::vector<std::string> lines = leftover_log_lines(left);
  EXPECT_EQ(lines.size(), 1 + named + counted + at_root);
  // Only the beginning is compared, because the root that follows has a random name.
  EXPECT_EQ(lines[0].rfind("Left on this computer: 24 files, 48 bytes, in ", 0), 0u) << lines[0];
}

TEST(Leftovers, LeavesAccessTimesAsTheyWere) {
  tree_t tree;
  mkdir((tree.root + "/d").c_str(), 0755);
  write_file(tree.root + "/d/f", 1);
  // Access and modification time, both long past. Under Linux's usual relatime rule, reading a
  // directory with such times would update its access time. They are set after the file is
  // written, since creating it changes the directory's modification time.
  struct timespec old[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (tree.root + "/d").c_str(), old, 0), 0);
  find_leftovers({tree.root}, own_files_t{{}, {tree.root}}, 1000, 60, bound);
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
  // Set by hand to the sum of the sizes, 1 + 5 + 9 + 0, as no look has run here.
  left.bytes = 15;
  sort_leftovers(left);
  // The newline in a name comes out as the octal escape \012, so a file name cannot start a log
  // line of its own. The empty directory counts among the 4 files.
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
