// What of the suite is still on the disk once a removal has ended: a
// bounded look through its trees that only reads.
#ifndef LEFTOVERS_H
#define LEFTOVERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class leftover_kind { file, link, empty_dir, mount_point, unread_dir };

struct leftover_t {
  std::string path;
  // Its own size (a link's is that of the path it holds); 0 for a directory.
  uint64_t size = 0;
  leftover_kind kind = leftover_kind::file;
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
// directories and mount points (never entered), by their path. Stops after
// MAX_ENTRIES entries or MAX_SECONDS, whichever comes first.
leftovers_t find_leftovers(const std::vector<std::string> &roots, const own_files_t &own,
                           size_t max_entries, double max_seconds);
// The found ones in the order they are read in: by their root, the root with
// most bytes first, and in each the largest first. find_leftovers returns
// them so.
void sort_leftovers(leftovers_t &left);
// The roots that hold something left, in that order.
std::vector<std::string> leftover_roots(const leftovers_t &left);
// The root a path is under ("" for none of ROOTS).
std::string root_of(const std::string &path, const std::vector<std::string> &roots);

// In English for the log's foot (every path, one a line) and the system log.
std::vector<std::string> leftover_log_lines(const leftovers_t &left);
std::string leftover_record(const leftovers_t &left);

#endif
