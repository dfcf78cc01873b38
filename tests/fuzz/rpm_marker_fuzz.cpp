// The package pump's marker handling (rpm_marker_line) on arbitrary rpm
// output, fed line by line as the pump feeds it, against the real window's
// progress bar and detail list. The first byte picks the count of records
// and the progress count before the run; the rest is the output.
#include "fuzz-check.h"
#include "tuv.h"
#include "uninst-desktop.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Progress.H>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fuzz::expect;

const char tag0[] = "D: ========== +++";
const char tag1[] = "D: ========== ---";
const size_t id_column = 18;

gui_dist_t records[8];

// What the detail list shows of an entry: the text after the leading "@"
// format codes, walked the way Fl_Browser::item_draw walks them.
std::string shown(const char *s) {
  const char format = RemoveLog->format_char();
  while (*s == format && *++s != '\0' && *s != format) {
    switch (*s++) {
    case 'B':
    case 'C':
    case 'F':
    case 'S': {
      char *end = nullptr;
      (void)std::strtol(s, &end, 10);
      s = end;
      break;
    }
    case '.':
      return s;
    default:
      break;
    }
  }
  return s;
}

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
  const float bar_before = 12.5f;
  RemovePercent->value(bar_before);
  RemoveLog->clear();

  const std::string output(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::vector<std::string> want_entries;
  int want_progress = Progress;
  float want_bar = bar_before;
  size_t start = 0;
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos)
      end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;

    rpm_marker_line(line);
    if (line.find(tag0) != std::string::npos || line.find(tag1) != std::string::npos) {
      want_progress++;
      want_bar = static_cast<float>(want_progress * 100.0 / static_cast<double>(count));
      if (want_progress == 0)
        want_entries.emplace_back("Cleaning up / removing...");
      std::string id;
      if (line.size() > id_column) {
        const size_t space = line.find(' ', id_column);
        id = line.substr(id_column, space == std::string::npos ? space : space - id_column);
      }
      // The list holds C strings: a zero byte shows as U+FFFD.
      std::string want;
      for (char c : id) {
        if (c == '\0')
          want += "\xEF\xBF\xBD";
        else
          want += c;
      }
      want_entries.push_back(want);
    }
    expect(Progress == want_progress, "one count per marker line, none for other lines");
    expect(RemovePercent->value() == want_bar, "bar at count * 100 / records");
  }

  expect(RemoveLog->size() == static_cast<int>(want_entries.size()),
         "one entry per marker line, and the clean-up line at zero");
  for (size_t i = 0; i < want_entries.size(); i++) {
    const char *text = RemoveLog->text(static_cast<int>(i) + 1);
    expect(text != nullptr, "entry exists");
    if (shown(text) != want_entries[i])
      std::fprintf(stderr, "entry %zu shows \"%s\", expected \"%s\"\n", i + 1, shown(text).c_str(),
                   want_entries[i].c_str());
    expect(shown(text) == want_entries[i], "entry shows the identifier at column 18 as printed");
  }
  return 0;
}
