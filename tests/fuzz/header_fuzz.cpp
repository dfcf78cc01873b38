// The removal-script header reader (gui_dist_t::from_file) on whole files of
// arbitrary bytes. Besides the sanitizers, each record is held against what
// the header lines of the file say, wherever that is unambiguous.
#include "fuzz-check.h"
#include "tuv.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using fuzz::expect;

// An in-memory file, so that a run costs no disk traffic.
struct memory_file {
  int fd;
  std::string path;
};

// The descriptor is opened on the first call and stays open for the life of the process, so every
// input reuses one file. The path leads to the contents only while that descriptor is open.
const memory_file &script() {
  static const memory_file file = [] {
    int fd = memfd_create("tuv-header-fuzz", 0);
    expect(fd >= 0, "memfd_create");
    return memory_file{fd, "/proc/self/fd/" + std::to_string(fd)};
  }();
  return file;
}

void write_script(const uint8_t *data, size_t size) {
  const int fd = script().fd;
  // Emptying the file first keeps the tail of a longer earlier input out of this one; an empty
  // input then leaves an empty file.
  expect(ftruncate(fd, 0) == 0, "ftruncate");
  size_t done = 0;
  while (done < size) {
    // A short write is carried on from where it stopped. The offset is passed in, so the
    // descriptor's own position plays no part.
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    expect(n > 0, "pwrite");
    done += static_cast<size_t>(n);
  }
}

bool starts_with(const std::string &s, const char *prefix) {
  // compare() clamps the range to the string's length, so a string shorter than the prefix
  // compares unequal and needs no check of its own.
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Words as operator>> splits them.
std::vector<std::string> words_of(const std::string &s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && fuzz::is_space(s[i]))
      i++;
    size_t start = i;
    while (i < s.size() && !fuzz::is_space(s[i]))
      i++;
    // Trailing blanks bring i to the end with nothing after start; this test keeps them from
    // adding an empty word.
    if (i > start)
      words.push_back(s.substr(start, i - start));
  }
  return words;
}

struct expected_dep {
  int32_t type;
  std::string product;
  // False when a version word is there but is not a plain number; low and high are then not
  // compared.
  bool versions_known;
  int32_t low;
  int32_t high;
};

expected_dep dependency(int32_t type, const std::string &value) {
  std::vector<std::string> words = words_of(value);
  // Missing words keep their defaults: "foo 12" expects product foo, low 12 and high 0, while "foo
  // 1x" leaves only the type and product to check.
  expected_dep dep{type, words.empty() ? std::string() : words[0], true, 0, 0};
  // Past a word that is not a plain number, operator>>'s rules decide.
  dep.versions_known = (words.size() < 2 || fuzz::small_int(words[1], dep.low)) &&
                       (words.size() < 3 || fuzz::small_int(words[2], dep.high));
  return dep;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  write_script(data, size);
  gui_dist_t dist;
  // Set before the read, so that the checks below can tell whether from_file changed them.
  dist.type = PACKAGE_PORTABLE;
  dist.product = "fuzzed";
  expect(dist.from_file(script().path.c_str()), "from_file reads an existing file");

  // Only lines that end in a line feed count.
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::string name, version_value, rootsize_value, usrsize_value;
  bool version_seen = false, rootsize_seen = false, usrsize_seen = false;
  std::vector<expected_dep> deps;
  // Bytes after the last line feed are dropped: "#%version 1\n#%version 2" with no final line feed
  // expects version 1.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = text.substr(start, end - start);
    // Each prefix includes its blank, and the substr offset is the prefix's length. A repeated
    // line replaces the earlier value, but dependency lines add up.
    if (starts_with(line, "#%product ")) {
      name = line.substr(10);
    } else if (starts_with(line, "#%version ")) {
      version_value = line.substr(10);
      version_seen = true;
    } else if (starts_with(line, "#%rootsize ")) {
      rootsize_value = line.substr(11);
      rootsize_seen = true;
    } else if (starts_with(line, "#%usrsize ")) {
      usrsize_value = line.substr(10);
      usrsize_seen = true;
    } else if (starts_with(line, "#%incompat ")) {
      deps.push_back(dependency(DEPEND_INCOMPAT, line.substr(11)));
    } else if (starts_with(line, "#%requires ")) {
      deps.push_back(dependency(DEPEND_REQUIRES, line.substr(11)));
    }
  }

  expect(dist.product == "fuzzed", "product is the scan's, not the header's");
  expect(dist.type == PACKAGE_PORTABLE, "type untouched");
  expect(dist.vendor.empty() && dist.release.empty(), "vendor and release untouched");
  expect(dist.vernumber == 0 && dist.epoch == 0, "vernumber and epoch untouched");
  expect(dist.name == name, "name is the last product line's value");

  // "1.2 3 beta" gives version "1.2" and fulver "3 beta". Without a blank the position is npos,
  // and substr takes the whole value as the version.
  const size_t blank = version_value.find(' ');
  expect(dist.version == version_value.substr(0, blank), "version ends at the first blank");
  expect(dist.fulver == (blank == std::string::npos ? "" : version_value.substr(blank + 1)),
         "fulver is what follows the first blank");
  expect(version_seen || (dist.version.empty() && dist.fulver.empty()), "no version line");

  // Holds a number only after leading_int returns true: "12kB" expects 12, but a number of ten or
  // more digits is left unchecked.
  int32_t want = 0;
  if (!rootsize_seen)
    expect(dist.rootsize == 0, "rootsize untouched");
  else if (fuzz::leading_int(rootsize_value, want))
    expect(dist.rootsize == want, "rootsize is the last rootsize line's number");
  if (!usrsize_seen)
    expect(dist.usrsize == 0, "usrsize untouched");
  else if (fuzz::leading_int(usrsize_value, want))
    expect(dist.usrsize == want, "usrsize is the last usrsize line's number");

  // Must come before the loop: expect aborts on a mismatch, so depends[i] stays in range.
  expect(dist.depends.size() == deps.size(), "one entry per dependency line");
  for (size_t i = 0; i < deps.size(); i++) {
    const gui_depend_t &got = dist.depends[i];
    expect(got.type == deps[i].type, "dependency type in file order");
    expect(got.product == deps[i].product, "dependency product is the first word");
    if (deps[i].versions_known) {
      expect(got.vernumber[0] == deps[i].low, "low version");
      expect(got.vernumber[1] == deps[i].high, "high version");
    }
  }
  return 0;
}
