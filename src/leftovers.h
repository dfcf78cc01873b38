// What of the suite is still on the disk once a removal has ended: a
// bounded look through its trees that only reads.
#ifndef LEFTOVERS_H
#define LEFTOVERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A directory counted as a whole stands for what is left below it, unnamed:
// unlisted when other users cannot list it (the log is everyone's to read),
// unnamed when the names recorded reached their bound.
enum class leftover_kind {
  file,
  link,
  empty_dir,
  mount_point,
  unread_dir,
  unlisted_dir,
  unnamed_dir
};

struct leftover_t {
  std::string path;
  // Its own size (a link's is that of the path it holds); 0 for a directory;
  // for a directory counted as a whole, the size of what it stands for.
  uint64_t size = 0;
  leftover_kind kind = leftover_kind::file;
  // How many it stands for: 1, or what is left below a directory counted as
  // a whole.
  uint64_t count = 1;
};

struct leftovers_t {
  // In the order sort_leftovers gives them.
  std::vector<leftover_t> found;
  uint64_t bytes = 0;
  // Entries looked at, and whether a bound stopped the look before the end.
  size_t looked = 0;
  bool cut = false;
};

// What is ours and never reported: files and the directories that hold them,
// as fnmatch patterns (FNM_PATHNAME).
struct own_files_t {
  std::vector<std::string> files;
  std::vector<std::string> dirs;
};

// The suite's three trees.
extern const std::vector<std::string> suite_roots;
// The uninstaller's own files in them: the program at PROGRAM (and where
// cmake --install puts it), its catalogs, its logs and its lock.
own_files_t uninstaller_files(const std::string &program);
// The running program's path, "" when unknown.
std::string running_program();
// Everything under ROOTS that is not OWN: files, links (never followed), empty
// directories and mount points (never entered), by their path. What is below
// a directory that other users cannot list is counted under it. Stops after
// MAX_ENTRIES entries or MAX_SECONDS, whichever comes first; paths of at most
// MAX_PATH_BYTES in all are recorded, and once they are, entries are counted
// under their directory (or, when those do not fit either, their root).
leftovers_t find_leftovers(const std::vector<std::string> &roots, const own_files_t &own,
                           size_t max_entries, double max_seconds, size_t max_path_bytes);
// The found ones in the order they are read in: by their root, the root with
// most bytes first, and in each the largest first. find_leftovers returns
// them so.
void sort_leftovers(leftovers_t &left);
// The roots that hold something left, in that order.
std::vector<std::string> leftover_roots(const leftovers_t &left);
// The root a path is under ("" for none of ROOTS).
std::string root_of(const std::string &path, const std::vector<std::string> &roots);

// How many entries are left, those counted under a directory included.
uint64_t leftover_count(const leftovers_t &left);

// In English for the log's foot (every path, one a line) and the system log.
std::vector<std::string> leftover_log_lines(const leftovers_t &left);
std::string leftover_record(const leftovers_t &left);

#endif
