// The welcome pane's list of what Remove takes away: the wording of the
// space it frees, and names shown exactly as they are written.

// First: FLTK's drawing header brings in Xlib, whose macros break GoogleTest's.
#include <gtest/gtest.h>

#include "gui-common.h"
#include "unit-list.h"
#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Unit {
  int32_t type;
  int32_t rootsize;
  int32_t usrsize;
  uint64_t bytes;
};

Unit script(int32_t rootsize, int32_t usrsize = 0) {
  return {PACKAGE_PORTABLE, rootsize, usrsize, 0};
}

Unit package(uint64_t bytes, int32_t type = PACKAGE_RPM) {
  // The KiB figure the query also gives; the list must not count it twice.
  return {type, static_cast<int32_t>(bytes / 1024), 0, bytes};
}

// TEXT_OF's line for records made from UNITS.
std::string text_for(const std::vector<Unit> &units,
                     std::string (*text_of)(const std::vector<gui_dist_t *> &)) {
  std::vector<std::unique_ptr<gui_dist_t>> records;
  std::vector<gui_dist_t *> pointers;
  for (const Unit &u : units) {
    records.push_back(std::make_unique<gui_dist_t>());
    records.back()->type = u.type;
    records.back()->rootsize = u.rootsize;
    records.back()->usrsize = u.usrsize;
    records.back()->bytes = u.bytes;
    pointers.push_back(records.back().get());
  }
  return text_of(pointers);
}

struct SpaceCase {
  const char *what;
  std::vector<Unit> units;
  const char *expected;
};

TEST(FreedSpace, WordingOfTheLastLine) {
  const SpaceCase cases[] = {
      {"a package of no bytes", {package(0)}, "Disk space to be freed: less than 1 kB"},
      {"one byte", {package(1)}, "Disk space to be freed: less than 1 kB"},
      {"999 bytes", {package(999)}, "Disk space to be freed: less than 1 kB"},
      {"1000 bytes", {package(1000)}, "Disk space to be freed: 1.0 kB"},
      {"two small packages add up",
       {package(400), package(600, PACKAGE_RPM_SYSTEM)},
       "Disk space to be freed: 1.0 kB"},
      {"a package's bytes, not its KiB", {package(2048)}, "Disk space to be freed: 2.0 kB"},
      {"one decimal below 10", {package(9949)}, "Disk space to be freed: 9.9 kB"},
      {"none from 10 on", {package(9950)}, "Disk space to be freed: 10 kB"},
      {"a product's KiB", {script(12)}, "Disk space to be freed: 12 kB"},
      {"root and usr sizes together", {script(2000, 500)}, "Disk space to be freed: 2.6 MB"},
      {"usr size alone", {script(0, 1)}, "Disk space to be freed: 1.0 kB"},
      {"just under 1 MB", {package(999499)}, "Disk space to be freed: 999 kB"},
      {"rounds up into MB", {package(999500)}, "Disk space to be freed: 1.0 MB"},
      {"GB", {package(3210000000)}, "Disk space to be freed: 3.2 GB"},
      {"no unit beyond GB", {package(5000000000000)}, "Disk space to be freed: 5000 GB"},
      {"the largest header sizes",
       {script(INT32_MAX, INT32_MAX)},
       "Disk space to be freed: 4398 GB"},
      {"the sum stops at the largest figure",
       {package(UINT64_MAX), package(UINT64_MAX)},
       "Disk space to be freed: 18446744074 GB"},
      {"a product without a size, alone", {script(0)}, "Disk space to be freed: unknown"},
      {"a product without a size beside sized units",
       {script(0), package(1500), script(2)},
       "Disk space to be freed: at least 3.5 kB"},
      {"a negative size is no size",
       {script(-5), script(3)},
       "Disk space to be freed: at least 3.1 kB"},
      {"a negative size beside a real one", {script(-5, 4)}, "Disk space to be freed: 4.1 kB"},
      {"a product without a size beside a few bytes",
       {script(0), package(999)},
       "Disk space to be freed: unknown"},
  };
  for (const SpaceCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_for(c.units, space_to_free_text), c.expected);
  }
}

// After the removal the same figures are told in the past.
TEST(FreedSpace, TheSuccessPaneSaysItInThePast) {
  const SpaceCase cases[] = {
      {"sized", {package(2048), script(1)}, "Disk space freed: 3.1 kB"},
      {"a product without a size", {script(0)}, "Disk space freed: unknown"},
      {"beside sized units", {script(0), package(1500)}, "Disk space freed: at least 1.5 kB"},
  };
  for (const SpaceCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_for(c.units, freed_space_text), c.expected);
  }
}

struct EntryCase {
  std::string name;
  std::string expected;
};

TEST(ListEntry, KeepsTheNameAsText) {
  const std::string longest(1023, 'x');
  const EntryCase cases[] = {
      {"Tarvel Base 1.0", "@.Tarvel Base 1.0"},
      {"<b>x</b>", "@.<b>x</b>"},
      {"&amp;", "@.&amp;"},
      {"@b bold", "@.@b bold"},
      {"@@", "@.@@"},
      {"", "@."},
      {std::string("a\0b", 3), "@.a\xEF\xBF\xBD"
                               "b"},
      {longest + "yz", "@." + longest},
      // The cut falls inside the two bytes of an e with acute: before it.
      {std::string(1022, 'x') + "\xC3\xA9", "@." + std::string(1022, 'x')},
  };
  for (const EntryCase &c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(list_entry(c.name), c.expected);
  }
}

// A unit with an epoch and a release the lists must not show.
gui_dist_t unit(int32_t type, const std::string &product, const std::string &name,
                const std::string &version) {
  gui_dist_t dist;
  dist.type = type;
  dist.product = product;
  dist.name = name;
  dist.version = version;
  dist.release = "7";
  dist.epoch = 3;
  return dist;
}

struct TitleCase {
  const char *what;
  gui_dist_t dist;
  std::string expected;
};

// A package by its summary, then the name and version a person can look up,
// never the epoch or release; whatever the summary holds, one row.
TEST(UnitTitle, ASummaryFirstOnOneRow) {
  const TitleCase cases[] = {
      {"a package with a summary",
       unit(PACKAGE_RPM, "tarvel-signatures", "Tarvel signature updates", "2024.06.14"),
       "@.Tarvel signature updates (tarvel-signatures 2024.06.14)"},
      {"a system package",
       unit(PACKAGE_RPM_SYSTEM, "qtest-engine", "Quendrasol scanning engine", "4.2.0"),
       "@.Quendrasol scanning engine (qtest-engine 4.2.0)"},
      {"an empty summary", unit(PACKAGE_RPM, "tarvel-signatures", "", "2024.06.14"),
       "@.tarvel-signatures 2024.06.14"},
      {"no version", unit(PACKAGE_RPM, "n", "S", ""), "@.S (n)"},
      {"line feeds, tabs and an escape sequence",
       unit(PACKAGE_RPM, "n", "One\nTwo\r\tThree\x1b[2J\x7f", "1"),
       "@.One\\012Two\\015\\011Three\\033[2J\\177 (n 1)"},
      {"a backslash says it is one", unit(PACKAGE_RPM, "n", "a\\012b", "1"), "@.a\\134012b (n 1)"},
      {"format characters are text", unit(PACKAGE_RPM, "n", "@C1@b red", "1"), "@.@C1@b red (n 1)"},
      {"bars, quotes and non-ASCII as they are",
       unit(PACKAGE_RPM, "n", "Signatur\xC3\xA4nderungen | \"it's\"", "1"),
       "@.Signatur\xC3\xA4nderungen | \"it's\" (n 1)"},
      {"a product by its title", unit(PACKAGE_PORTABLE, "tarvel-agent", "Tarvel Agent", "5.0"),
       "@.Tarvel Agent 5.0"},
      {"a product without a title", unit(PACKAGE_PORTABLE, "tarvel-agent", "", ""),
       "@.tarvel-agent"},
  };
  for (const TitleCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(list_entry(unit_title(&c.dist)), c.expected);
  }
}

// What a browser shows of an entry, as pixels.
std::vector<uchar> drawn(Fl_Window &window, Fl_Browser &list, const std::string &entry) {
  list.clear();
  list.add(entry.c_str());
  // An expose the server still owes the window would repaint it after the
  // picture was read: events first, then one drawing that has reached the
  // server.
  for (int i = 0; i < 5; i++)
    Fl::wait(0.02);
  window.redraw();
  Fl::flush();
  XSync(fl_display, False);
  window.make_current();
  std::vector<uchar> pixels(static_cast<size_t>(list.w()) * static_cast<size_t>(list.h()) * 3);
  if (fl_read_image(pixels.data(), 0, 0, list.w(), list.h()) == nullptr)
    return {};
  return pixels;
}

// Compared with a browser whose format codes are switched off, the list
// draws a name with the characters of markup as it draws any other text.
TEST(ListEntry, DrawsMarkupCharactersAsWritten) {
  Fl_Window window(300, 40);
  Fl_Browser list(0, 0, 300, 40);
  window.end();
  window.show();
  while (!window.visible())
    Fl::wait();
  Fl::wait(0.1);
  for (const char *name :
       {"<b>x</b>", "&amp;", "@b bold", "@l large", "@C1 red", "@@ twice", "@. dot", "@- line"}) {
    SCOPED_TRACE(name);
    list.format_char('@');
    std::vector<uchar> shown = drawn(window, list, list_entry(name));
    std::vector<uchar> raw = drawn(window, list, name);
    list.format_char('\0');
    std::vector<uchar> plain = drawn(window, list, name);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(shown, plain);
    // Unescaped, the browser would take the name's start for format codes.
    if (name[0] == '@') {
      EXPECT_NE(raw, plain);
    }
  }
}

} // namespace
