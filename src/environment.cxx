// What the program keeps of the environment it was started with. It runs as
// root whatever the caller's shell set, so what would let that shell choose
// code for root (a shell's start-up file, an interpreter's library path, the
// loader's preloads) is dropped at start, before any child, and locale
// settings may not lead gettext to a catalog outside the catalog directory.
// XAUTHORITY names a file that root's X library reads and whose cookie it
// sends to the user's display: only the user's own cookie file will do.
#include "environment.h"
#include "requester.h"
#include "tuvstring.h"

#include <cstdlib>
#include <cstring>
#include <string>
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

bool safe_xauthority(const char *path, uid_t owner) {
  struct stat st;
  // A file of cookies holds a few hundred bytes; a large one is not one.
  const off_t largest = 1 << 20;
  return path != nullptr && path[0] == '/' && lstat(path, &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_uid == owner || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
         st.st_size <= largest;
}

void drop_unsafe_xauthority() {
  // Run as a user, the file is that user's to name.
  uid_t owner = getuid();
  if (owner == 0 && !requester_uid(owner, nullptr))
    owner = 0;
  if (getenv("XAUTHORITY") != nullptr && !safe_xauthority(getenv("XAUTHORITY"), owner))
    unsetenv("XAUTHORITY");
}
