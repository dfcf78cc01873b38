// The variables no child may see, and the LANGUAGE entries that could lead
// gettext to a catalog outside its directory.
#include "environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct VariableCase {
  const char *entry;
  bool unsafe;
};

TEST(UnsafeVariable, ByNamePrefixOrFunctionValue) {
  const VariableCase cases[] = {
      {"BASH_ENV=/home/u/.bashrc", true},
      {"ENV=/home/u/.shrc", true},
      {"IFS=/", true},
      {"PYTHONPATH=/home/u", true},
      {"PERL5OPT=-d", true},
      {"TERMINFO_DIRS=/home/u/ti", true},
      {"LD_PRELOAD=/home/u/x.so", true},
      {"LD_LIBRARY_PATH=", true},
      {"BASH_FUNC_rm%%=() {  :; }", true},
      {"rm=() { :; }", true},
      {"ENV", true},
      // Names that only begin or end like an unsafe one.
      {"ENVIRONMENT=x", false},
      {"MY_ENV=x", false},
      {"OLD_LD_PRELOAD=x", false},
      {"BASH=/bin/bash", false},
      {"PATH=/usr/bin:/bin", false},
      {"HOME=/root", false},
      {"DISPLAY=:0", false},
      {"LANG=de_DE.UTF-8", false},
      {"NOTE=() without a brace", false},
  };
  for (const VariableCase &c : cases)
    EXPECT_EQ(unsafe_variable(c.entry), c.unsafe) << c.entry;
}

// Each variable sudo removes by default, set, is gone after the drop; the
// ones a removal needs stay.
TEST(DropUnsafeVariables, EveryListedNameGoesTheRestStays) {
  const char *const dropped[] = {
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
      "LD_PRELOAD",
      "LD_AUDIT",
      "LD_LIBRARY_PATH",
      "BASH_FUNC_rm%%",
      "QTEST_FUNC",
  };
  const char *const kept[] = {"PATH", "HOME", "DISPLAY", "LANG", "QTEST_PLAIN"};
  for (const char *name : dropped)
    setenv(name, "/home/u/planted", 1);
  setenv("QTEST_FUNC", "() { :; }", 1);
  for (const char *name : kept)
    if (getenv(name) == nullptr)
      setenv(name, "kept", 1);
  drop_unsafe_variables();
  for (const char *name : dropped)
    EXPECT_EQ(getenv(name), nullptr) << name << " was kept";
  for (const char *name : kept)
    EXPECT_NE(getenv(name), nullptr) << name << " was dropped";
  unsetenv("QTEST_PLAIN");
}

// A locale setting that names a path could lead gettext to a catalog of the
// caller's; each such setting goes, a plain locale name stays.
TEST(DropPathLocales, SettingsWithASlashGo) {
  const char *const names[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LC_CTYPE"};
  for (const char *path : {"/home/u/planted", "../../../home/u/planted", "de_DE/x"}) {
    for (const char *name : names)
      setenv(name, path, 1);
    setenv("LANGUAGE", "de:/home/u/planted:fr", 1);
    drop_path_locales();
    for (const char *name : names)
      EXPECT_EQ(getenv(name), nullptr) << name << "=" << path << " was kept";
    EXPECT_STREQ(getenv("LANGUAGE"), "de:fr");
  }
  for (const char *name : names)
    setenv(name, "de_DE.UTF-8", 1);
  drop_path_locales();
  for (const char *name : names)
    EXPECT_STREQ(getenv(name), "de_DE.UTF-8") << name;
  for (const char *name : names)
    unsetenv(name);
  unsetenv("LANGUAGE");
}

TEST(SafeLanguage, EntriesWithASlashGo) {
  const std::pair<std::string, std::string> cases[] = {
      {"de:fr", "de:fr"},        {"../../../../home/u/planted:de", "de"},
      {"de:/tmp/x:fr", "de:fr"}, {"/tmp/x", ""},
      {"de::fr:", "de:fr"},      {"", ""},
  };
  for (const auto &[language, kept] : cases)
    EXPECT_EQ(safe_language(language), kept) << language;
}

// Root's X library reads the file XAUTHORITY names and sends its cookie to
// the user's display: only a plain file of the user's own (or root's) that
// no one else may write passes.
bool fit_xauthority(const std::string &path, uid_t owner) {
  int fd = open_xauthority(path.c_str(), owner);
  if (fd >= 0)
    close(fd);
  return fd >= 0;
}

std::string file_text(const char *path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Xauthority, TheUsersOwnPlainFileOnly) {
  char dir_template[] = "/tmp/xauthority-test.XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  auto file = [&](const char *name, mode_t mode, off_t size) {
    std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(ftruncate(fd, size), 0);
    EXPECT_EQ(fchmod(fd, mode), 0);
    close(fd);
    return path;
  };
  const std::string cookie = file("cookie", 0600, 100);
  const std::string readable = file("readable", 0644, 100);
  const std::string group_writable = file("group-writable", 0620, 100);
  const std::string others_writable = file("others-writable", 0602, 100);
  const std::string huge = file("huge", 0600, 2 << 20);
  // A named user's write: its mask shows in the group's bits.
  const std::string acl_writable = file("acl-writable", 0600, 100);
  const bool acl_set =
      system(("setfacl -m u:65534:rw " + acl_writable + " 2>/dev/null").c_str()) == 0;
  const std::string link = dir + "/link";
  ASSERT_EQ(symlink(cookie.c_str(), link.c_str()), 0);
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const uid_t me = getuid();
  struct Case {
    std::string path;
    bool fit;
  };
  const Case cases[] = {
      {cookie, true},
      {readable, true},
      {group_writable, false},
      {others_writable, false},
      {huge, false},
      {link, false},
      {fifo, false},
      {dir, false},
      {dir + "/missing", false},
      {"cookie", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fit_xauthority(c.path, me), c.fit) << c.path;
  EXPECT_LT(open_xauthority(nullptr, me), 0);
  if (acl_set) {
    EXPECT_FALSE(fit_xauthority(acl_writable, me));
  }

  // As root, XAUTHORITY names a copy read once: what the file holds later
  // is not what root's library reads. A user's own is left alone.
  if (me != 0) {
    setenv("XAUTHORITY", cookie.c_str(), 1);
    keep_xauthority_copy();
    EXPECT_STREQ(getenv("XAUTHORITY"), cookie.c_str());
  }
  if (me == 0) {
    ASSERT_EQ(truncate(cookie.c_str(), 0), 0);
    { std::ofstream(cookie) << "the cookies at the start"; }
    setenv("XAUTHORITY", cookie.c_str(), 1);
    keep_xauthority_copy();
    const char *kept = getenv("XAUTHORITY");
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(std::string(kept), cookie);
    { std::ofstream(cookie) << "planted later"; }
    EXPECT_EQ(file_text(kept), "the cookies at the start");
    setenv("XAUTHORITY", fifo.c_str(), 1);
    keep_xauthority_copy();
    EXPECT_EQ(getenv("XAUTHORITY"), nullptr);

    // Another user's file, for a user who is neither its owner nor root; as
    // root for a user who asked through pkexec, that user's file is copied
    // and another's goes.
    ASSERT_EQ(chown(cookie.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(fit_xauthority(cookie, 12345));
    EXPECT_TRUE(fit_xauthority(cookie, 65534));
    setenv("PKEXEC_UID", "65534", 1);
    setenv("XAUTHORITY", cookie.c_str(), 1);
    keep_xauthority_copy();
    ASSERT_NE(getenv("XAUTHORITY"), nullptr);
    EXPECT_EQ(file_text(getenv("XAUTHORITY")), "planted later");
    setenv("PKEXEC_UID", "12345", 1);
    setenv("XAUTHORITY", cookie.c_str(), 1);
    keep_xauthority_copy();
    EXPECT_EQ(getenv("XAUTHORITY"), nullptr);
    unsetenv("PKEXEC_UID");
  }
  for (const std::string &path :
       {cookie, readable, group_writable, others_writable, huge, acl_writable, link, fifo})
    unlink(path.c_str());
  rmdir(dir.c_str());
}

} // namespace
