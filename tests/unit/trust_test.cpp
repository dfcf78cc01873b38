// Which removal scripts root may run: the walk along a script's path, each
// symbolic link followed, refuses a path that another user could point
// elsewhere. Run as root: the tree's owners and modes are set for real.
#include <gtest/gtest.h>

#include "trust.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <string>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// path_distrust's answer is compared with this as a whole string, so the wording has to match it
// character for character; named() puts the directory's full path in place of %s.
const char open_dir[] = "the directory %s is writable by others than root";

std::string named(const std::string &dir) {
  char text[1024];
  snprintf(text, sizeof text, open_dir, dir.c_str());
  return text;
}

// Each test gets its own small tree with safe/script in it. The helpers are public because the
// table's lambdas and links_in_a_row reach them through a plain Trust reference, which protected
// members would not allow.
class Trust : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip here leaves base_ empty, and TearDown relies on that to remove nothing.
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root, to own the tree's files as another user";
    // Not under /tmp, whose mode lets everyone write: every ancestor of the
    // tree is root's alone.
    std::string templ = "/run/tuv-trust-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
    // buffer.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    base_ = templ;
    // mkdtemp makes the directory 0700; 0755 lets others read and pass through while writing stays
    // with root.
    chmod(base_.c_str(), 0755);
    const struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    nobody_ = nobody->pw_uid;
    dir("safe");
    std::ofstream(base_ / "safe/script") << "#!/bin/sh\n";
  }

  // PathWalkTable also calls this between its cases. The error_code overload keeps a failed
  // removal from throwing, and remove_all deletes symbolic links themselves, not what they lead
  // to.
  void TearDown() override {
    std::error_code ignored;
    if (!base_.empty())
      fs::remove_all(base_, ignored);
  }

public:
  std::string path(const std::string &relative) const { return (base_ / relative).string(); }

  // Missing parents are created too, but mode and owner are set on the last directory named alone.
  // An existing directory is accepted, so a second call can change a parent made by an earlier
  // one.
  void dir(const std::string &relative, mode_t mode = 0755, uid_t uid = 0, gid_t gid = 0) const {
    fs::create_directories(base_ / relative);
    // Creation is subject to the umask, so the mode is set again explicitly; 0777 would otherwise
    // usually end up as 0755.
    chmod(path(relative).c_str(), mode);
    ASSERT_EQ(chown(path(relative).c_str(), uid, gid), 0);
  }

  // Sets the access ACL written as setfacl and getfacl write it
  // ("u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x").
  void acl(const std::string &relative, const char *text) const {
    acl_t acl = acl_from_text(text);
    ASSERT_NE(acl, nullptr) << text;
    // EXPECT instead of ASSERT, so that a failure still reaches acl_free below.
    EXPECT_EQ(acl_set_file(path(relative).c_str(), ACL_TYPE_ACCESS, acl), 0) << text;
    acl_free(acl);
  }

  // The target is stored as written and not resolved here: a relative one counts from the
  // directory the link lies in.
  void link(const std::string &relative, const std::string &target) const {
    fs::create_symlink(target, base_ / relative);
  }

  fs::path base_;
  uid_t nobody_ = 0;
};

// A row sets either open or why and leaves the other null; open is a path relative to the tree,
// which the loop turns into the full refusal text.
struct WalkCase {
  const char *what;
  std::function<void(const Trust &)> make;
  const char *path;
  // The directory named in the refusal, or another reason, or "" for none.
  const char *open;
  const char *why;
};

// l0 leads to the script, and each further link to the one before it.
void links_in_a_row(const Trust &t, int count) {
  // A count of 40 makes l0 to l39, so following l39 takes exactly 40 links before the script is
  // reached.
  t.link("l0", "safe/script");
  for (int i = 1; i < count; i++)
    t.link("l" + std::to_string(i), "l" + std::to_string(i - 1));
}

TEST_F(Trust, PathWalkTable) {
  const uid_t nobody = nobody_;
  const WalkCase cases[] = {
      {"root's directories", [](const Trust &) {}, "safe/script", nullptr, ""},
      {"a directory of another user", [nobody](const Trust &t) { t.dir("user", 0755, nobody); },
       "user/../safe/script", "user", nullptr},
      {"a directory open to everyone, sticky or not",
       [](const Trust &t) { t.dir("sticky", 01777); }, "sticky/../safe/script", "sticky", nullptr},
      {"a grandparent directory of another user",
       [nobody](const Trust &t) {
         // Only "user" goes to nobody while "user/sub" stays root's, so the refusal has to come
         // from the grandparent and name it.
         t.dir("user/sub");
         t.dir("user", 0755, nobody);
         std::ofstream(t.path("user/sub/script")) << "#!/bin/sh\n";
       },
       "user/sub/script", "user", nullptr},
      {"root's directory open to everyone", [](const Trust &t) { t.dir("open", 0777); },
       "open/../safe/script", "open", nullptr},
      {"a directory open to root's group", [](const Trust &t) { t.dir("rootgrp", 0775); },
       "rootgrp/../safe/script", nullptr, ""},
      {"a directory open to another group",
       [](const Trust &t) { t.dir("othergrp", 0775, 0, 65534); }, "othergrp/../safe/script",
       "othergrp", nullptr},
      {"a directory another user may write by its ACL, under root's group",
       [](const Trust &t) {
         // The mask takes the group's place in the mode, so stat shows 0775 with group 0, just
         // like "rootgrp", which is accepted. Only the ACL entry for user 65534 tells the two
         // apart.
         t.dir("acluser");
         t.acl("acluser", "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x");
       },
       "acluser/../safe/script", "acluser", nullptr},
      {"a directory another group may write by its ACL",
       [](const Trust &t) {
         // The owning group has r-x only; the write comes from the entry for group 65534, which
         // the rwx mask lets through.
         t.dir("aclgroup");
         t.acl("aclgroup", "u::rwx,g::r-x,g:65534:rwx,m::rwx,o::r-x");
       },
       "aclgroup/../safe/script", "aclgroup", nullptr},
      {"a grandparent another user may write by its ACL",
       [](const Trust &t) {
         t.dir("aclup/sub");
         t.acl("aclup", "u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x");
         std::ofstream(t.path("aclup/sub/script")) << "#!/bin/sh\n";
       },
       "aclup/sub/script", "aclup", nullptr},
      {"a user's write in the ACL that its mask takes away",
       [](const Trust &t) {
         // An entry counts only as far as the mask allows: rwx under r-x leaves r-x, so user 65534
         // cannot write and the path is accepted.
         t.dir("aclmasked");
         t.acl("aclmasked", "u::rwx,u:65534:rwx,g::r-x,m::r-x,o::r-x");
       },
       "aclmasked/../safe/script", nullptr, ""},
      {"an ACL that names users and groups to read only, or root to write",
       [](const Trust &t) {
         // The mask takes nothing away here, yet the entries with write are those of user 0 and
         // group 0, and 65534 may only read.
         t.dir("aclread");
         t.acl("aclread", "u::rwx,u:65534:r-x,u:0:rwx,g::r-x,g:0:rwx,g:65534:r-x,m::rwx,o::r-x");
       },
       "aclread/../safe/script", nullptr, ""},
      {"a link through a user's directory to root's script",
       [nobody](const Trust &t) {
         // The walk goes entry, user/hop, safe/script. The file at the end is root's, but nobody
         // owns the directory holding "hop" and could replace that link.
         t.dir("user", 0755, nobody);
         t.link("user/hop", t.path("safe/script"));
         t.link("entry", t.path("user/hop"));
       },
       "entry", "user", nullptr},
      {"a link into a user's directory",
       [nobody](const Trust &t) {
         t.dir("user", 0755, nobody);
         std::ofstream(t.path("user/script")) << "#!/bin/sh\n";
         t.link("entry", t.path("user/script"));
       },
       "entry", "user", nullptr},
      {"relative links among root's directories",
       [](const Trust &t) {
         // From a, "b/up/./script" meets the link up in a/b, whose "../../safe" climbs to the
         // tree's root and down into safe.
         t.dir("a/b");
         t.link("a/b/up", "../../safe");
         t.link("a/entry", "b/up/./script");
       },
       "a/entry", nullptr, ""},
      {"a user's directory below the script's, on the way up by a link",
       [nobody](const Trust &t) {
         // Cancelling "user/.." as text would give safe/script and hide the directory; the walk
         // has to look at safe/user before it goes back up.
         t.dir("safe/user", 0755, nobody);
         t.link("entry", "safe/user/../script");
       },
       "entry", "safe/user", nullptr},
      {"40 links in a row", [](const Trust &t) { links_in_a_row(t, 40); }, "l39", nullptr, ""},
      {"41 links in a row", [](const Trust &t) { links_in_a_row(t, 41); }, "l40", nullptr,
       "where it lies cannot be read"},
      {"a loop",
       [](const Trust &t) {
         t.link("x", "y");
         t.link("y", "x");
       },
       "x", nullptr, "where it lies cannot be read"},
      {"nothing there", [](const Trust &) {}, "safe/missing", nullptr,
       "where it lies cannot be read"},
      {"a file taken for a directory", [](const Trust &) {}, "safe/script/x", nullptr,
       "where it lies cannot be read"},
      {"a directory", [](const Trust &) {}, "safe", nullptr, "it is not a regular file"},
  };
  for (const WalkCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already built one tree. Each case starts from a fresh one, since names
    // such as "entry" and "user" recur and creating a link that exists throws.
    TearDown();
    SetUp();
    // An ASSERT that fails inside SetUp returns from SetUp alone, so the test has to stop itself.
    ASSERT_FALSE(HasFatalFailure());
    c.make(*this);
    struct stat st {};
    std::string want = c.open != nullptr ? named(path(c.open)) : c.why;
    EXPECT_EQ(path_distrust(path(c.path).c_str(), &st), want);
    struct stat script {};
    stat(path("safe/script").c_str(), &script);
    // Only an accepted path has a file to compare: whatever links it took, st must describe
    // safe/script.
    if (want.empty()) {
      EXPECT_EQ(st.st_ino, script.st_ino) << "the walk ended on another file";
    }
  }
}

struct ScriptCase {
  const char *what;
  mode_t mode;
  uid_t uid;
  gid_t gid;
  const char *why;
};

// The script itself: root's, and writable by nobody else, whatever group.
TEST_F(Trust, ScriptOwnerAndMode) {
  const ScriptCase cases[] = {
      {"root's, 0755", 0755, 0, 0, ""},
      {"root's, 0700", 0700, 0, 0, ""},
      {"writable by another group", 0775, 0, 65534, "it is writable by its group or by others"},
      {"writable by root's group", 0775, 0, 0, "it is writable by its group or by others"},
      {"writable by everyone", 0757, 0, 0, "it is writable by its group or by others"},
      {"another user's", 0755, nobody_, 0, "it is not owned by root"},
  };
  for (const ScriptCase &c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one script file, so owner, group and mode are set afresh each round.
    ASSERT_EQ(chown(path("safe/script").c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(path("safe/script").c_str(), c.mode), 0);
    int fd = open(path("safe/script").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(script_distrust(fd, path("safe/script").c_str()), c.why);
    close(fd);
  }
}

// The script's own ACL: a user it names may not write it, whatever the mask
// shows in the group's place.
TEST_F(Trust, ScriptAcl) {
  const struct {
    const char *acl;
    const char *why;
  } cases[] = {
      {"u::rwx,u:65534:rwx,g::r-x,m::rwx,o::r-x", "it is writable by its group or by others"},
      {"u::rwx,u:65534:rwx,g::r-x,m::r-x,o::r-x", ""},
      {"u::rwx,u:65534:r-x,g::r-x,m::r-x,o::r-x", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.acl);
    // This replaces the whole access ACL, so no entry from the row before remains.
    acl("safe/script", c.acl);
    int fd = open(path("safe/script").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(script_distrust(fd, path("safe/script").c_str()), c.why);
    close(fd);
  }
}

// The path must still lead to the file that was opened and checked.
TEST_F(Trust, ScriptReplacedWhileChecked) {
  int fd = open(path("safe/script").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(script_distrust(fd, path("safe/script").c_str()), "");
  std::ofstream(path("safe/new")) << "#!/bin/sh\n";
  // The name now leads to a new file while fd still holds the old one. Both have the same
  // contents, so the refusal rests on the file's identity.
  ASSERT_EQ(rename(path("safe/new").c_str(), path("safe/script").c_str()), 0);
  EXPECT_EQ(script_distrust(fd, path("safe/script").c_str()),
            "it was replaced while it was checked");
  close(fd);
}

} // namespace
