// What the program keeps of the environment it was started with. It runs as
// root whatever the caller's shell set, so what would let that shell choose
// code for root (a shell's start-up file, an interpreter's library path, the
// loader's preloads) is dropped at start, before any child, and locale
// settings may not lead gettext to a catalog outside the catalog directory.
// XAUTHORITY names a file that root's X library reads and whose cookie it
// sends to the user's display: only the user's own cookie file will do, and
// root reads a copy made once, which the user cannot change under it.
#include "environment.h"
#include "descriptors.h"
#include "requester.h"
#include "tuvstring.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The variables sudo removes by default, for the same reasons.
const char *const unsafe_names[] = {
    "BASH_ENV",
    "ENV",
    "IFS",
    "CDPATH",
    "SHELLOPTS",
    "BASHOPTS",
    "PS4",
    "GLOBIGNORE",
    "PERL5LIB",
    "PERLLIB",
    "PERL5OPT",
    "PERLIO_DEBUG",
    "PYTHONPATH",
    "PYTHONHOME",
    "PYTHONINSPECT",
    "PYTHONUSERBASE",
    "RUBYLIB",
    "RUBYOPT",
    "JAVA_TOOL_OPTIONS",
    "NLSPATH",
    "PATH_LOCALE",
    "TERMINFO",
    "TERMINFO_DIRS",
    "TERMCAP",
    "TMPPREFIX",
    "ZDOTDIR",
};
// The loader's variables, and functions that bash exports and imports.
const char *const unsafe_prefixes[] = {"LD_", "BASH_FUNC_"};

const char *const locale_names[] = {
    "LC_ALL",     "LC_MESSAGES",  "LANG",           "LC_CTYPE",          "LC_COLLATE",
    "LC_NUMERIC", "LC_TIME",      "LC_MONETARY",    "LC_PAPER",          "LC_NAME",
    "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION",
};

std::vector<std::string> names_where(bool (*pick)(const char *)) {
  std::vector<std::string> names;
  for (char **e = environ; *e != nullptr; e++)
    if (pick(*e))
      names.emplace_back(*e, strcspn(*e, "="));
  return names;
}

} // namespace

bool unsafe_variable(const char *entry) {
  size_t name_length = strcspn(entry, "=");
  std::string name(entry, name_length);
  for (const char *unsafe : unsafe_names)
    if (name == unsafe)
      return true;
  for (const char *prefix : unsafe_prefixes)
    if (name.compare(0, strlen(prefix), prefix) == 0)
      return true;
  // Bash's older form of an exported function: NAME='() { ...'.
  return entry[name_length] == '=' && strncmp(entry + name_length + 1, "() {", 4) == 0;
}

void drop_unsafe_variables() {
  for (const std::string &name : names_where(unsafe_variable))
    unsetenv(name.c_str());
}

std::string safe_language(const std::string &language) {
  std::string kept;
  for (const std::string &entry : split(language, ':'))
    if (!entry.empty() && entry.find('/') == std::string::npos)
      kept += (kept.empty() ? "" : ":") + entry;
  return kept;
}

void drop_path_locales() {
  for (const char *name : locale_names) {
    const char *value = getenv(name);
    if (value != nullptr && strchr(value, '/') != nullptr)
      unsetenv(name);
  }
  if (const char *language = getenv("LANGUAGE"))
    setenv("LANGUAGE", safe_language(language).c_str(), 1);
}

int open_xauthority(const char *path, uid_t owner) {
  if (path == nullptr || path[0] != '/')
    return -1;
  // Not through a link, and never waiting on a pipe's writer.
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  // A file of cookies holds a few hundred bytes; a large one is not one.
  const off_t largest = 1 << 20;
  // The group's bits show an ACL's mask, so no write there is none by a
  // user or group the ACL names either.
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_uid == owner || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
      st.st_size <= largest)
    return fd;
  if (fd >= 0)
    close(fd);
  return -1;
}

bool copy_xauthority(int from) {
  std::string cookies;
  char buf[4096];
  ssize_t n = 0;
  while (cookies.size() <= (1U << 20) && (n = read(from, buf, sizeof buf)) > 0)
    cookies.append(buf, static_cast<size_t>(n));
  int copy = memfd_create("xauthority", MFD_CLOEXEC);
  if (n < 0 || cookies.size() > (1U << 20) || copy < 0 ||
      write(copy, cookies.data(), cookies.size()) != static_cast<ssize_t>(cookies.size())) {
    if (copy >= 0)
      close(copy);
    return false;
  }
  // Held for the program's life: the library reads it when it connects.
  return setenv("XAUTHORITY", descriptor_path(copy).c_str(), 1) == 0;
}

void keep_xauthority_copy() {
  const char *path = getenv("XAUTHORITY");
  // Run as a user, the file is that user's own business, and the launcher
  // that user may start from here reads it again.
  if (path == nullptr || getuid() != 0)
    return;
  uid_t owner = 0;
  if (!requester_uid(owner, nullptr))
    owner = 0;
  int fd = open_xauthority(path, owner);
  bool copied = fd >= 0 && copy_xauthority(fd);
  if (fd >= 0)
    close(fd);
  if (!copied)
    unsetenv("XAUTHORITY");
}
