// The package pump's marker handling (rpm_marker_line) on arbitrary rpm
// output, fed line by line as the pump feeds it, against the real window's
// progress bar and detail list: each marker line counts one and adds its
// entry, any other line changes nothing. The first byte picks the count of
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

// What rpm -evv prints as each package's transaction element begins.
bool is_marker(const std::string &line) {
  return line.find("D: ========== +++") != std::string::npos ||
         line.find("D: ========== ---") != std::string::npos;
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
    if (!is_marker(line)) {
      expect(Progress == progress && RemoveLog->size() == entries && RemovePercent->value() == bar,
             "a line that is no marker changes nothing");
      continue;
    }
    expect(Progress == progress + 1, "each marker line adds one to the count");
    expect(RemoveLog->size() == entries + (Progress == 0 ? 2 : 1),
           "each marker line adds its entry, and the clean-up line as the count reaches zero");
    expect(RemoveLog->text(RemoveLog->size()) != nullptr, "the entry has a text");
    expect(RemovePercent->value() ==
               static_cast<float>(Progress * 100.0 / static_cast<double>(count)),
           "the bar shows the count as a share of the records");
  }
  return 0;
}
