// What of the suite is still on the disk after a removal. The look only
// reads: no link is followed, no other file system entered, no access time
// changed where the kernel lets us avoid it, and it stops at its bounds.
#include "leftovers.h"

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
#include <map>
#include <utility>

const std::vector<std::string> suite_roots = {"/etc/opt/tarvel", "/opt/tarvel", "/var/opt/tarvel"};

namespace {

// Deeper than any layout of ours; a deeper chain would cost a descriptor
// and a stack frame per level.
const int max_depth = 64;

struct walk_t {
  const own_files_t &own;
  size_t max_entries;
  std::chrono::steady_clock::time_point deadline;
  leftovers_t left;
};

bool matches(const std::vector<std::string> &patterns, const std::string &path) {
  return std::any_of(patterns.begin(), patterns.end(), [&path](const std::string &pattern) {
    return fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME) == 0;
  });
}

void add(walk_t &w, const std::string &path, uint64_t size, leftover_kind kind) {
  w.left.found.push_back({path, size, kind});
  w.left.bytes += size;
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

void walk_dir(walk_t &w, int fd, const std::string &path, dev_t dev, int depth);

void look_at(walk_t &w, int dir_fd, const char *name, const std::string &path, dev_t dev,
             int depth) {
  struct stat st {};
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  if (!S_ISDIR(st.st_mode)) {
    if (!matches(w.own.files, path))
      add(w, path, static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)),
          S_ISLNK(st.st_mode) ? leftover_kind::link : leftover_kind::file);
    return;
  }
  if (st.st_dev != dev) {
    add(w, path, 0, leftover_kind::mount_point);
    return;
  }
  int fd = depth < max_depth ? open_dir_at(dir_fd, name) : -1;
  if (fd < 0) {
    add(w, path, 0, leftover_kind::unread_dir);
    return;
  }
  walk_dir(w, fd, path, dev, depth + 1);
}

void walk_dir(walk_t &w, int fd, const std::string &path, dev_t dev, int depth) {
  DIR *dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    add(w, path, 0, leftover_kind::unread_dir);
    return;
  }
  bool empty = true;
  while (const dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
      continue;
    empty = false;
    if (stopped(w))
      break;
    w.left.looked++;
    look_at(w, dirfd(dir), entry->d_name, path + "/" + entry->d_name, dev, depth);
  }
  closedir(dir);
  if (empty && !matches(w.own.dirs, path))
    add(w, path, 0, leftover_kind::empty_dir);
}

// Bytes a log line must not carry as they are: control characters and the
// escape itself, written as \ooo.
std::string printable(const std::string &path) {
  std::string text;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f || c == '\\') {
      char code[8];
      snprintf(code, sizeof code, "\\%03o", c);
      text += code;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

std::string plural(uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string summary_en(const leftovers_t &left) {
  std::string roots;
  for (const std::string &root : leftover_roots(left))
    roots += (roots.empty() ? "" : ", ") + root;
  return plural(left.found.size(), "file", "files") + ", " + plural(left.bytes, "byte", "bytes") +
         ", in " + roots;
}

std::string what_en(const leftover_t &item) {
  switch (item.kind) {
  case leftover_kind::empty_dir:
    return "an empty directory";
  case leftover_kind::mount_point:
    return "another file system, not looked into";
  case leftover_kind::unread_dir:
    return "a directory not looked into";
  default:
    return plural(item.size, "byte", "bytes");
  }
}

} // namespace

own_files_t uninstaller_files(const std::string &program) {
  own_files_t own;
  own.files = {"/opt/tarvel/bin/tuv-uninstall", "/opt/tarvel/share/locale/*/LC_MESSAGES/tuv.mo",
               "/var/opt/tarvel/log/uninstall.log", "/var/opt/tarvel/log/uninstall.log.1",
               "/var/opt/tarvel/uninstall.lock"};
  if (!program.empty())
    own.files.push_back(program);
  own.dirs = suite_roots;
  own.dirs.insert(own.dirs.end(),
                  {"/etc/opt/tarvel/software", "/var/opt/tarvel/log", "/opt/tarvel/bin",
                   "/opt/tarvel/share", "/opt/tarvel/share/locale", "/opt/tarvel/share/locale/*",
                   "/opt/tarvel/share/locale/*/LC_MESSAGES"});
  return own;
}

std::string running_program() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

leftovers_t find_leftovers(const std::vector<std::string> &roots, const own_files_t &own,
                           size_t max_entries, double max_seconds) {
  walk_t w{own,
           max_entries,
           std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(max_seconds)),
           {}};
  for (const std::string &root : roots) {
    struct stat st {};
    if (stopped(w) || lstat(root.c_str(), &st) != 0)
      continue;
    look_at(w, AT_FDCWD, root.c_str(), root, st.st_dev, 0);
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
  // Keys made once: a look may find 100 000 entries.
  std::map<std::string, uint64_t> totals;
  std::vector<std::pair<std::string, size_t>> keys;
  for (size_t i = 0; i < left.found.size(); i++) {
    keys.emplace_back(root_of(left.found[i].path, suite_roots), i);
    totals[keys.back().first] += left.found[i].size;
  }
  const std::vector<leftover_t> &found = left.found;
  std::sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
    if (a.first != b.first)
      return totals[a.first] != totals[b.first] ? totals[a.first] > totals[b.first]
                                                : a.first < b.first;
    const leftover_t &x = found[a.second], &y = found[b.second];
    return x.size != y.size ? x.size > y.size : x.path < y.path;
  });
  std::vector<leftover_t> sorted;
  sorted.reserve(keys.size());
  for (const auto &key : keys)
    sorted.push_back(std::move(left.found[key.second]));
  left.found = std::move(sorted);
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
    lines.push_back("Left on this computer: " + printable(summary_en(left)));
  for (const leftover_t &item : left.found)
    lines.push_back("Left: " + printable(item.path) + ", " + what_en(item));
  if (left.cut)
    lines.push_back("Looked at the first " + std::to_string(left.looked) + " entries only.");
  return lines;
}

std::string leftover_record(const leftovers_t &left) {
  std::string text = left.found.empty()
                         ? "nothing of the suite is left on this computer"
                         : "left on this computer: " + plural(left.found.size(), "file", "files") +
                               ", " + plural(left.bytes, "byte", "bytes");
  return left.cut ? text + " (looked at the first " + std::to_string(left.looked) + " entries)"
                  : text;
}
