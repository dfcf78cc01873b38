// The package query record reader (gui_dist_t::from_rpm_output) on arbitrary
// query output, read the way the scan reads it: one fresh record per call
// while the stream is good. A record that is taken must be exactly what rpm
// writes for its fields, so no byte of one field can have come from another;
// every call, taken or refused, ends at a line's end or the output's.
#include "fuzz-check.h"
#include "tuv.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

using fuzz::expect;

// A text as rpm's shescape writes it.
std::string quoted(const std::string &text) {
  std::string word = "'";
  for (char c : text)
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

bool all_digits(const std::string &s) {
  for (char c : s) {
    if (!fuzz::is_digit(c))
      return false;
  }
  return true;
}

// The plain field at pos up to its "|": no quote-free text may hold a "|" or
// a line feed. Moves pos past the "|".
bool plain_field(const std::string &record, size_t &pos, std::string &field) {
  size_t bar = record.find('|', pos);
  if (bar == std::string::npos)
    return false;
  field = record.substr(pos, bar - pos);
  pos = bar + 1;
  return field.find('\n') == std::string::npos;
}

// Whether record starts, at pos, with word; moves pos past it.
bool starts_with(const std::string &record, size_t &pos, const std::string &word) {
  if (record.compare(pos, word.size(), word) != 0)
    return false;
  pos += word.size();
  return true;
}

void check_taken(const gui_dist_t &dist, const std::string &record, bool at_end) {
  size_t pos = 0;
  std::string epoch, size;
  expect(starts_with(record, pos, quoted(dist.product) + "|"), "the name is the first word");
  expect(plain_field(record, pos, epoch), "the epoch is the second field");
  expect(starts_with(record, pos, quoted(dist.version) + "|" + quoted(dist.release) + "|"),
         "version and release are the third and fourth words");
  expect(plain_field(record, pos, size), "the size is the fifth field");
  expect(starts_with(record, pos, quoted(dist.name) + "|") ||
             (dist.name.empty() && starts_with(record, pos, "(none)|")),
         "the summary is the sixth word");
  const std::string rest = record.substr(pos);
  const std::string end = at_end && (rest.empty() || rest.back() != '\n') ? "" : "\n";
  expect(rest == quoted(dist.vendor) + end || (dist.vendor.empty() && rest == "(none)" + end),
         "the vendor is the last word, and the record ends with it");
  int32_t want = 0;
  if (fuzz::leading_int(epoch, want))
    expect(dist.epoch == want, "epoch is the second field's number");
  expect(dist.vernumber == get_vernumber(dist.version.c_str()),
         "vernumber is get_vernumber of the version");
  // Below 16 MiB every byte count is exact in single precision.
  if (size.size() <= 7 && all_digits(size)) {
    const int32_t bytes = size.empty() ? 0 : std::stoi(size);
    expect(dist.rootsize == (bytes + 512) / 1024, "rootsize is the size in KiB, rounded");
  }
  expect(dist.fulver.empty() && dist.depends.empty() && dist.usrsize == 0,
         "nothing outside the record format is set");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::istringstream in(text);
  size_t from = 0;
  while (in.good()) {
    gui_dist_t dist;
    const bool taken = dist.from_rpm_output(&in);
    const size_t to = in.eof() ? text.size() : static_cast<size_t>(in.tellg());
    if (from == text.size()) {
      expect(!taken && dist.type == PACKAGE_PORTABLE && dist.vendor.empty(),
             "a call at the end of the output leaves the record alone");
      break;
    }
    expect(to > from, "every call reads something");
    expect(dist.type == PACKAGE_RPM, "every record read is marked");
    const std::string record = text.substr(from, to - from);
    expect(to == text.size() || record.back() == '\n', "a call ends at a line's end");
    if (taken)
      check_taken(dist, record, to == text.size());
    from = to;
  }
  expect(from == text.size(), "the output is read to its end");
  return 0;
}
