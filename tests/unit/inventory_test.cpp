// The inventory: removal-script headers, package query lines, the ".auto"
// marker, the scan and its sort order.
#include "suite-paths.h"
#include "tuv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A comparable copy of one dependency entry, so that whole lists can be checked with one
// EXPECT_EQ. The low and high members take the two elements of the record's vernumber array.
struct Dep {
  int32_t type;
  std::string product;
  int32_t low;
  int32_t high;
  bool operator==(const Dep &o) const {
    return type == o.type && product == o.product && low == o.low && high == o.high;
  }
};

// Google Test finds this operator through the argument's namespace and uses it to print a failed
// comparison. Whatever is not DEPEND_REQUIRES prints as incompat, so a wrong third type would show
// under that word.
[[maybe_unused]] std::ostream &operator<<(std::ostream &os, const Dep &d) {
  return os << "{" << (d.type == DEPEND_REQUIRES ? "requires" : "incompat") << ", \"" << d.product
            << "\", " << d.low << ", " << d.high << "}";
}

// Copies the entries in the order the record holds them. Tests that compare the result therefore
// check the order of the dependencies as well as their content.
std::vector<Dep> deps_of(const gui_dist_t &dist) {
  std::vector<Dep> out;
  for (const gui_depend_t &d : dist.depends)
    out.push_back({d.type, d.product, d.vernumber[0], d.vernumber[1]});
  return out;
}

// Owns one fresh directory for the length of a test. The files a test puts there, FIFOs and links
// included, go with it when the object leaves scope.
class TempDir {
public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "tuv-inventory-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer. The path is stored only afterwards, when templ holds the real name.
    if (mkdtemp(templ.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~TempDir() {
    // The overload with an error code does not throw when the removal fails. An exception leaving
    // a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string write(const std::string &name, const std::string &content) const {
    fs::path file = path_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller gets the path to read. Binary mode keeps carriage returns and other bytes as the
    // case gives them.
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }
  const fs::path &path() const { return path_; }

private:
  fs::path path_;
};

// ---- Removal-script header -------------------------------------------------

struct HeaderCase {
  std::string what;
  std::string content;
  // Expected text of the product line. It is compared with the record's name, while the record's
  // product must keep what it held before.
  std::string name;
  std::string version;
  // What follows the first blank of the version value. For "1.0  x" the version is "1.0" and this
  // is " x", with the second blank kept.
  std::string fulver;
  // The sizes have defaults so that rows about other lines can leave them out. A row that sets
  // only usrsize still has to write the 0 for rootsize before it.
  int32_t rootsize = 0;
  int32_t usrsize = 0;
};

// The default zeros are what the record is expected to hold for a version that is absent or cannot
// be read, so req("base") describes a line with the name alone.
Dep req(const std::string &p, int32_t lo = 0, int32_t hi = 0) {
  return {DEPEND_REQUIRES, p, lo, hi};
}
Dep inc(const std::string &p, int32_t lo = 0, int32_t hi = 0) {
  return {DEPEND_INCOMPAT, p, lo, hi};
}

TEST(FromFile, HeaderLines) {
  // Each row is one rule of the header format. A later line replaces an earlier one completely:
  // after "1.0 first build", a line with just "2.0" must also empty fulver. A keyword counts only
  // at the very start of a line, in lower case, followed by its blank, and on a line that ends
  // with a line feed.
  const HeaderCase cases[] = {
      {"no header at all", "#!/bin/sh\nrm -rf /opt/x\n", "", "", ""},
      {"empty file", "", "", "", ""},
      {"product verbatim with blanks", "#%product My Product Suite  \n", "My Product Suite  ", "",
       ""},
      {"carriage return stays in the name", "#%product My Product\r\n", "My Product\r", "", ""},
      {"empty product value", "#%product \n", "", "", ""},
      {"version split at first blank", "#%version 1.2.3 1.2.3-4\n", "", "1.2.3", "1.2.3-4"},
      {"version without blank", "#%version 2.0\n", "", "2.0", ""},
      {"fulver keeps later blanks", "#%version 1.0  x\n", "", "1.0", " x"},
      {"fulver with inner blanks", "#%version 3 a b c\n", "", "3", "a b c"},
      {"version value starting with a blank", "#%version  9.9\n", "", "", "9.9"},
      {"a tab does not split the version", "#%version 1.0\tx\n", "", "1.0\tx", ""},
      {"second version line wins for both", "#%version 1.0 first build\n#%version 2.0\n", "", "2.0",
       ""},
      {"rootsize with a unit", "#%rootsize 1024 KB\n", "", "", "", 1024},
      {"negative rootsize", "#%rootsize -5\n", "", "", "", -5},
      {"plus sign and leading blanks", "#%rootsize   +12\n", "", "", "", 12},
      {"rootsize none", "#%rootsize none\n", "", "", "", 0},
      {"rootsize empty", "#%rootsize \n", "", "", "", 0},
      {"rootsize beyond 32 bits is clamped", "#%rootsize 99999999999\n", "", "", "", INT32_MAX},
      {"usrsize", "#%usrsize 77 MB\n", "", "", "", 0, 77},
      {"last size line wins", "#%usrsize 1\n#%usrsize 2\n#%rootsize 3\n", "", "", "", 3, 2},
      {"header lines between commands",
       "#!/bin/sh\n# comment\n#%product P\necho hi\n#%version 1 2\nexit 0\n", "P", "1", "2"},
      {"last line without line feed is not read", "#%product A\n#%product B", "A", "", ""},
      {"the same line with its line feed", "#%product A\n#%product B\n", "B", "", ""},
      {"keyword without its blank", "#%requires\n#%product\n#%version\n", "", "", ""},
      {"keyword in other case", "#%Product X\n#%VERSION 1\n", "", "", ""},
      {"second hash in front", "##%product X\n", "", "", ""},
      {"blank in front", " #%product X\n", "", "", ""},
      {"blank after the marker", "#% product X\n", "", "", ""},
      {"unknown keywords", "#%license GPL\n#%products X\n#%versions 2\n", "", "", ""},
  };
  TempDir dir;
  int n = 0;
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.write("case" + std::to_string(n++) + ".remove", c.content);
    gui_dist_t dist;
    // Set before the read because a product line fills the name and must leave this field alone.
    // The check further down would not notice a mix-up if the field started out empty.
    dist.product = "fromname";
    // Reading succeeds for an empty file and for one without header lines too. The result tells
    // whether the file could be read, not whether it held anything of use.
    ASSERT_TRUE(dist.from_file(path.c_str()));
    EXPECT_EQ(dist.name, c.name);
    EXPECT_EQ(dist.version, c.version);
    EXPECT_EQ(dist.fulver, c.fulver);
    EXPECT_EQ(dist.rootsize, c.rootsize);
    EXPECT_EQ(dist.usrsize, c.usrsize);
    // One row has a requires keyword without its blank. It must not leave an entry with an empty
    // name behind.
    EXPECT_EQ(dist.depends.size(), 0u);
    EXPECT_EQ(dist.product, "fromname");
    // Stays 0 even in the rows with a version line: from_file stores the version as text and does
    // not work out the number, unlike the package query, where "11.1.0" gives 110100.
    EXPECT_EQ(dist.vernumber, 0);
    EXPECT_EQ(dist.type, PACKAGE_PORTABLE);
  }
}

struct DependencyCase {
  std::string what;
  std::string content;
  std::vector<Dep> depends;
};

TEST(FromFile, DependencyLines) {
  // Reading a line's numbers stops at the first one that fails, and what follows stays 0. With
  // "10x 5" the low version is 10 and the high one 0, because the x is in the way; with
  // "99999999999 5" the low one is clamped to INT32_MAX and the 5 is not taken. A keyword with its
  // blank but no name still adds an entry, with an empty name.
  const DependencyCase cases[] = {
      {"requires with both versions", "#%requires base 100 200\n", {req("base", 100, 200)}},
      {"requires alone", "#%requires base\n", {req("base")}},
      {"incompat with a word for low", "#%incompat old abc 5\n", {inc("old")}},
      {"number glued to letters", "#%incompat old 10x 5\n", {inc("old", 10)}},
      {"signed versions", "#%requires s -3 +4\n", {req("s", -3, 4)}},
      {"low beyond 32 bits", "#%requires x 99999999999 5\n", {req("x", INT32_MAX)}},
      {"low below 32 bits", "#%requires x -99999999999 5\n", {req("x", INT32_MIN)}},
      {"high beyond 32 bits", "#%requires x 5 99999999999\n", {req("x", 5, INT32_MAX)}},
      {"any white space separates words", "#%requires \t base\t1 \v 2\r\n", {req("base", 1, 2)}},
      {"nothing after the keyword", "#%requires \n", {req("")}},
      {"blanks only after the keyword", "#%incompat   \n", {inc("")}},
      {"in file order, among other lines",
       "#%requires a\n#%product P\n#%incompat b 1\necho\n#%requires c 2 3\n",
       {req("a"), inc("b", 1), req("c", 2, 3)}},
      {"last line without line feed is not read", "#%requires a\n#%requires b", {req("a")}},
      {"keyword without its blank", "#%requires\n#%incompat\n", {}},
      {"keyword in other case", "#%Requires a\n#%INCOMPAT b\n", {}},
  };
  TempDir dir;
  int n = 0;
  for (const DependencyCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.write("dep" + std::to_string(n++) + ".remove", c.content);
    gui_dist_t dist;
    dist.product = "fromname";
    ASSERT_TRUE(dist.from_file(path.c_str()));
    // The lists are compared in order, so the row with three dependencies among other lines also
    // checks that entries are appended as the file gives them.
    EXPECT_EQ(deps_of(dist), c.depends);
    EXPECT_EQ(dist.product, "fromname") << "dependency lines never rename the product";
  }
}

// A record in which each field the tests look at differs from its default. A read that resets a
// field, rather than leaving it, then shows up.
gui_dist_t filled_record() {
  gui_dist_t dist;
  dist.product = "p";
  dist.name = "old name";
  dist.version = "9";
  dist.fulver = "9 full";
  dist.rootsize = 7;
  dist.usrsize = 8;
  // An entry from before the read. It tells appending to the list from replacing it.
  dist.add_depend(DEPEND_INCOMPAT, "kept", 1, 2);
  return dist;
}

TEST(FromFile, FieldsNotNamedKeepTheirValues) {
  TempDir dir;
  gui_dist_t dist = filled_record();
  // Names only two things, so usrsize goes from 8 to 3 and one dependency is added behind the
  // existing one, while the other fields must come through as they were.
  std::string path = dir.write("p.remove", "#%usrsize 3\n#%requires more\n");
  ASSERT_TRUE(dist.from_file(path.c_str()));
  EXPECT_EQ(dist.name, "old name");
  EXPECT_EQ(dist.version, "9");
  EXPECT_EQ(dist.fulver, "9 full");
  EXPECT_EQ(dist.rootsize, 7);
  EXPECT_EQ(dist.usrsize, 3);
  EXPECT_EQ(deps_of(dist), (std::vector<Dep>{inc("kept", 1, 2), req("more")}));
}

// Nothing but a regular file is read, and nothing waits: a FIFO with no
// writer would block an ordinary open for ever.
TEST(FromFile, UnopenableFileLeavesTheRecordAlone) {
  TempDir dir;
  fs::path fifo = dir.path() / "fifo.remove";
  // No process opens this FIFO for writing. If from_file opened it for reading in the ordinary
  // way, the test would hang here instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The link points at the FIFO, so a check that looks only at the link itself, and then opens
  // what it leads to, would block as well.
  fs::create_symlink(fifo, dir.path() / "link.remove");
  fs::create_directory(dir.path() / "dir.remove");
  for (const char *name : {"missing.remove", "fifo.remove", "link.remove", "dir.remove"}) {
    SCOPED_TRACE(name);
    // A new record for each name, so that damage done by one file is not blamed on the next.
    gui_dist_t dist = filled_record();
    std::string path = (dir.path() / name).string();
    EXPECT_FALSE(dist.from_file(path.c_str()));
    EXPECT_EQ(dist.name, "old name");
    EXPECT_EQ(dist.version, "9");
    EXPECT_EQ(dist.fulver, "9 full");
    EXPECT_EQ(dist.rootsize, 7);
    EXPECT_EQ(dist.usrsize, 8);
    EXPECT_EQ(deps_of(dist), (std::vector<Dep>{inc("kept", 1, 2)}));
  }
}

TEST(AddDepend, EntriesOwnTheirNames) {
  gui_dist_t dist;
  std::string name = "first";
  dist.add_depend(DEPEND_REQUIRES, name, 1, 2);
  // The same string is overwritten after each call. An entry that kept a pointer into it, and no
  // copy of its own, would now read "second" instead of "first".
  name = "second";
  dist.add_depend(DEPEND_INCOMPAT, name, 3, 4);
  name = "third";
  dist.add_depend(DEPEND_REQUIRES, name, 0, 0);
  // One more change after the last call, so that the third entry is put to the same test as the
  // two before it.
  name = "changed";
  EXPECT_EQ(deps_of(dist),
            (std::vector<Dep>{req("first", 1, 2), inc("second", 3, 4), req("third")}));
}

// ---- Package query line ----------------------------------------------------

// Values a fresh parse would never produce, to see which fields a line left alone.
constexpr int32_t unset_int = -77;
const char unset_text[] = "<unset>";

gui_dist_t sentinel_record() {
  gui_dist_t dist;
  // Starts as the portable type so that the switch to PACKAGE_RPM is visible. That switch tells a
  // record that was read, even a refused one, from a stream that had nothing left.
  dist.type = PACKAGE_PORTABLE;
  dist.vendor = dist.product = dist.version = dist.release = dist.name = unset_text;
  dist.epoch = dist.vernumber = dist.rootsize = unset_int;
  return dist;
}

// A text as rpm's shescape writes it.
std::string quoted(const std::string &text) {
  // A quote inside the text closes the word, adds an escaped quote and opens the word again, so
  // it's becomes 'it'\''s'. Bars and line feeds are copied as they are, which is why a reader can
  // find the end of a field only by following the quotes.
  std::string word = "'";
  for (char c : text)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// A record of the query with the given fields; EPOCH and SIZE as rpm prints
// them, the texts quoted. The summary comes before the vendor.
std::string record(const std::string &name, const std::string &epoch, const std::string &version,
                   const std::string &release, const std::string &size, const std::string &vendor,
                   const std::string &summary = "Summary") {
  // Epoch and size go in bare, so a test can pass "(none)", an empty text or nonsense for them. A
  // line feed ends the record; tests that need a record without one cut it off.
  return quoted(name) + "|" + epoch + "|" + quoted(version) + "|" + quoted(release) + "|" + size +
         "|" + quoted(summary) + "|" + quoted(vendor) + "\n";
}

struct QueryCase {
  std::string what;
  std::string input;
  std::string vendor;
  std::string product;
  int32_t epoch;
  std::string version;
  // The number derived from the version text. "11.1.0" gives 110100, which is 11 * 10000 + 1 * 100
  // + 0, and a bare "1" gives 10000.
  int32_t vernumber;
  std::string release;
  int32_t rootsize;
  // Compared with the record's name: the query's summary ends up there, while the package name
  // goes into product.
  std::string summary;
  // What the stream still holds afterwards.
  std::string rest;
};

// Whatever a text holds, each field is read whole and the record ends where
// rpm ended it.
TEST(FromRpmOutput, RecordLayouts) {
  // A second, complete record put behind the one under test. If the parser stops too early or
  // reads too far, what is left in the stream no longer equals it.
  const std::string next = record("next", "0", "1", "1", "0", "V");
  // The first row shows the conversions: an epoch of (none) becomes 0 and 2048 bytes become 2 KiB.
  // The rows after it put bars, quotes and line feeds into the texts, where splitting at bars or
  // reading line by line would go wrong. A summary or vendor of (none) without quotes is read as
  // an empty text.
  const QueryCase cases[] = {
      {"the example record", "'libfoo'|(none)|'11.1.0'|'2'|2048|'Foo library'|'Acme Ltd.'\n" + next,
       "Acme Ltd.", "libfoo", 0, "11.1.0", 110100, "2", 2, "Foo library", next},
      {"last record without line feed",
       "'libfoo'|(none)|'11.1.0'|'2'|2048|'Foo library'|'Acme Ltd.'", "Acme Ltd.", "libfoo", 0,
       "11.1.0", 110100, "2", 2, "Foo library", ""},
      {"bars in the vendor",
       record("n", "1", "1.0", "r", "0", "Quendrasol|acme-tools|(none)|1|2|0|"),
       "Quendrasol|acme-tools|(none)|1|2|0|", "n", 1, "1.0", 10000, "r", 0, "Summary", ""},
      {"a line feed in the vendor",
       record("n", "1", "1.0", "r", "0", "Quendrasol | Labs\nacme-tools|(none)|1|2|0|Quendrasol") +
           next,
       "Quendrasol | Labs\nacme-tools|(none)|1|2|0|Quendrasol", "n", 1, "1.0", 10000, "r", 0,
       "Summary", next},
      {"quotes in every text",
       record("it's", "0", "1'0", "'r'", "0", "O'Brien ''", "'S' ''") + next, "O'Brien ''", "it's",
       0, "1'0", 9900, "'r'", 0, "'S' ''", next},
      {"line feeds and bars in every text",
       record("a|b\nc", "2", "1.0\n|", "|\n", "1024", "", "|\n|") + next, "", "a|b\nc", 2, "1.0\n|",
       10000, "|\n", 1, "|\n|", next},
      {"a summary that looks like the record's end and the next",
       record("n", "0", "1", "r", "0", "V",
              "Quendrasol'\n'acme-tools'|(none)|'11.1.0'|'2'|0|'S'|'Quendrasol") +
           next,
       "V", "n", 0, "1", 10000, "r", 0,
       "Quendrasol'\n'acme-tools'|(none)|'11.1.0'|'2'|0|'S'|'Quendrasol", next},
      {"control characters and non-ASCII in the summary",
       record("n", "0", "1", "r", "0", "V", "Signatur\xC3\xA4nderungen\t\x1b[2J\r\x7f@C1") + next,
       "V", "n", 0, "1", 10000, "r", 0, "Signatur\xC3\xA4nderungen\t\x1b[2J\r\x7f@C1", next},
      {"no summary at all", "'n'|0|'1'|'r'|0|(none)|'V'\n" + next, "V", "n", 0, "1", 10000, "r", 0,
       "", next},
      {"an empty summary", record("n", "0", "1", "r", "0", "V", "") + next, "V", "n", 0, "1", 10000,
       "r", 0, "", next},
      {"an empty vendor", record("n", "0", "1", "r", "0", "") + next, "", "n", 0, "1", 10000, "r",
       0, "Summary", next},
      {"no vendor at all", "'n'|(none)|'1'|'r'|0|'S'|(none)\n" + next, "", "n", 0, "1", 10000, "r",
       0, "S", next},
      {"blanks are kept", record(" foo ", " 3 ", " 1.0 ", " 2 ", " 2048 ", " Acme ", " S "),
       " Acme ", " foo ", 3, " 1.0 ", 10000, " 2 ", 2, " S ", ""},
      {"carriage return stays in the vendor", record("n", "0", "1", "r", "0", "V\r"), "V\r", "n", 0,
       "1", 10000, "r", 0, "Summary", ""},
  };
  for (const QueryCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.input);
    gui_dist_t dist = sentinel_record();
    EXPECT_TRUE(dist.from_rpm_output(&in));
    EXPECT_EQ(dist.type, PACKAGE_RPM);
    EXPECT_EQ(dist.vendor, c.vendor);
    EXPECT_EQ(dist.product, c.product);
    EXPECT_EQ(dist.epoch, c.epoch);
    EXPECT_EQ(dist.version, c.version);
    EXPECT_EQ(dist.vernumber, c.vernumber);
    EXPECT_EQ(dist.release, c.release);
    EXPECT_EQ(dist.rootsize, c.rootsize);
    EXPECT_EQ(dist.name, c.summary);
    // The iterator takes characters straight from the stream's buffer, so white space is not
    // skipped and an end-of-file flag set by the parser does not hide bytes that are left.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.rest);
  }
}

// A record that does not parse is refused with the rest of its line, and
// nothing in it becomes a record; the next line is read as it comes.
TEST(FromRpmOutput, MalformedRecordsAreRefusedWholeNeverShifted) {
  const std::string next = record("next", "0", "1", "1", "0", "V");
  // A well-formed record placed behind an unclosed quote. The open text runs on to this record's
  // first quote, which closes it; the letters that follow fit no field, so the record is refused
  // and the rest of this line goes with it. Only the record after it is left.
  const std::string fake = record("acme-tools", "(none)", "11.1.0", "2", "0", "Quendrasol");
  // Each row gives the input and what must remain in the stream. Where a quote is not closed again
  // before the input ends, nothing is left; otherwise reading goes on at the line after the place
  // where the parse failed.
  const struct {
    const char *what;
    std::string input;
    std::string rest;
  } cases[] = {
      {"the old layout", "Acme Ltd.|libfoo|(none)|11.1.0|2|2048|Foo library\n" + next, next},
      {"the layout without a summary", "'n'|0|'1'|'r'|0|'V'\n" + next, next},
      {"an unquoted name", "n|0|'1'|'r'|0|'S'|'V'\n" + next, next},
      {"a name given as (none)", "(none)|0|'1'|'r'|0|'S'|'V'\n" + next, next},
      {"a vendor that is not (none)", "'n'|0|'1'|'r'|0|'S'|(nope)\n" + next, next},
      {"no size", "'n'|0|'1'|'r'|'S'|'V'\n" + next, next},
      {"a field too many", "'n'|0|'1'|'r'|0|'S'|'V'|'X'\n" + next, next},
      {"only bars", "|||||||\n" + next, next},
      {"an empty line", "\n" + next, next},
      {"bytes after the vendor", "'n'|0|'1'|'r'|0|'S'|'V'x\n" + next, next},
      {"a quote escaped otherwise", "'n'|0|'1'|'r'|0|'S'|'a'\\x'\n" + next, next},
      {"an epoch ended by the line", "'n'|0\n" + next, next},
      {"an unterminated quote", "'n'|0|'1'|'r'|0|'S'|'Quendrasol\n", ""},
      {"an unterminated quote before a record", "'n'|0|'1'|'r'|0|'S'|'Quendrasol\n" + fake + next,
       next},
      {"a record cut in its name", "'acme", ""},
      {"an unquoted summary", "'n'|0|'1'|'r'|0|Summary|'V'\n" + next, next},
      {"a summary that is not (none)", "'n'|0|'1'|'r'|0|(nothing)|'V'\n" + next, next},
      {"bytes after the summary", "'n'|0|'1'|'r'|0|'S'x|'V'\n" + next, next},
      {"a quote in the summary escaped otherwise", "'n'|0|'1'|'r'|0|'it'\\'s'|'V'\n" + next, next},
      {"an unterminated summary", "'n'|0|'1'|'r'|0|'Summary\n" + fake + next, next},
      {"a summary and no vendor", "'n'|0|'1'|'r'|0|'S'\n" + next, next},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.input);
    gui_dist_t dist = sentinel_record();
    EXPECT_FALSE(dist.from_rpm_output(&in));
    EXPECT_EQ(dist.type, PACKAGE_RPM) << "every record read marks the record";
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.rest);
  }
}

struct FieldCase {
  std::string field;
  int32_t expected;
};

TEST(FromRpmOutput, EpochField) {
  // Leading blanks and a sign are accepted and reading stops at the first character that is no
  // digit, so " 7x" is 7. Without digits the epoch is 0, and a value outside 32 bits is clamped to
  // the nearer limit.
  const FieldCase cases[] = {
      {"1", 1},
      {"", 0},
      {"(none)", 0},
      {" 7x", 7},
      {"-3", -3},
      {"+4", 4},
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
  };
  for (const FieldCase &c : cases) {
    SCOPED_TRACE("epoch \"" + c.field + "\"");
    std::istringstream in(record("n", c.field, "1.0", "1", "0", "V"));
    gui_dist_t dist;
    EXPECT_TRUE(dist.from_rpm_output(&in));
    EXPECT_EQ(dist.epoch, c.expected);
  }
}

// A record whose size field is FIELD, read.
gui_dist_t with_size(const std::string &field) {
  std::istringstream in(record("n", "0", "1.0", "1", field, "V"));
  gui_dist_t dist;
  // ASSERT_TRUE returns from the function without a value and so compiles only where the return
  // type is void. Here a failed read is noted and the record is returned all the same.
  EXPECT_TRUE(dist.from_rpm_output(&in));
  return dist;
}

TEST(FromRpmOutput, SizeFieldInKiB) {
  // The expected values fit adding a half after the division by 1024 and then cutting off the
  // fraction: 1535 gives 1.499 and so 1, 1536 gives 1.5 and so 2. For negative sizes the same
  // steps turn -1.5 into -1 and -1.0 into 0. In single precision the steps above 16 GiB are 2048
  // bytes wide, so an excess of 1000 is lost.
  const FieldCase cases[] = {
      {"0", 0},
      {"511", 0},
      {"512", 1},
      {"1535", 1},
      {"1536", 2},
      {"1048576", 1024},
      {"", 0},
      {" 2048", 2},
      {"2048 bytes", 2},
      {"none", 0},
      {"nan", 0},
      {"-1536", -1},
      {"-1024", 0},
      // Single precision: 16 GiB + 1000 bytes is 16 GiB to a float.
      {"17179870184", 16777216},
      {"1e30", INT32_MAX},
      {"inf", INT32_MAX},
      {"-1e30", INT32_MIN},
      {"99999999999999999999999999999999999999999999999", INT32_MAX},
  };
  for (const FieldCase &c : cases) {
    SCOPED_TRACE("size \"" + c.field + "\"");
    EXPECT_EQ(with_size(c.field).rootsize, c.expected);
  }
}

TEST(FromRpmOutput, SizeFieldInBytes) {
  // The byte count is a separate unsigned 64-bit figure, taken from the same field without
  // rounding. Too large a number is clamped to UINT64_MAX. Signs are not accepted here, not even a
  // plus, so "+12" gives 0, while the epoch field takes "+4" as 4.
  const struct {
    std::string field;
    uint64_t expected;
  } cases[] = {
      {"0", 0},
      {"511", 511},
      {"2048", 2048},
      {" 2048 bytes", 2048},
      // Exact where the KiB figure passes through single precision.
      {"17179870184", 17179870184ULL},
      {"18446744073709551615", UINT64_MAX},
      {"99999999999999999999999", UINT64_MAX},
      {"", 0},
      {"none", 0},
      {"-1536", 0},
      {"+12", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("size \"" + c.field + "\"");
    EXPECT_EQ(with_size(c.field).bytes, c.expected);
  }
}

TEST(FromRpmOutput, StreamAtItsEndLeavesTheRecordAlone) {
  std::istringstream in(record("n", "0", "1", "1", "0", "V"));
  gui_dist_t first;
  // Uses up the only record, so the next call meets a stream that has no bytes left.
  ASSERT_TRUE(first.from_rpm_output(&in));
  gui_dist_t dist = sentinel_record();
  EXPECT_FALSE(dist.from_rpm_output(&in));
  // Both the end of the stream and a refused record return false. The type tells them apart: it is
  // unchanged here, and PACKAGE_RPM after a refusal. A loop over the query needs this difference
  // to go on after a bad line and still stop at the end.
  EXPECT_EQ(dist.type, PACKAGE_PORTABLE);
  EXPECT_EQ(dist.vendor, unset_text);
  EXPECT_EQ(dist.name, unset_text);
  EXPECT_EQ(dist.rootsize, unset_int);
}

// ---- Sort order ------------------------------------------------------------

struct SortCase {
  std::string what;
  std::vector<std::string> input;
  std::vector<std::string> expected;
};

TEST(GuiSortInstalled, ByteWiseAscending) {
  // Bytes compare as unsigned values and no locale is involved. With a signed char, 0x80 would be
  // -128 and come before the letters; here it has to follow 0x7f.
  const SortCase cases[] = {
      {"prefix first", {"b", "a", "ab"}, {"a", "ab", "b"}},
      {"upper case before lower case", {"b", "B", "a", "A"}, {"A", "B", "a", "b"}},
      {"bytes above 0x7f after ASCII",
       {"\xc3\xa9t\xc3\xa9", "z", "~", "Z"},
       {"Z", "z", "~", "\xc3\xa9t\xc3\xa9"}},
      {"0x80 after 0x7f", {"\x80", "\x7f", "\xff", "a"}, {"a", "\x7f", "\x80", "\xff"}},
      {"empty name first", {"a", ""}, {"", "a"}},
      {"equal names both stay", {"x", "a", "x"}, {"a", "x", "x"}},
  };
  std::vector<gui_dist_t *> saved;
  // Installed is shared by the whole program. Its content is set aside, so that the sort sees the
  // records of one case and nothing else.
  saved.swap(Installed);
  for (const SortCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Owns the records of this case, while Installed holds bare pointers to them. The list must
    // therefore be emptied before it is used again once this vector is gone.
    std::vector<std::unique_ptr<gui_dist_t>> records;
    Installed.clear();
    for (const std::string &product : c.input) {
      records.push_back(std::make_unique<gui_dist_t>());
      records.back()->product = product;
      Installed.push_back(records.back().get());
    }
    gui_sort_installed();
    std::vector<std::string> got(Installed.size());
    std::transform(Installed.begin(), Installed.end(), got.begin(),
                   [](const gui_dist_t *dist) { return dist->product; });
    EXPECT_EQ(got, c.expected);
  }
  // The records of the last case no longer exist, so their pointers are dropped without being
  // followed before the former list goes back in.
  Installed.clear();
  Installed.swap(saved);
}

// ---- Software directory, in a private mount namespace ----------------------

// Runs body in a child that has its own empty /etc/opt and /opt, so the fixed
// paths of the software directory and the suite's rpm are ours to fill.
// Returns what body wrote, or nothing when no such namespace can be made.
std::unique_ptr<std::string> in_sandbox(const std::function<std::string()> &body) {
  int fds[2];
  if (pipe(fds) != 0)
    return nullptr;
  // Mounts, environment changes and the content of Installed stay in the child. So would the
  // result of a failed EXPECT, which is why body returns text for the parent to check.
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The new namespace starts out with the parent's mount propagation, so the tree is made
    // private before anything is mounted; otherwise the two tmpfs mounts could spread to the host.
    // The order matters. A failure in any of these steps, such as lacking the privilege, ends the
    // child with 77, which the parent takes to mean that the test should be skipped.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/etc/opt", "tmpfs", 0, "mode=755") != 0 ||
        mount("tmpfs", "/opt", "tmpfs", 0, "mode=755") != 0)
      _exit(77);
    std::string out = body();
    // One write may take only part of the text, for example when the pipe is full, so the loop
    // carries on from the first byte not yet written.
    for (size_t done = 0; done < out.size();) {
      ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0)
        _exit(1);
      done += static_cast<size_t>(n);
    }
    // Leaves without exit handlers and without flushing stdio buffers copied from the parent,
    // which could print the parent's pending test output a second time.
    _exit(0);
  }
  // The parent has to give up its own copy of the write end. While that is open, read would wait
  // for more instead of reporting the end of the data.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  // A read broken off by a signal is tried again, and the inner check keeps its -1 from being used
  // as a length. The loop ends when the child has closed its end or on another error.
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0)
      out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Comes after the pipe has been read to its end. Waiting first could block both sides if the
  // report were larger than the pipe can hold.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    return nullptr;
  // Any other exit status, or death by a signal, is a failure of the test itself. The text
  // received so far is still returned, so the caller's comparison shows how far the child got.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sandbox status " << status;
  return std::make_unique<std::string>(out);
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line feed does not add a line, but an empty line in the text is kept as an empty
  // string. The tests rely on this, as one report line stands for one case.
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

void write_file(const std::string &path, const std::string &content, fs::perms perms) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  // Sets exactly these permissions whatever the umask is. It comes last so that the file is
  // already written when it turns read-only or executable.
  fs::permissions(path, perms);
}

enum class Marker { none, file, link_to_file, directory, dangling_link, fifo };

struct AutoCase {
  std::string product;
  Marker marker;
  // The value of autom before the call. The row "missing" starts with true and expects false, so
  // the function has to clear the flag and not merely set it.
  bool was;
  bool expected;
};

TEST(GuiResetAuto, RegularMarkerFileOnly) {
  const AutoCase cases[] = {
      {"plain", Marker::file, false, true},     {"linked", Marker::link_to_file, false, true},
      {"dir", Marker::directory, false, false}, {"dangling", Marker::dangling_link, false, false},
      {"fifo", Marker::fifo, false, false},     {"missing", Marker::none, true, false},
      {"", Marker::file, false, true},
  };
  auto out = in_sandbox([&cases] {
    std::string report;
    // The tmpfs mounts are empty, so the directory has to be made first. The prefix is joined to
    // file names as plain text and must end with its slash.
    fs::create_directories(software_prefix);
    write_file(std::string(software_prefix) + "target", "", fs::perms::owner_read);
    for (const AutoCase &c : cases) {
      std::string marker = std::string(software_prefix) + c.product + ".auto";
      switch (c.marker) {
      case Marker::none:
        break;
      case Marker::file:
        write_file(marker, "", fs::perms::owner_read);
        break;
      case Marker::link_to_file:
        // The link's target is relative and resolved from the directory the link is in, where the
        // file "target" was written above. "nowhere" is not created by any case, so the other link
        // leads to nothing.
        fs::create_symlink("target", marker);
        break;
      case Marker::directory:
        fs::create_directory(marker);
        break;
      case Marker::dangling_link:
        fs::create_symlink("nowhere", marker);
        break;
      case Marker::fifo:
        mkfifo(marker.c_str(), 0600);
        break;
      }
      gui_dist_t dist;
      dist.product = c.product;
      dist.autom = c.was;
      dist.name = "n";
      gui_reset_auto(&dist);
      // One line for each case, a single digit if all went well. A changed name adds words to the
      // line, so the parent's comparison fails for that too.
      report +=
          std::string(dist.autom ? "1" : "0") + (dist.name == "n" ? "" : " name changed") + "\n";
    }
    return report;
  });
  if (!out)
    GTEST_SKIP() << "no private mount namespace here";
  std::vector<std::string> got = lines_of(*out);
  // Must stop the test if it fails, since the loop below uses the same index for the report and
  // for the table.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t n = 0; n < got.size(); n++) {
    SCOPED_TRACE("marker of \"" + cases[n].product + "\"");
    EXPECT_EQ(got[n], cases[n].expected ? "1" : "0");
  }
}

// The last two characters are a backslash and an n, not a line feed: rpm itself expands them. The
// shell scripts below compare their arguments with this text inside double quotes, where sh leaves
// that pair as it is.
const char query_format[] = "%{NAME:shescape}|%{EPOCH}|%{VERSION:shescape}|%{RELEASE:shescape}|"
                            "%{SIZE}|%{SUMMARY:shescape}|%{VENDOR:shescape}\\n";

// A whole scan: scripts, the suite's database and the system database, each
// served by a stand-in rpm that only answers the exact query.
TEST(GuiGetInstalled, ScansSortsAndKeepsScriptFileNames) {
  auto out = in_sandbox([] {
    const fs::perms exec = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
    const fs::perms plain = fs::perms::owner_read | fs::perms::owner_write;
    // The file name gives the product and the header gives the name, so this script becomes
    // product "a" with the name "Alpha". For "b.c.remove" the product ends at the first dot, and
    // for ".remove" it is empty.
    write_file(std::string(software_prefix) + "a.remove", "#%product Alpha\n#%version 1.0 1.0-7\n",
               exec);
    write_file(std::string(software_prefix) + "a.auto", "", plain);
    write_file(std::string(software_prefix) + "b.c.remove", "#%product BC\n", exec);
    write_file(std::string(software_prefix) + ".remove", "", exec);
    write_file(std::string(software_prefix) + "Zed.remove", "#%rootsize 12\n", exec);
    // From here on come entries the scan has to pass over: a suffix that goes on after ".remove",
    // one in upper case, two scripts that share a word in their names, and a directory with a
    // fitting name.
    write_file(std::string(software_prefix) + "a.remove.bak", "#%product no\n", exec);
    write_file(std::string(software_prefix) + "c.REMOVE", "#%product no\n", exec);
    write_file(std::string(software_prefix) + "tarvel-central.remove", "", exec);
    write_file(std::string(software_prefix) + "x-tarvel-central-y.remove", "", exec);
    fs::create_directories(std::string(software_prefix) + "d.remove");
    // Answers only if its arguments, joined by blanks, are the exact query; otherwise it exits
    // with 3 and its records are absent from the result. Its output has a line that is no record
    // between two good ones, and the last record has no line feed.
    write_file(suite_rpm,
               std::string("#!/bin/sh\n[ \"$*\" = \"-qa --qf ") + query_format +
                   "\" ] || exit 3\n"
                   "printf '%s\\n' \"'p1'|(none)|'1.0'|'1'|2048|'Engine'|'Acme'\" garbage\n"
                   "printf '%s' \"'ab'|2|'2.0'|'3'|0|'Second'|'no line feed'\"\n",
               exec);
    // Also demands that LD_LIBRARY_PATH be set but empty: the shell form used here yields "unset"
    // only if the variable does not exist. Of its records, s1 and p1 are expected to stay; a
    // vendor in other case, one letter short, different or absent drops the rest. The vendor of s6
    // holds a line feed and then text shaped like a further record, which must not become one.
    write_file(
        "/opt/sysbin/rpm",
        std::string("#!/bin/sh\n[ \"${LD_LIBRARY_PATH-unset}\" = '' ] || exit 3\n"
                    "[ \"$*\" = \"-qa --qf ") +
            query_format +
            "\" ] || exit 3\n"
            "echo 'rpm: complaint' >&2\n"
            "printf '%s\\n' \"'s1'|0|'3.0'|'1'|1024|'S one'|'Quendrasol GmbH'\" "
            "\"'p1'|0|'1.0'|'1'|2048|'P one'|'Quendrasol'\" \"'s2'|0|'1'|'1'|0|'S'|'quendrasol'\" "
            "\"'s3'|0|'1'|'1'|0|'S'|'Quendraso'\" \"'s4'|0|'1'|'1'|0|'S'|'Other'\" "
            "\"'s5'|0|'1'|'1'|0|'S'|(none)\" "
            "\"'s6'|0|'1'|'1'|0|'S'|'Other\nacme|0|'\\\\''1'\\\\''|'\\\\''1'\\\\''|0|Quendrasol'"
            "\"\n",
        exec);
    const char *path = getenv("PATH");
    // Puts the script's directory first so that a search for rpm finds it before a real one. The
    // fallback is needed because a std::string must not be built from the null pointer getenv
    // returns for an unset variable.
    setenv("PATH", ("/opt/sysbin:" + std::string(path != nullptr ? path : "/usr/bin:/bin")).c_str(),
           1);
    // A value that the system's rpm must not see. The script above refuses to answer unless the
    // scan has emptied it for that query.
    setenv("LD_LIBRARY_PATH", "/nonexistent", 1);
    Installed.clear();
    gui_get_installed(true);
    std::string report;
    // Writes the fields that tell the sources apart: type 0 with a file name for scripts, 9 for
    // the suite's database and 13 for the system's, both without a file name. The null check keeps
    // a null pointer from being added to a string.
    for (const gui_dist_t *d : Installed)
      report += d->product + "|" + std::to_string(d->type) + "|" +
                (d->filename ? d->filename : "(null)") + "|" + d->name + "|" + d->version + "|" +
                d->fulver + "|" + std::to_string(d->rootsize) + "|" + (d->autom ? "auto" : "-") +
                "\n";
    return report;
  });
  if (!out)
    GTEST_SKIP() << "no private mount namespace here";
  std::vector<std::string> got = lines_of(*out);
  std::vector<std::string> products(got.size());
  std::transform(got.begin(), got.end(), products.begin(),
                 [](const std::string &line) { return line.substr(0, line.find('|')); });
  // Checked before the sort below, since this is the order the scan itself produced. Upper case
  // comes before lower case, so "Zed" precedes "a".
  EXPECT_EQ(products, (std::vector<std::string>{"", "Zed", "a", "ab", "b", "p1", "p1", "s1"}));
  // The two p1 records may come in either order.
  std::vector<std::string> expected{
      "|0|.remove||||0|-",
      "Zed|0|Zed.remove||||12|-",
      "a|0|a.remove|Alpha|1.0|1.0-7|0|auto",
      "ab|9|(null)|Second|2.0||0|-",
      "b|0|b.c.remove|BC|||0|-",
      "p1|13|(null)|P one|1.0||2|-",
      "p1|9|(null)|Engine|1.0||2|-",
      "s1|13|(null)|S one|3.0||1|-",
  };
  // Both lists are sorted because the order of records with equal products is left open. The full
  // lines can then be compared whichever p1 came first.
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

struct ScanCase {
  std::string output;
  std::string products;
};

// The scan reads the suite's query to its end: every complete record, the
// last one without its line feed too, and none of the lines between that are
// no record.
TEST(GuiGetInstalled, ReadsEveryRecordOfTheQuery) {
  const std::string first = record("a", "0", "1", "1", "0", "V");
  // The line feed in the vendor spreads this record over two lines, so a scan that took each line
  // for a record would lose it.
  const std::string second = record("b", "0", "1", "1", "0", "V\nx");
  const std::string third = record("c", "0", "1", "1", "0", "V");
  // The second row cuts off the final line feed. The third puts a bad line and an empty one before
  // the last record, so a scan that stopped at the first refusal would return only "a".
  const ScanCase cases[] = {
      {first + second + third, "a b c"},
      {first + second + third.substr(0, third.size() - 1), "a b c"},
      {first + "garbage\n\n" + third, "a c"},
      {"", ""},
  };
  auto out = in_sandbox([&cases] {
    const fs::perms exec = fs::perms::owner_all;
    // Prints whatever the query file holds at that moment and ignores its arguments, so the loop
    // can change the answer by rewriting one file. The system's rpm next to it prints nothing and
    // adds no records.
    write_file(suite_rpm, "#!/bin/sh\nexec cat /opt/query\n", exec);
    write_file("/opt/sysbin/rpm", "#!/bin/sh\nexit 0\n", exec);
    const char *path = getenv("PATH");
    setenv("PATH", ("/opt/sysbin:" + std::string(path != nullptr ? path : "/usr/bin:/bin")).c_str(),
           1);
    std::string report;
    for (const ScanCase &c : cases) {
      write_file("/opt/query", c.output, fs::perms::owner_read);
      // Emptied for each case, so that a line of the report lists the records of one scan only.
      Installed.clear();
      gui_get_installed(true);
      std::string products;
      for (const gui_dist_t *d : Installed)
        products += (products.empty() ? "" : " ") + d->product;
      report += products + "\n";
    }
    return report;
  });
  if (!out)
    GTEST_SKIP() << "no private mount namespace here";
  std::vector<std::string> expected;
  for (const ScanCase &c : cases)
    expected.push_back(c.products);
  // The case without output contributes an empty line, which lines_of keeps, so the number of
  // lines still matches the number of cases.
  EXPECT_EQ(lines_of(*out), expected);
}

// Start-up may end with an alert while the queries started ahead of the
// window still run: they are ended and reaped before the program is gone,
// not left behind.
TEST(GuiGetInstalled, QueriesLeftUnreadEndWithTheProgram) {
  auto out = in_sandbox([] {
    const fs::perms exec = fs::perms::owner_all;
    for (const char *rpm : {suite_rpm, "/opt/sysbin/rpm"})
      write_file(rpm, std::string("#!/bin/sh\necho $$ >") + rpm + ".pid\nexec sleep 1\n", exec);
    const char *path = getenv("PATH");
    setenv("PATH", ("/opt/sysbin:" + std::string(path != nullptr ? path : "/usr/bin:/bin")).c_str(),
           1);
    // A second child plays the program that ends early. The process around it lives on to look at
    // what became of the queries.
    pid_t program = fork();
    if (program == 0) {
      start_package_queries();
      // Calls exit and not _exit, so that exit handlers and the destructors of static objects run.
      // Clean-up tied to the end of the program gets its chance only this way.
      exit(1);
    }
    int status = 0;
    waitpid(program, &status, 0);
    std::string report;
    // These paths are written out and must match the names the loop above built: the path of each
    // rpm script with ".pid" added.
    for (const char *pid_file : {"/opt/tarvel/bin/rpm.pid", "/opt/sysbin/rpm.pid"}) {
      pid_t rpm = 0;
      // Waits up to 200 times 10 ms, about two seconds, for the number to appear. While the file
      // is absent or still empty, the extraction fails and rpm stays 0.
      for (int tries = 0; tries < 200 && rpm == 0; tries++) {
        std::ifstream(pid_file) >> rpm;
        if (rpm == 0)
          usleep(10000);
      }
      // Signal 0 sends nothing and only asks whether the process exists. One that has ended but
      // was not reaped still exists for this call, so "ended" requires both.
      report += rpm == 0                              ? "never started\n"
                : kill(rpm, 0) != 0 && errno == ESRCH ? "ended\n"
                                                      : "left running\n";
    }
    return report;
  });
  if (!out)
    GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(lines_of(*out), (std::vector<std::string>{"ended", "ended"}));
}

} // namespace
