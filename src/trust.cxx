// Whether a removal script may be run as root. Whoever can write a script,
// or replace it in its directory, chooses what root runs; as cron and sudo
// do for their files, only what root alone could have changed is run. The
// script runs by its path later: every directory in which a name of that
// path is looked up, through each symbolic link, must be root's alone, or
// a user could point the path elsewhere between the check and the run.
#include "trust.h"
#include "descriptors.h"
#include "translation.h"

#include <acl/libacl.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <libintl.h>
#include <string>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool may_write(acl_entry_t entry) {
  acl_permset_t perms = nullptr;
  return acl_get_permset(entry, &perms) == 0 && acl_get_perm(perms, ACL_WRITE) == 1;
}

// The id a named entry of the ACL is for; -1 when unreadable.
long qualifier(acl_entry_t entry) {
  void *id = acl_get_qualifier(entry);
  if (id == nullptr)
    return -1;
  long value = static_cast<long>(*static_cast<id_t *>(id));
  acl_free(id);
  return value;
}

// Whether FD's access ACL lets a user or group other than root's write,
// through the mask. The mode bits show the mask in the group's place, so a
// named user's write under root's group looks like root's alone there. An
// ACL that cannot be read counts as letting others write.
bool acl_lets_others_write(int fd) {
  // Through /proc, as the walk's descriptors are O_PATH ones.
  std::string proc = descriptor_path(fd);
  acl_t acl = acl_get_file(proc.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr)
    return errno != ENOTSUP;
  bool masked = false, named = false, everyone = false;
  acl_entry_t entry = nullptr;
  for (int got = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); got == 1;
       got = acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    if (acl_get_tag_type(entry, &tag) != 0) {
      acl_free(acl);
      return true;
    }
    if (tag == ACL_MASK)
      masked = !may_write(entry);
    else if ((tag == ACL_USER || tag == ACL_GROUP) && may_write(entry) && qualifier(entry) != 0)
      named = true;
    else if (tag == ACL_OTHER && may_write(entry))
      everyone = true;
  }
  acl_free(acl);
  // The owner and the owning group are the mode's to tell; others' entry
  // is never masked.
  return everyone || (named && !masked);
}

// Writable by another user than root: not root's, or open to others, or to
// a group other than root's, or to a user or group its ACL names.
bool others_may_write(const struct stat &st, int fd) {
  return st.st_uid != 0 || (st.st_mode & S_IWOTH) != 0 ||
         ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0) || acl_lets_others_write(fd);
}

std::string fill(const char *format, const std::string &value) {
  char text[1024];
  snprintf(text, sizeof text, format, value.c_str());
  return text;
}

// As the kernel does, before it gives up with ELOOP.
const int max_links = 40;

struct walk_t {
  // The directories from / to where the walk is, each open, with its path.
  std::vector<std::pair<int, std::string>> dirs;
  std::deque<std::string> names;
  int links = 0;

  ~walk_t() {
    for (const auto &dir : dirs)
      close(dir.first);
  }
};

void push_names(std::deque<std::string> &names, const std::string &path) {
  std::deque<std::string> front;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos)
      slash = path.size();
    if (slash > start)
      front.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  names.insert(names.begin(), front.begin(), front.end());
}

void to_root(walk_t &walk) {
  while (walk.dirs.size() > 1) {
    close(walk.dirs.back().first);
    walk.dirs.pop_back();
  }
}

std::string child_path(const std::string &dir, const std::string &name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// A symbolic link met on the walk: what it holds goes in front of the names
// left.
int follow(walk_t &walk, int fd, const struct stat &st) {
  if (++walk.links > max_links)
    return ELOOP;
  std::vector<char> target(static_cast<size_t>(st.st_size) + 2);
  ssize_t n = readlinkat(fd, "", target.data(), target.size());
  if (n < 0 || static_cast<size_t>(n) >= target.size())
    return n < 0 ? errno : EIO;
  std::string text(target.data(), static_cast<size_t>(n));
  if (text.empty())
    return ENOENT;
  if (text[0] == '/')
    to_root(walk);
  push_names(walk.names, text);
  return 0;
}

// One name looked up in the walk's directory. Returns an errno, or 0 with
// *file set when it was the last name and no directory.
int step(walk_t &walk, struct stat *file, bool *done) {
  std::string name = walk.names.front();
  walk.names.pop_front();
  if (name == ".")
    return 0;
  if (name == "..") {
    if (walk.dirs.size() > 1) {
      close(walk.dirs.back().first);
      walk.dirs.pop_back();
    }
    return 0;
  }
  int fd = openat(walk.dirs.back().first, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    int err = errno;
    if (fd >= 0)
      close(fd);
    return err;
  }
  int err = 0;
  if (S_ISLNK(st.st_mode)) {
    err = follow(walk, fd, st);
    close(fd);
  } else if (S_ISDIR(st.st_mode)) {
    walk.dirs.emplace_back(fd, child_path(walk.dirs.back().second, name));
  } else {
    close(fd);
    err = walk.names.empty() ? 0 : ENOTDIR;
    *file = st;
    *done = true;
  }
  return err;
}

} // namespace

std::string path_distrust(const char *path, struct stat *file) {
  walk_t walk;
  if (path[0] != '/')
    return gettext("where it lies cannot be read");
  int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0)
    return gettext("where it lies cannot be read");
  walk.dirs.emplace_back(root, "/");
  push_names(walk.names, path);
  bool done = false;
  while (!done) {
    if (walk.names.empty())
      return gettext("it is not a regular file");
    struct stat dir;
    if (fstat(walk.dirs.back().first, &dir) != 0 || others_may_write(dir, walk.dirs.back().first))
      // TRANSLATORS: %s is a directory the removal script lies in.
      return fill(tr_format("the directory %s is writable by others than root"),
                  walk.dirs.back().second);
    if (step(walk, file, &done) != 0)
      return gettext("where it lies cannot be read");
  }
  return "";
}

std::string script_distrust(int fd, const char *path) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return gettext("its owner cannot be read");
  if (st.st_uid != 0)
    return gettext("it is not owned by root");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || acl_lets_others_write(fd))
    return gettext("it is writable by its group or by others");
  struct stat found {};
  std::string why = path_distrust(path, &found);
  if (!why.empty())
    return why;
  // The path now leads where only root can change it; it must still lead
  // to the file that was checked.
  if (found.st_dev != st.st_dev || found.st_ino != st.st_ino)
    return gettext("it was replaced while it was checked");
  return "";
}
