// The package query line parser (gui_dist_t::from_rpm_output) on arbitrary
// query output, read the way the scan reads it: one fresh record per call
// while the stream is good. Each record is held against its line.
#include "fuzz-check.h"
#include "tuv.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fuzz::expect;

// The lines of the output: each up to a line feed, and a last one without it.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

bool all_digits(const std::string &s) {
  for (char c : s) {
    if (!fuzz::is_digit(c))
      return false;
  }
  return true;
}

void check_record(const gui_dist_t &dist, bool parsed, const std::string &line) {
  std::vector<size_t> bars;
  for (size_t pos = line.find('|'); pos != std::string::npos && bars.size() < 6;
       pos = line.find('|', pos + 1))
    bars.push_back(pos);
  auto field = [&](size_t n) {
    size_t from = n == 0 ? 0 : bars[n - 1] + 1;
    return line.substr(from, bars[n] - from);
  };

  expect(parsed == (bars.size() == 6), "true exactly when six bars are there");
  expect(dist.type == PACKAGE_RPM, "every line read makes a package record");
  expect(dist.vendor == (bars.size() > 0 ? field(0) : ""), "vendor is field 1");
  expect(dist.product == (bars.size() > 1 ? field(1) : ""), "product is field 2");
  int32_t want = 0;
  if (bars.size() <= 2)
    expect(dist.epoch == 0, "epoch not reached");
  else if (fuzz::leading_int(field(2), want))
    expect(dist.epoch == want, "epoch is field 3's number");
  expect(dist.version == (bars.size() > 3 ? field(3) : ""), "version is field 4");
  expect(dist.vernumber == (bars.size() > 3 ? get_vernumber(dist.version.c_str()) : 0),
         "vernumber is get_vernumber of the version");
  expect(dist.release == (bars.size() > 4 ? field(4) : ""), "release is field 5");
  if (bars.size() <= 5) {
    expect(dist.rootsize == 0, "size not reached");
  } else {
    // Below 16 MiB every byte count is exact in single precision.
    const std::string size = field(5);
    if (size.size() <= 7 && all_digits(size)) {
      const int32_t bytes = size.empty() ? 0 : std::stoi(size);
      expect(dist.rootsize == (bytes + 512) / 1024, "rootsize is the size in KiB, rounded");
    }
  }
  expect(dist.name == (parsed ? line.substr(bars[5] + 1) : ""), "name is all after bar 6");
  expect(dist.fulver.empty() && dist.depends.empty() && dist.usrsize == 0,
         "nothing outside the line format is set");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const std::vector<std::string> lines = lines_of(text);
  std::istringstream in(text);
  size_t consumed = 0;
  while (in.good()) {
    gui_dist_t dist;
    const bool parsed = dist.from_rpm_output(&in);
    if (consumed == lines.size()) {
      // Past the last line nothing is read and the record stays new.
      expect(!parsed && dist.type == PACKAGE_PORTABLE && dist.vendor.empty(),
             "a call at the end of the output leaves the record alone");
      break;
    }
    check_record(dist, parsed, lines[consumed]);
    consumed++;
  }
  expect(consumed == lines.size(), "every line is read, one per call");
  return 0;
}
