#include "outcome.h"
#include "pane-text.h"
#include "translation.h"

#include "suite-paths.h"
#include "text-list.h"
#include "uninst-desktop.h"
#include "unit-list.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Help_View.H>
#include <libintl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Between the text, the list and what follows them.
const int gap = 6;
// Paths of what is left on an end pane's list; the log has them all.
const size_t leftover_lines = 20;

void add_labelled(pane_text_t &pane, const char *label, const std::string &value) {
  add_line(pane, std::string(label) + " " + value);
}

void add_count(pane_text_t &pane, const char *format, size_t count) {
  char text[256];
  snprintf(text, sizeof text, format, static_cast<int>(count));
  add_line(pane, text);
}

size_t products_in(const gui_dist_list &units) {
  return static_cast<size_t>(std::count_if(
      units.begin(), units.end(), [](const gui_dist_t *d) { return d->type == PACKAGE_PORTABLE; }));
}

std::string files_text(uint64_t count) {
  // TRANSLATORS: a count in "Kept on this computer: %1$s (%2$s) in %3$s."
  return count_text(tr_plural("%d file", "%d files", count), count);
}

std::string counted_text(const char *format, uint64_t count, uint64_t size) {
  char text[256];
  snprintf(text, sizeof text, format, files_text(count).c_str(), size_text(size).c_str());
  return text;
}

std::string counted_text(const char *format, const leftover_t &item) {
  return counted_text(format, item.count, item.size);
}

// The parts of what is left that the program knows by what they are: the
// suite's own package program and the directory of its package database,
// which the suite keeps; the rest is listed path by path.
struct kept_t {
  const leftover_t *program = nullptr;
  std::string database;
  uint64_t database_count = 0;
  uint64_t database_bytes = 0;
  std::vector<const leftover_t *> rest;
};

std::string directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// A package database by the files rpm keeps in it (sqlite, or Berkeley DB).
bool is_package_database(const std::string &path) {
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name == "rpmdb.sqlite" || name == "Packages" || name == "Packages.db";
}

kept_t sort_kept(const leftovers_t &left) {
  kept_t kept;
  for (const leftover_t &item : left.found)
    if (item.kind == leftover_kind::file &&
        directory_of(item.path).rfind(std::string(suite_opt_dir) + "/", 0) == 0 &&
        is_package_database(item.path))
      kept.database = directory_of(item.path);
  for (const leftover_t &item : left.found) {
    bool file = item.kind == leftover_kind::file || item.kind == leftover_kind::link;
    if (file && item.path == suite_rpm) {
      kept.program = &item;
    } else if (file && !kept.database.empty() && directory_of(item.path) == kept.database) {
      kept.database_count++;
      kept.database_bytes += item.size;
    } else {
      kept.rest.push_back(&item);
    }
  }
  return kept;
}

// "A", "A and B", "A, B and C".
std::string joined(const std::vector<std::string> &items) {
  std::string text;
  for (size_t i = 0; i < items.size(); i++) {
    if (i + 1 == items.size() && i > 0) {
      char pair[4096];
      // TRANSLATORS: joins the last two of a list of directories, as in
      // "/opt/tarvel and /etc/opt/tarvel"; %1$s is what comes before.
      snprintf(pair, sizeof pair, tr_format("%1$s and %2$s"), text.c_str(), items[i].c_str());
      text = pair;
    } else {
      text += (i == 0 ? "" : ", ") + items[i];
    }
  }
  return text;
}

std::string leftover_what(const leftover_t &item) {
  switch (item.kind) {
  case leftover_kind::empty_dir:
    // TRANSLATORS: after a path on the list of what is left on the disk.
    return gettext("empty directory");
  case leftover_kind::mount_point:
    // TRANSLATORS: after a path on the list of what is left on the disk: a
    // directory where another file system is mounted.
    return gettext("another file system");
  case leftover_kind::unread_dir:
    // TRANSLATORS: after a path on the list of what is left on the disk.
    return gettext("directory not looked into");
  case leftover_kind::unlisted_dir:
    // TRANSLATORS: after a directory on the list of what is left on the
    // disk, whose files other users cannot list and so are not named; %1$s
    // is a count of files ("3 files"), %2$s their size ("1.5 MB").
    return counted_text(tr_format("%1$s, %2$s, not listed"), item);
  case leftover_kind::unnamed_dir:
    // TRANSLATORS: after a directory on the list of what is left on the
    // disk, whose files are too many to be named one by one; %1$s is a
    // count of files ("3 files"), %2$s their size ("1.5 MB").
    return counted_text(tr_format("%1$s, %2$s, too many to name"), item);
  default:
    return size_text(item.size);
  }
}

std::string looked_text(const leftovers_t &left) {
  // TRANSLATORS: after what is left on the disk, when the look stopped at
  // its bound; %d is a number of files and directories.
  return count_text(tr_format("Looked at the first %d entries."), left.looked);
}

} // namespace

std::string leftover_summary(const leftovers_t &left) {
  std::string line;
  if (left.found.empty()) {
    // TRANSLATORS: on the end panes, after the look at the suite's directories.
    line = gettext("Nothing of Tarvel for Linux is left on this computer.");
  } else {
    char text[4096];
    // TRANSLATORS: on the success pane; %1$s is a count of files ("3 files"),
    // %2$s their size ("1.5 MB"), %3$s the directories that hold them
    // ("/opt/tarvel and /etc/opt/tarvel").
    snprintf(text, sizeof text, tr_format("Kept on this computer: %1$s (%2$s) in %3$s."),
             files_text(leftover_count(left)).c_str(), size_text(left.bytes).c_str(),
             joined(leftover_roots(left)).c_str());
    line = text;
    kept_t kept = sort_kept(left);
    if (kept.program != nullptr || !kept.database.empty())
      // TRANSLATORS: after "Kept on this computer: ...", when the suite's
      // own rpm or its package database is among what is kept.
      line += std::string(" ") + gettext("Tarvel for Linux keeps its own package program and "
                                         "package database.");
    if (!kept.rest.empty())
      // TRANSLATORS: after "Kept on this computer: ...": why what is kept
      // may matter. It must not suggest deleting anything.
      line += std::string(" ") + gettext("They may hold settings that a later installation uses.");
  }
  return left.cut ? line + " " + looked_text(left) : line;
}

void add_leftovers(Fl_Browser *list, const leftovers_t &left, size_t max_lines) {
  if (left.found.empty())
    return;
  // TRANSLATORS: heading of the end panes' list of what is kept on the disk.
  add_bold_line(list, gettext("Kept on this computer:"));
  kept_t kept = sort_kept(left);
  if (kept.program != nullptr)
    // TRANSLATORS: on the list of what is kept on the disk, before the
    // path of the suite's own rpm program.
    list->add(list_entry(std::string(gettext("The package program of Tarvel for Linux:")) + " " +
                         one_row(kept.program->path))
                  .c_str());
  if (!kept.database.empty()) {
    char text[8192];
    // TRANSLATORS: on the list of what is kept on the disk; %1$s is the
    // directory of the suite's package database, %2$s a count of files
    // ("3 files"), %3$s their size ("1.5 MB").
    snprintf(text, sizeof text, tr_format("Its package database: %1$s (%2$s, %3$s)"),
             one_row(kept.database).c_str(), files_text(kept.database_count).c_str(),
             size_text(kept.database_bytes).c_str());
    list->add(list_entry(text).c_str());
  }
  for (size_t i = 0; i < kept.rest.size() && i < max_lines; i++)
    list->add(list_entry(one_row(kept.rest[i]->path) + "  (" + leftover_what(*kept.rest[i]) + ")")
                  .c_str());
  if (kept.rest.size() > max_lines)
    // TRANSLATORS: the last line of the list of what is kept on the disk,
    // when the list shows only part of it.
    list->add(list_entry(gettext("The complete list is in the log.")).c_str());
  if (left.cut)
    list->add(list_entry(looked_text(left)).c_str());
}

namespace {

// The suite's name on one line, and a colon with the word before it (French
// sets a space there): no line of a pane begins with "Linux" or ":".
std::string unbroken_html(std::string html) {
  const std::pair<std::string, std::string> kept[] = {
      {"Tarvel for Linux", "Tarvel&nbsp;for&nbsp;Linux"}, {" :", "&nbsp;:"}};
  for (const auto &[text, unbroken] : kept)
    for (size_t at = html.find(text); at != std::string::npos;
         at = html.find(text, at + unbroken.size()))
      html.replace(at, text.size(), unbroken);
  return html;
}

// A sentence whose last word goes with it to the next line: no "1." alone.
void add_sentence(pane_text_t &pane, const std::string &text) {
  size_t from = pane.html.size();
  add_line(pane, text);
  size_t last = pane.html.rfind(' ');
  if (last != std::string::npos && last >= from)
    pane.html.replace(last, 1, "&nbsp;");
}

} // namespace

std::string duration_text(double seconds) {
  long total = std::lround(std::max(seconds, 0.0));
  char text[256];
  if (total < 60)
    // TRANSLATORS: a duration; %d is a number of seconds.
    snprintf(text, sizeof text, tr_format("%d s"), static_cast<int>(total));
  else if (total < 3600)
    // TRANSLATORS: a duration; %1$d is minutes, %2$d seconds.
    snprintf(text, sizeof text, tr_format("%1$d min %2$d s"), static_cast<int>(total / 60),
             static_cast<int>(total % 60));
  else
    // TRANSLATORS: a duration; %1$d is hours, %2$d minutes.
    snprintf(text, sizeof text, tr_format("%1$d h %2$d min"), static_cast<int>(total / 3600),
             static_cast<int>(total % 3600 / 60));
  return text;
}

void stack_text_and_list(Fl_Help_View *view, Fl_Browser *list, int bottom, int max_h) {
  // Formatted at the tallest first: at that height a text that fits needs no
  // scrollbar, so its height is measured at the full width.
  view->resize(view->x(), view->y(), view->w(), max_h);
  // The view hides its scrollbar only when the text is shorter than its inside.
  int h = std::min(view->size() + Fl::box_dh(view->box()) + 1, max_h);
  view->resize(view->x(), view->y(), view->w(), h);
  int top = view->y() + h + gap;
  list->resize(list->x(), top, list->w(), list->h());
  fit_rows(list, bottom - top);
  list->parent()->redraw();
}

void show_success(const outcome_t &outcome) {
  // The design's heading (its translators' note is there), then the outcome.
  pane_text_t pane = design_text(gettext("<h3>Removing successfully completed</h3>"));
  pane.html += "<p>";
  // TRANSLATORS: on the success pane; %d is a number.
  add_count(pane, tr_format("Products removed: %d"), products_in(outcome.removed));
  // TRANSLATORS: on the success pane; %d is a number.
  add_count(pane, tr_format("Packages removed: %d"),
            outcome.removed.size() - products_in(outcome.removed));
  std::vector<gui_dist_t *> removed(outcome.removed.begin(), outcome.removed.end());
  add_line(pane, freed_space_text(removed));
  // TRANSLATORS: followed by a space and a duration such as "2 min 5 s".
  add_labelled(pane, gettext("Time taken:"), duration_text(outcome.seconds));
  add_line(pane, leftover_summary(outcome.left));
  add_line(pane, outcome.log_text, "</p>");
  show_pane_text(RemovingSuccess, pane, unbroken_html(pane.html));
  SuccessList->clear();
  gui_dist_list scripts, packages, system;
  for (gui_dist_t *dist : outcome.removed)
    (dist->type == PACKAGE_PORTABLE ? scripts
     : dist->type == PACKAGE_RPM    ? packages
                                    : system)
        .push_back(dist);
  add_plan(SuccessList, removed_headings(), scripts, packages, system);
  add_leftovers(SuccessList, outcome.left, leftover_lines);
  int bottom = OKButton->y() - gap;
  stack_text_and_list(RemovingSuccess, SuccessList, bottom,
                      bottom - RemovingSuccess->y() - 4 * SuccessList->textsize());
}

void show_failure(const outcome_t &outcome) {
  // The design's heading and sentence, then what failed, in the sentence's
  // paragraph: a blank line less keeps what is still installed in view.
  pane_text_t pane = design_text(gettext("<h3>Removing error</h3>\n<p>During the Tarvel for Linux "
                                         "uninstallation an error occurred:</p>"));
  std::string &html = pane.html;
  const std::string end = "</p>";
  if (html.size() >= end.size() && html.compare(html.size() - end.size(), end.size(), end) == 0)
    html.resize(html.size() - end.size());
  html += "<br>";
  add_sentence(pane, outcome.failed);
  if (!outcome.last_output.empty())
    // TRANSLATORS: followed by a space and the last line the failing
    // script or rpm printed.
    add_labelled(pane, gettext("Its last output:"), outcome.last_output);
  // A line of its own: run on after the log's path, the sentence read as
  // part of it. One paragraph still, without a blank line between.
  add_line(pane, outcome.log_text);
  // What a person can do: most failures are a program of the suite still
  // running or a file held until a restart; and who to ask when it stays.
  std::string next =
      // TRANSLATORS: on the error pane, under what failed: what to do.
      std::string(gettext("Close the programs of Tarvel for Linux or restart the computer, then "
                          "run the uninstaller again.")) +
      " " +
      (outcome.has_log
           // TRANSLATORS: after "Close the programs ... run the uninstaller
           // again."; the log's path is on the line above; "Technical
           // Support" is the link under the list.
           ? gettext("If it fails again, contact Technical Support and send them the log.")
           // TRANSLATORS: as "If it fails again, contact Technical Support and
           // send them the log.", when no log could be written.
           : gettext("If it fails again, contact Technical Support."));
  add_line(pane, next, "</p>");
  show_pane_text(ErrorText, pane, unbroken_html(pane.html));
  ErrorList->clear();
  // What is left first: it is what the reader has to act on.
  // TRANSLATORS: headings of the error pane's list; under this one the
  // product whose removal script failed after it had removed part of it.
  add_unit_group(ErrorList, gettext("Partly removed:"), outcome.partly);
  // TRANSLATORS: a heading of the error pane's list.
  add_unit_group(ErrorList, gettext("Still installed:"), outcome.remaining);
  // TRANSLATORS: a heading of the error pane's list.
  add_unit_group(ErrorList, gettext("Removed before the failure:"), outcome.removed);
  add_leftovers(ErrorList, outcome.left, leftover_lines);
  // Room for what was partly removed and the first of what is still
  // installed, each under its heading: they must show without scrolling.
  int bottom = SupportButton->y() - gap;
  stack_text_and_list(ErrorText, ErrorList, bottom,
                      bottom - ErrorText->y() - gap - rows_height(ErrorList, 5));
}
