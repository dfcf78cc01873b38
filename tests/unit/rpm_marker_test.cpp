// The package pump's marker handling: which rpm debug lines count, what they
// show in the detail list, and how they move the progress bar; and the
// package remover around it, with this binary standing in for rpm.

// Before any X11 header, whose None and Bool macros break it.
#include <gtest/gtest.h>

#include "suite-paths.h"
#include "tuv.h"
#include "uninst-desktop.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Progress.H>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Started by remove_rpms as the stand-in rpm: record the argument vector and
// whether LD_LIBRARY_PATH reached us, announce each package and then mark
// its erase the way "rpm -evv" does, and end as told. Runs before main, so gtest never starts here.
bool run_as_stand_in_rpm() {
  // The variable is both the switch and the path of the record. Without it the function returns at
  // once and the binary goes on to main as a test program.
  const char *record = getenv("TUV_STAND_IN_RPM_RECORD");
  if (record == nullptr)
    return false;
  // No argv is at hand before main, so the arguments come from /proc, where each one is followed
  // by a zero byte.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::ostringstream whole;
  whole << cmdline.rdbuf();
  const std::string args = whole.str();
  std::ofstream seen(record, std::ios::binary);
  seen << args << (getenv("LD_LIBRARY_PATH") ? "LD_LIBRARY_PATH set" : "LD_LIBRARY_PATH unset");
  // Closed before any ending below: neither _exit nor SIGKILL would flush the stream's buffer.
  seen.close();
  std::vector<std::string> words;
  std::istringstream parts(args);
  // "rpm\0-evv\0foo-1.0-1\0" splits into rpm, -evv and foo-1.0-1, so packages start at index 2.
  for (std::string arg; std::getline(parts, arg, '\0');)
    words.push_back(arg);
  std::string out = "D: opening  db environment /var/lib/rpm\n";
  // All announcements come before the first erase marker, so every package is named twice and the
  // caller must still count it once.
  for (size_t n = 2; n < words.size(); n++)
    out += "D: ========== --- " + words[n] + " noarch/linux 0x0\n";
  for (size_t n = 2; n < words.size(); n++)
    out += "D: ========== +++ " + words[n] + " noarch-linux 0x0\nD:      erase: " + words[n] + "\n";
  if (write(1, out.data(), out.size()) < 0)
    _exit(99);
  const char *end = getenv("TUV_STAND_IN_RPM_END");
  // SIGKILL cannot be caught, so the parent sees death by signal and not an exit status.
  if (end != nullptr && strcmp(end, "kill") == 0)
    raise(SIGKILL);
  // _exit skips the exit handlers and static destructors of the test program this process never
  // became.
  _exit(end != nullptr ? atoi(end) : 0);
}
[[maybe_unused]] const bool stand_in_rpm = run_as_stand_in_rpm();

// Expected in the list just ahead of a package whose erase marker raises the count from -1 to 0.
const char cleaning[] = "Cleaning up / removing...";

class RpmMarker : public ::testing::Test {
protected:
  // The code under test writes to global widgets, so the window must exist before the first test;
  // the null check keeps it from being built twice.
  static void SetUpTestSuite() {
    if (UninstallWindow == nullptr)
      make_window();
  }

  void SetUp() override {
    // saved_ starts empty in each new fixture object, so the swap also leaves Installed empty for
    // the test.
    saved_.swap(Installed);
    saved_progress_ = Progress;
    RemoveLog->clear();
  }

  void TearDown() override {
    // Swapped back before the fixture dies: records_ owns what Installed points to during a test,
    // and would otherwise leave dangling pointers in the global.
    Installed.swap(saved_);
    Progress = saved_progress_;
    RemoveLog->clear();
  }

  // Only the count of records matters to the bar.
  void install(size_t count) {
    // This frees the records Installed still points to, so Installed is emptied right after,
    // before anything can read it.
    records_.clear();
    Installed.clear();
    for (size_t n = 0; n < count; n++) {
      records_.push_back(std::make_unique<gui_dist_t>());
      Installed.push_back(records_.back().get());
    }
  }

  static std::vector<std::string> entries() {
    std::vector<std::string> out;
    // Browser lines are numbered from 1. The text comes back raw, with format codes such as a
    // leading "@." still in it.
    for (int line = 1; line <= RemoveLog->size(); line++)
      out.push_back(RemoveLog->text(line) ? RemoveLog->text(line) : "");
    return out;
  }

private:
  std::vector<gui_dist_t *> saved_;
  std::vector<std::unique_ptr<gui_dist_t>> records_;
  int saved_progress_ = 0;
};

// When a line's package is listed and counted: at once (an erase starts),
// at the end of a run that marks no erase (a package announced), or never.
enum class Counted { now, at_end, never };

// entry is not looked at for lines that never count.
struct MarkerCase {
  std::string what;
  std::string line;
  Counted counted;
  std::string entry;
};

TEST_F(RpmMarker, WhichLinesCountAndWhatTheyShow) {
  // "D: ========== +++ " is 3 + 10 + 1 + 3 + 1 = 18 characters, so the identifier is read from
  // index 18 up to the next space, wherever the marker stood. With "xx" in front, index 18 falls
  // on the last plus sign, hence "+". The zero-byte row passes its length of 23, as the literal
  // would otherwise end at the zero, and its expected text is split so that "b" is not read as
  // part of the hex escape.
  const MarkerCase cases[] = {
      {"erase marker with more after the identifier",
       "D: ========== +++ foo-1.2-3 noarch-linux 0x0", Counted::now, "foo-1.2-3"},
      {"announcement", "D: ========== --- foo-2:1.2-3 noarch/linux 0x0", Counted::at_end,
       "foo-2:1.2-3"},
      {"no space after column 18", "D: ========== +++ foo-1.2-3", Counted::now, "foo-1.2-3"},
      {"only a space ends the identifier", "D: ========== +++ a\tb c", Counted::now, "a\tb"},
      {"marker not at the start: still column 18 of the line", "xxD: ========== +++ foo-1.2-3 x",
       Counted::now, "+"},
      {"announcement far into the line", "rpm says D: ========== --- bar-1-1 x", Counted::at_end,
       "===="},
      {"both markers: an erase, counted once", "D: ========== +++ D: ========== --- z",
       Counted::now, "D:"},
      {"17 characters", "D: ========== +++", Counted::now, ""},
      {"18 characters", "D: ========== +++ ", Counted::now, ""},
      {"19 characters", "D: ========== +++ x", Counted::now, "x"},
      {"space at column 18", "D: ========== +++  foo", Counted::now, ""},
      // The list shows the identifier as printed, not as format codes or cut short.
      {"identifier that begins with @", "D: ========== +++ @lfoo x", Counted::now, "@.@lfoo"},
      {"zero byte in the identifier", std::string("D: ========== +++ a\0b x", 23), Counted::now,
       "a\xEF\xBF\xBD"
       "b"},
      {"lower-case d", "d: ========== +++ foo-1-1", Counted::never, ""},
      {"two spaces before the signs", "D: ==========  +++ foo-1-1", Counted::never, ""},
      {"nine equals signs", "D: ========= +++ foo-1-1", Counted::never, ""},
      {"two plus signs", "D: ========== ++ foo-1-1", Counted::never, ""},
      {"mixed signs", "D: ========== +-+ foo-1-1", Counted::never, ""},
      {"ordinary debug line", "D: opening  db environment /var/lib/rpm", Counted::never, ""},
      {"empty line", "", Counted::never, ""},
  };
  install(10);
  for (const MarkerCase &c : cases) {
    SCOPED_TRACE(c.what);
    RemoveLog->clear();
    Progress = 4;
    // With 10 records a counted line moves the bar to 5 / 10 = 50. A whole count out of 10 cannot
    // give 12.5, so that value proves the bar was not touched.
    RemovePercent->value(12.5f);
    // Each row needs a run of its own: a package counts once per run, and several rows reuse
    // foo-1.2-3.
    rpm_run_start();
    rpm_marker_line(c.line);
    // Checked twice, so that an announcement counted too early and an erase counted again at the
    // end both fail.
    for (bool ended : {false, true}) {
      SCOPED_TRACE(ended ? "after the run" : "during the run");
      if (ended)
        rpm_run_end(true);
      if (c.counted == Counted::now || (ended && c.counted == Counted::at_end)) {
        EXPECT_EQ(Progress, 5);
        EXPECT_FLOAT_EQ(RemovePercent->value(), 50.0f);
        EXPECT_EQ(entries(), std::vector<std::string>{c.entry});
      } else {
        EXPECT_EQ(Progress, 4);
        EXPECT_FLOAT_EQ(RemovePercent->value(), 12.5f);
        EXPECT_EQ(entries(), std::vector<std::string>{});
      }
    }
  }
}

// One step of a removal as the package remover drives it: a new rpm run
// lowers the count, a marker line ("+++" or "---" and the package) may
// raise it, and the run's end (a success, or with the package "failed" a
// failure) may count what it announced.
struct Step {
  enum { run_starts, marker, run_ends } kind;
  std::string text;
  // The count expected once the step is done, as are the bar and the entries below.
  int progress;
  // Not compared for run_starts steps.
  float bar;
  // Only the entries this step appends, not the whole list.
  std::vector<std::string> added;
};

struct SequenceCase {
  std::string what;
  size_t installed;
  int progress_before;
  std::vector<Step> steps;
};

TEST_F(RpmMarker, ProgressAcrossRuns) {
  // In the first row 5 packages are installed and the count goes 2, 1 at the start, then 2 and 3
  // as erases begin: 2 / 5 = 40 and 3 / 5 = 60. The next run lowers the count to 2, but the bar
  // stays at 60. In the last row, with 2 records, counts of 2 and 3 both expect 50, not 100 or
  // more.
  const SequenceCase cases[] = {
      {"both kinds, as rpm 4.18 prints them: each package once, as its erase starts",
       5,
       2,
       {
           {Step::run_starts, "", 1, 0, {}},
           {Step::marker, "--- p1-1.0-1", 1, 0, {}},
           {Step::marker, "--- p2-1.0-1", 1, 0, {}},
           {Step::marker, "+++ p2-1.0-1", 2, 40, {"p2-1.0-1"}},
           {Step::marker, "+++ p1-1.0-1", 3, 60, {"p1-1.0-1"}},
           {Step::run_ends, "", 3, 60, {}},
           {Step::run_starts, "", 2, 60, {}},
           {Step::marker, "--- s1-1.0-1", 2, 60, {}},
           {Step::marker, "+++ s1-1.0-1", 3, 60, {"s1-1.0-1"}},
           {Step::run_ends, "", 3, 60, {}},
       }},
      {"only announcements: counted when the run has succeeded",
       4,
       1,
       {
           {Step::run_starts, "", 0, 0, {}},
           {Step::marker, "--- p1-1.0-1", 0, 0, {}},
           {Step::marker, "--- p2-1.0-1", 0, 0, {}},
           {Step::run_ends, "", 2, 50, {"p1-1.0-1", "p2-1.0-1"}},
       }},
      {"only announcements, and the run failed: nothing counted",
       4,
       1,
       {
           {Step::run_starts, "", 0, 0, {}},
           {Step::marker, "--- p1-1.0-1", 0, 0, {}},
           {Step::run_ends, "failed", 0, 0, {}},
       }},
      {"only erase markers",
       2,
       0,
       {
           {Step::run_starts, "", -1, 0, {}},
           {Step::marker, "+++ p1-1.0-1", 0, 0, {cleaning, "p1-1.0-1"}},
           {Step::marker, "+++ p2-1.0-1", 1, 50, {"p2-1.0-1"}},
           {Step::run_ends, "", 1, 50, {}},
       }},
      {"a package marked twice in a run counts once, and again in the next run",
       3,
       0,
       {
           {Step::run_starts, "", -1, 0, {}},
           {Step::marker, "+++ p1-1.0-1", 0, 0, {cleaning, "p1-1.0-1"}},
           {Step::marker, "+++ p1-1.0-1", 0, 0, {}},
           {Step::run_ends, "", 0, 0, {}},
           {Step::run_starts, "", -1, 0, {}},
           {Step::marker, "+++ p1-1.0-1", 0, 0, {cleaning, "p1-1.0-1"}},
       }},
      {"more packages than records: the bar stays short of full",
       2,
       2,
       {
           {Step::run_starts, "", 1, 0, {}},
           {Step::marker, "+++ p1-1.0-1", 2, 50, {"p1-1.0-1"}},
           {Step::marker, "+++ p2-1.0-1", 3, 50, {"p2-1.0-1"}},
       }},
  };
  for (const SequenceCase &c : cases) {
    SCOPED_TRACE(c.what);
    install(c.installed);
    RemoveLog->clear();
    RemovePercent->value(0);
    Progress = c.progress_before;
    int step_no = 0;
    for (const Step &step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(step_no++));
      // The list is not cleared between steps, so entries from this index on are the step's own.
      int before = RemoveLog->size();
      if (step.kind == Step::run_starts) {
        // rpm_run_start leaves the count alone; lowering it is the caller's part, done here in its
        // place.
        Progress--;
        rpm_run_start();
      } else if (step.kind == Step::run_ends) {
        rpm_run_end(step.text != "failed");
      } else {
        // The text starts with the three signs and a space, which puts the package at column 18;
        // the space after it ends the identifier.
        rpm_marker_line("D: ========== " + step.text + " noarch/linux 0x0");
      }
      EXPECT_EQ(Progress, step.progress);
      if (step.kind != Step::run_starts) {
        EXPECT_FLOAT_EQ(RemovePercent->value(), step.bar);
      }
      std::vector<std::string> all = entries();
      EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), step.added);
    }
  }
}

enum class RpmEnd { success, failure, killed, missing };

struct RemoveCase {
  std::string what;
  RpmEnd end;
  bool succeeds;
};

// remove_rpms is handed this very binary as its program. The child inherits the record variable,
// plays rpm before main and leaves a record that the test compares. Mounts are made private first
// so the tmpfs does not spread to the system's own namespace.
TEST_F(RpmMarker, RemoveRpmsRunsOneEraseAndReportsItsEnd) {
  // The uninstall log has a fixed place: this process gets a /var/opt of its
  // own, so a real log is never touched and the one written is ours to read.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tuv-rpm", "/var/opt", "tmpfs", 0, "mode=0755") != 0)
    GTEST_SKIP() << "no private /var/opt here: " << strerror(errno);
  // The fresh tmpfs is empty, so the log's directory has to be made.
  fs::create_directories(log_dir);
  std::string self(4096, '\0');
  // readlink adds no terminator; its return value gives the length to cut the buffer to.
  ssize_t len = readlink("/proc/self/exe", self.data(), self.size());
  ASSERT_GT(len, 0);
  self.resize(static_cast<size_t>(len));
  std::string templ = (fs::temp_directory_path() / "tuv-rpm-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so templ holds the real name afterwards.
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const fs::path dir = templ;
  const fs::path record = dir / "record";

  gui_dist_t foo, bar;
  foo.product = "foo";
  foo.version = "1.0";
  foo.release = "1";
  bar.product = "bar";
  bar.epoch = 2;
  bar.version = "2.0";
  bar.release = "3.el9";
  const gui_dist_list packages{&foo, &bar};
  // sizeof also counts the zero the compiler adds. Taking 1 off keeps the zero that ends the last
  // argument, as /proc/self/cmdline has it.
  const char args[] = "rpm\0-evv\0foo-1.0-1\0bar-2:2.0-3.el9\0";
  const std::string expected_args = std::string(args, sizeof args - 1) + "LD_LIBRARY_PATH unset";

  const RemoveCase cases[] = {
      {"rpm succeeds", RpmEnd::success, true},
      {"rpm exits with 3", RpmEnd::failure, false},
      {"rpm is killed", RpmEnd::killed, false},
      {"rpm cannot be started", RpmEnd::missing, false},
  };
  install(4);
  setenv("TUV_STAND_IN_RPM_RECORD", record.c_str(), 1);
  // Set here so that "unset" in the record proves remove_rpms took it out for the child.
  setenv("LD_LIBRARY_PATH", "/nonexistent", 1);
  for (const RemoveCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A record left by the row before would hide a program that did not start.
    fs::remove(record);
    fs::remove(log_path);
    // The removal opens the log once; each unit writes to it.
    delete Log;
    Log = new std::ofstream(log_path);
    RemoveLog->clear();
    // A label of the test's own, so the later check shows that the call changed it.
    RemovePercent->label("before");
    Progress = 2;
    setenv("TUV_STAND_IN_RPM_END",
           c.end == RpmEnd::failure  ? "3"
           : c.end == RpmEnd::killed ? "kill"
                                     : "0",
           1);
    const std::string program = c.end == RpmEnd::missing ? (dir / "no-rpm").string() : self;
    int result = remove_rpms(program.c_str(), packages);
    if (c.succeeds)
      EXPECT_EQ(result, 0);
    else
      EXPECT_NE(result, 0);
    // Expected in every row, even when the program cannot be started.
    EXPECT_STREQ(RemovePercent->label(), "Removing packages…");
    if (c.end == RpmEnd::missing) {
      EXPECT_FALSE(fs::exists(record));
      EXPECT_EQ(Progress, 1) << "lowered before the run, no marker raised it";
      EXPECT_EQ(entries(), std::vector<std::string>{});
    } else {
      std::ifstream in(record, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                expected_args);
      EXPECT_EQ(Progress, 3);
      EXPECT_FLOAT_EQ(RemovePercent->value(), 75.0f);
      EXPECT_EQ(entries(), (std::vector<std::string>{"foo-1.0-1", "bar-2:2.0-3.el9"}));
      // The file is read through a second stream, which sees only what Log has flushed.
      Log->flush();
      std::ifstream log(log_path);
      const std::string logged{std::istreambuf_iterator<char>(log),
                               std::istreambuf_iterator<char>()};
      // This line is no marker, so it shows that ordinary output reaches the log as well.
      EXPECT_NE(logged.find("D:      erase: bar-2:2.0-3.el9\n"), std::string::npos) << logged;
    }
  }

  // Nothing to erase: nothing runs and nothing changes.
  fs::remove(record);
  RemovePercent->label("before");
  Progress = 2;
  EXPECT_EQ(remove_rpms(self.c_str(), gui_dist_list{}), 0);
  EXPECT_STREQ(RemovePercent->label(), "before");
  // The count is lowered only for a run, so with no packages it stays at 2.
  EXPECT_EQ(Progress, 2);
  EXPECT_FALSE(fs::exists(record));

  // While this is set, any further start of this binary would act as rpm instead of running tests.
  unsetenv("TUV_STAND_IN_RPM_RECORD");
  unsetenv("TUV_STAND_IN_RPM_END");
  unsetenv("LD_LIBRARY_PATH");
  delete Log;
  // Log is global; null keeps later code from using the deleted stream.
  Log = nullptr;
  RemovePercent->label(nullptr);
  // With an error code a failed cleanup does not throw and so cannot fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

struct IdentifierCase {
  std::string product;
  int32_t epoch;
  std::string version;
  std::string release;
  std::string expected;
};

TEST(RpmIdentifier, NameEpochVersionRelease) {
  // Only an epoch of 0 is left out; -1 is printed too, giving "foo--1:1.2-3". Spaces stay as they
  // are, and empty parts leave just the two hyphens.
  const IdentifierCase cases[] = {
      {"foo", 0, "1.2", "3", "foo-1.2-3"},
      {"foo", 2, "1.2", "3", "foo-2:1.2-3"},
      {"foo", -1, "1.2", "3", "foo--1:1.2-3"},
      {"lib foo", 10, "1 .2", "3.el9", "lib foo-10:1 .2-3.el9"},
      {"", 0, "", "", "--"},
  };
  for (const IdentifierCase &c : cases) {
    SCOPED_TRACE(c.expected);
    gui_dist_t dist;
    dist.product = c.product;
    dist.epoch = c.epoch;
    dist.version = c.version;
    dist.release = c.release;
    // Vendor and name are filled in to show that neither gets into the identifier.
    dist.vendor = "Quendrasol";
    dist.name = "summary";
    EXPECT_EQ(rpm_identifier(&dist), c.expected);
  }
}

} // namespace
