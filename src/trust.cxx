// Whether a removal script may be run as root. Whoever can write a script,
// or replace it in its directory, chooses what root runs; as cron and sudo
// do for their files, only what root alone could have changed is run.
#include "trust.h"
#include "tuv.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <libintl.h>
#include <string>
#include <sys/stat.h>

namespace {

// Writable by another user than root: not root's, or open to others, or to
// a group other than root's.
bool others_may_write(const struct stat &st) {
  return st.st_uid != 0 || (st.st_mode & S_IWOTH) != 0 ||
         ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0);
}

std::string fill(const char *format, const std::string &value) {
  char text[1024];
  snprintf(text, sizeof text, format, value.c_str());
  return text;
}

// The first directory from DIR up to / that another user than root could
// change, or "".
std::string open_directory(std::string dir) {
  for (;;) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || others_may_write(st))
      return dir;
    if (dir == "/")
      return "";
    size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
}

} // namespace

std::string script_distrust(int fd, const char *path) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return gettext("its owner cannot be read");
  if (st.st_uid != 0)
    return gettext("it is not owned by root");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return gettext("it is writable by its group or by others");
  // Where a symbolic link leads: the directories the file really lies in.
  char real[PATH_MAX];
  if (realpath(path, real) == nullptr)
    return gettext("where it lies cannot be read");
  std::string dir(real);
  dir.resize(dir.rfind('/'));
  std::string open_dir = open_directory(dir.empty() ? "/" : dir);
  if (!open_dir.empty())
    // TRANSLATORS: %s is a directory the removal script lies in.
    return fill(tr_format("the directory %s is writable by others than root"), open_dir);
  return "";
}
