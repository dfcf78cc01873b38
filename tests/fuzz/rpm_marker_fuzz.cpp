// The package pump's marker handling (rpm_marker_line) on arbitrary rpm
// output, fed line by line as the pump feeds it in one run, against the real
// window's progress bar and detail list: an erase marker counts at most one
// and adds its entry, any other line changes nothing until the run ends, and
// the bar is never full. The first byte picks the count of
// records and the progress count before the run; the rest is the output.
#include "fuzz-check.h"
#include "tuv.h"
#include "uninst-desktop.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Progress.H>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using fuzz::expect;

// What rpm -evv prints as a package's erase starts.
bool is_erase_marker(const std::string &line) {
  return line.find("D: ========== +++") != std::string::npos;
}

gui_dist_t records[8];

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  make_window();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const size_t count = 1 + (data[0] & 7);
  Installed.clear();
  for (size_t i = 0; i < count; i++)
    Installed.push_back(&records[i]);
  Progress = ((data[0] >> 3) & 7) - 3;
  RemovePercent->value(12.5f);
  RemoveLog->clear();

  const std::string output(reinterpret_cast<const char *>(data) + 1, size - 1);
  const int before = Progress;
  int markers = 0;
  rpm_run_start();
  size_t start = 0;
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos)
      end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;

    const int progress = Progress;
    const int entries = RemoveLog->size();
    const float bar = RemovePercent->value();
    rpm_marker_line(line);
    if (!is_erase_marker(line)) {
      expect(Progress == progress && RemoveLog->size() == entries && RemovePercent->value() == bar,
             "a line that marks no erase changes nothing while the run goes on");
      markers += line.find("D: ========== ---") != std::string::npos ? 1 : 0;
      continue;
    }
    markers++;
    expect(Progress == progress || Progress == progress + 1,
           "an erase marker adds at most one to the count");
    expect(RemoveLog->size() - entries == (Progress - progress) * (Progress == 0 ? 2 : 1),
           "a counted package adds its entry, and the clean-up line as the count reaches zero");
    expect(RemovePercent->value() < 100.0f, "the bar is never full while a run goes on");
  }
  rpm_run_end(true);
  expect(Progress - before <= markers, "no package counts without a marker line of its own");
  expect(RemovePercent->value() < 100.0f, "the bar is never full at the end of a run");
  return 0;
}
