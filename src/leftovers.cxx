// What of the suite is still on the disk after a removal. The look only
// reads: no link is followed, no other file system entered, no access time
// changed where the kernel lets us avoid it, and it stops at its bounds.
#include "leftovers.h"
#include "suite-paths.h"
#include "tuv.h"
#include "tuvstring.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

const std::vector<std::string> suite_roots = {suite_etc_dir, suite_opt_dir, suite_var_dir};

namespace {

// Deeper than any layout of ours; a deeper chain would cost a descriptor
// and a stack frame per level.
const int max_depth = 64;

const size_t none = static_cast<size_t>(-1);

struct walk_t {
  const own_files_t &own;
  size_t max_entries;
  std::chrono::steady_clock::time_point deadline;
  // Path bytes still to record: a quarter of the bound is kept for the
  // directories that entries are counted under once names no longer fit.
  size_t named_left;
  size_t counted_left;
  // The root looked at, and its entry that counts what fits nowhere else.
  std::string root;
  size_t root_counted = none;
  leftovers_t left;
};

// Where what a directory holds is recorded: by name, or counted under the
// entry COUNTED of found (hidden: always, as others cannot list it).
struct dir_t {
  const std::string &path;
  bool is_root;
  bool hidden = false;
  size_t counted = none;
};

// fnmatch converts a long path to wide characters for every pattern; a path
// that does not begin as the pattern does needs no call.
bool matches(const std::vector<std::string> &patterns, const std::string &path) {
  return std::any_of(patterns.begin(), patterns.end(), [&path](const std::string &pattern) {
    size_t literal = pattern.find_first_of("*?[\\");
    if (literal == std::string::npos)
      return path == pattern;
    return path.compare(0, literal, pattern, 0, literal) == 0 &&
           fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0;
  });
}

size_t push(walk_t &w, const std::string &path, uint64_t size, leftover_kind kind, uint64_t count) {
  w.left.found.push_back({path, size, kind, count});
  return w.left.found.size() - 1;
}

// The entry that counts what DIR holds once its names no longer fit.
size_t counted_in(walk_t &w, dir_t &dir) {
  if (dir.counted != none)
    return dir.counted;
  if (dir.is_root && w.root_counted != none) {
    dir.counted = w.root_counted;
  } else if (dir.is_root || dir.path.size() <= w.counted_left) {
    if (!dir.is_root)
      w.counted_left -= dir.path.size();
    dir.counted = push(w, dir.path, 0, leftover_kind::unnamed_dir, 0);
    if (dir.is_root)
      w.root_counted = dir.counted;
  } else {
    if (w.root_counted == none)
      w.root_counted = push(w, w.root, 0, leftover_kind::unnamed_dir, 0);
    dir.counted = w.root_counted;
  }
  return dir.counted;
}

void add(walk_t &w, dir_t &dir, const std::string &path, uint64_t size, leftover_kind kind) {
  w.left.bytes += size;
  if (!dir.hidden && path.size() <= w.named_left) {
    w.named_left -= path.size();
    push(w, path, size, kind, 1);
    return;
  }
  leftover_t &counted = w.left.found[counted_in(w, dir)];
  counted.count++;
  counted.size += size;
}

// Other users can list neither its names nor what is below it. The group
// counts as others whoever it is: the log and the pane are everyone's.
bool others_cannot_list(const struct stat &st) {
  return (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH);
}

// O_NOATIME is refused on a file root neither owns nor may act for.
int open_dir_at(int dir_fd, const char *name) {
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(dir_fd, name, flags | O_NOATIME);
  if (fd < 0 && errno == EPERM)
    fd = openat(dir_fd, name, flags);
  return fd;
}

bool stopped(walk_t &w) {
  if (!w.left.cut)
    w.left.cut = w.left.looked >= w.max_entries || std::chrono::steady_clock::now() >= w.deadline;
  return w.left.cut;
}

enum class read_t { unread, empty, held };

read_t walk_dir(walk_t &w, int fd, dir_t &dir, dev_t dev, int depth);

// The directory at PATH, open on FD, in PARENT: what is below it is counted
// under it when others cannot list it and its own name may be recorded.
read_t enter(walk_t &w, int fd, dir_t &parent, const std::string &path, const struct stat &st,
             int depth) {
  dir_t dir{path, depth == 0, parent.hidden, parent.hidden ? parent.counted : none};
  size_t unlisted = none;
  if (!parent.hidden && others_cannot_list(st)) {
    dir.hidden = true;
    if (path.size() <= w.named_left) {
      w.named_left -= path.size();
      unlisted = push(w, path, 0, leftover_kind::unlisted_dir, 0);
      dir.counted = unlisted;
    } else {
      dir.counted = counted_in(w, parent);
    }
  }
  read_t read = walk_dir(w, fd, dir, st.st_dev, depth + 1);
  // Nothing below it is left: it is said as any other directory.
  if (unlisted != none && w.left.found[unlisted].count == 0) {
    w.left.found.pop_back();
    w.named_left += path.size();
  }
  return read;
}

void look_at(walk_t &w, int dir_fd, const char *name, dir_t &parent, const std::string &path,
             dev_t dev, int depth) {
  struct stat st {};
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  if (!S_ISDIR(st.st_mode)) {
    if (!matches(w.own.files, path))
      add(w, parent, path, static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)),
          S_ISLNK(st.st_mode) ? leftover_kind::link : leftover_kind::file);
    return;
  }
  if (st.st_dev != dev) {
    add(w, parent, path, 0, leftover_kind::mount_point);
    return;
  }
  int fd = depth < max_depth ? open_dir_at(dir_fd, name) : -1;
  read_t read = fd < 0 ? read_t::unread : enter(w, fd, parent, path, st, depth);
  if (read == read_t::unread)
    add(w, parent, path, 0, leftover_kind::unread_dir);
  else if (read == read_t::empty && !matches(w.own.dirs, path))
    add(w, parent, path, 0, leftover_kind::empty_dir);
}

read_t walk_dir(walk_t &w, int fd, dir_t &dir, dev_t dev, int depth) {
  DIR *stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return read_t::unread;
  }
  bool empty = true;
  while (const dirent *entry = readdir(stream)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
      continue;
    empty = false;
    if (stopped(w))
      break;
    w.left.looked++;
    look_at(w, dirfd(stream), entry->d_name, dir, dir.path + "/" + entry->d_name, dev, depth);
  }
  closedir(stream);
  return empty ? read_t::empty : read_t::held;
}

} // namespace

namespace {

std::string count_en(uint64_t files, uint64_t bytes) {
  return english_count(files, "file", "files") + ", " + english_count(bytes, "byte", "bytes");
}

std::string summary_en(const leftovers_t &left) {
  std::string roots;
  for (const std::string &root : leftover_roots(left))
    roots += (roots.empty() ? "" : ", ") + root;
  return count_en(leftover_count(left), left.bytes) + ", in " + roots;
}

std::string what_en(const leftover_t &item) {
  switch (item.kind) {
  case leftover_kind::empty_dir:
    return "an empty directory";
  case leftover_kind::mount_point:
    return "another file system, not looked into";
  case leftover_kind::unread_dir:
    return "a directory not looked into";
  case leftover_kind::unlisted_dir:
    return count_en(item.count, item.size) + ", not listed";
  case leftover_kind::unnamed_dir:
    return count_en(item.count, item.size) + ", too many to name";
  default:
    return english_count(item.size, "byte", "bytes");
  }
}

} // namespace

own_files_t uninstaller_files(const std::string &program) {
  own_files_t own;
  const std::string locales = suite_locale_dir;
  own.files = {installed_program, installed_launcher, log_path, earlier_log_path, lock_path};
  own.files.push_back(locales + "/*/LC_MESSAGES/tuv.mo");
  if (!program.empty())
    own.files.push_back(program);
  own.dirs = suite_roots;
  own.dirs.insert(own.dirs.end(), {software_dir, log_dir, suite_bin_dir, suite_share_dir, locales,
                                   locales + "/*", locales + "/*/LC_MESSAGES"});
  return own;
}

std::string running_program() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

leftovers_t find_leftovers(const std::vector<std::string> &roots, const own_files_t &own,
                           size_t max_entries, double max_seconds, size_t max_path_bytes) {
  walk_t w{own,
           max_entries,
           std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(max_seconds)),
           max_path_bytes - max_path_bytes / 4,
           max_path_bytes / 4,
           {},
           none,
           {}};
  for (const std::string &root : roots) {
    struct stat st {};
    if (stopped(w) || lstat(root.c_str(), &st) != 0)
      continue;
    // The root stands in as its own parent: what fits nowhere else is
    // counted under it.
    dir_t top{root, true};
    w.root = root;
    w.root_counted = none;
    look_at(w, AT_FDCWD, root.c_str(), top, root, st.st_dev, 0);
  }
  sort_leftovers(w.left);
  return w.left;
}

std::string root_of(const std::string &path, const std::vector<std::string> &roots) {
  for (const std::string &root : roots)
    if (path == root || path.compare(0, root.size() + 1, root + "/") == 0)
      return root;
  return "";
}

void sort_leftovers(leftovers_t &left) {
  // Keys made once: the root's rank and the size; paths are compared only
  // between entries of one size.
  struct sort_key {
    size_t rank;
    uint64_t size;
    size_t index;
  };
  std::vector<std::pair<std::string, uint64_t>> totals;
  std::vector<size_t> root_index;
  for (const leftover_t &item : left.found) {
    std::string root = root_of(item.path, suite_roots);
    auto at = std::find_if(totals.begin(), totals.end(),
                           [&root](const auto &total) { return total.first == root; });
    if (at == totals.end())
      at = totals.insert(at, {root, 0});
    at->second += item.size;
    root_index.push_back(static_cast<size_t>(at - totals.begin()));
  }
  std::vector<size_t> order(totals.size());
  for (size_t i = 0; i < order.size(); i++)
    order[i] = i;
  std::sort(order.begin(), order.end(), [&totals](size_t a, size_t b) {
    return totals[a].second != totals[b].second ? totals[a].second > totals[b].second
                                                : totals[a].first < totals[b].first;
  });
  std::vector<size_t> rank(order.size());
  for (size_t i = 0; i < order.size(); i++)
    rank[order[i]] = i;
  std::vector<sort_key> keys;
  keys.reserve(left.found.size());
  for (size_t i = 0; i < left.found.size(); i++)
    keys.push_back({rank[root_index[i]], left.found[i].size, i});
  const std::vector<leftover_t> &found = left.found;
  std::sort(keys.begin(), keys.end(), [&found](const sort_key &a, const sort_key &b) {
    if (a.rank != b.rank)
      return a.rank < b.rank;
    if (a.size != b.size)
      return a.size > b.size;
    return found[a.index].path < found[b.index].path;
  });
  std::vector<leftover_t> sorted;
  sorted.reserve(keys.size());
  for (const sort_key &key : keys)
    sorted.push_back(std::move(left.found[key.index]));
  left.found = std::move(sorted);
}

uint64_t leftover_count(const leftovers_t &left) {
  uint64_t count = 0;
  for (const leftover_t &item : left.found)
    count += item.count;
  return count;
}

std::vector<std::string> leftover_roots(const leftovers_t &left) {
  std::vector<std::string> roots;
  for (const leftover_t &item : left.found) {
    std::string root = root_of(item.path, suite_roots);
    if (std::find(roots.begin(), roots.end(), root) == roots.end())
      roots.push_back(root);
  }
  return roots;
}

std::vector<std::string> leftover_log_lines(const leftovers_t &left) {
  std::vector<std::string> lines;
  if (left.found.empty())
    lines.push_back("Nothing of Tarvel for Linux is left on this computer.");
  else
    lines.push_back("Left on this computer: " + one_row(summary_en(left)));
  for (const leftover_t &item : left.found)
    lines.push_back("Left: " + one_row(item.path) + ", " + what_en(item));
  if (left.cut)
    lines.push_back("Looked at the first " + std::to_string(left.looked) + " entries only.");
  return lines;
}

std::string leftover_record(const leftovers_t &left) {
  std::string text = left.found.empty()
                         ? "nothing of the suite is left on this computer"
                         : "left on this computer: " + count_en(leftover_count(left), left.bytes);
  return left.cut ? text + " (looked at the first " + std::to_string(left.looked) + " entries)"
                  : text;
}
