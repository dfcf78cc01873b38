#include "outcome.h"
#include "translation.h"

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

std::string line(const char *label, const std::string &value) {
  return html_text(std::string(label) + " " + value) + "<br>";
}

std::string count_line(const char *format, size_t count) {
  char text[256];
  snprintf(text, sizeof text, format, static_cast<int>(count));
  return html_text(text) + "<br>";
}

size_t products_in(const gui_dist_list &units) {
  return static_cast<size_t>(std::count_if(
      units.begin(), units.end(), [](const gui_dist_t *d) { return d->type == PACKAGE_PORTABLE; }));
}

std::string files_text(uint64_t count) {
  // TRANSLATORS: a count in "Left on this computer: %1$s, %2$s, in %3$s".
  return count_text(tr_plural("%d file", "%d files", count), count);
}

std::string counted_text(const char *format, const leftover_t &item) {
  char text[256];
  snprintf(text, sizeof text, format, files_text(item.count).c_str(), size_text(item.size).c_str());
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
    std::string roots;
    for (const std::string &root : leftover_roots(left))
      roots += (roots.empty() ? "" : ", ") + root;
    std::string files = files_text(leftover_count(left));
    char text[4096];
    // TRANSLATORS: on the end panes; %1$s is a count of files ("3 files"),
    // %2$s their size ("1.5 MB"), %3$s the directories that hold them.
    snprintf(text, sizeof text, tr_format("Left on this computer: %1$s, %2$s, in %3$s."),
             files.c_str(), size_text(left.bytes).c_str(), roots.c_str());
    line = text;
  }
  return left.cut ? line + " " + looked_text(left) : line;
}

void add_leftovers(Fl_Browser *list, const leftovers_t &left, size_t max_lines) {
  const std::vector<leftover_t> &sorted = left.found;
  if (!sorted.empty())
    // TRANSLATORS: heading of the end panes' list of what is left on the disk.
    add_bold_line(list, gettext("Left on this computer:"));
  for (size_t i = 0; i < sorted.size() && i < max_lines; i++)
    list->add(
        list_entry(leftover_name(sorted[i].path) + "  (" + leftover_what(sorted[i]) + ")").c_str());
  if (sorted.size() > max_lines)
    list->add(list_entry(
                  // TRANSLATORS: the last line of the list of what is left on
                  // the disk; %d is how many paths it does not show.
                  count_text(tr_format("and %d more"), sorted.size() - max_lines))
                  .c_str());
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
std::string sentence_html(const std::string &text) {
  std::string html = html_text(text);
  size_t last = html.rfind(' ');
  return last == std::string::npos ? html : html.replace(last, 1, "&nbsp;");
}

} // namespace

std::string html_text(const std::string &text) {
  std::string shown;
  append_text(shown, text.data(), text.size());
  std::string html;
  for (char c : shown) {
    switch (c) {
    case '&':
      html += "&amp;";
      break;
    case '<':
      html += "&lt;";
      break;
    case '>':
      html += "&gt;";
      break;
    case '"':
      html += "&quot;";
      break;
    default:
      html += c;
    }
  }
  return html;
}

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
  std::string html = std::string(gettext("<h3>Removing successfully completed</h3>")) + "<p>";
  // TRANSLATORS: on the success pane; %d is a number.
  html += count_line(tr_format("Products removed: %d"), products_in(outcome.removed));
  // TRANSLATORS: on the success pane; %d is a number.
  html += count_line(tr_format("Packages removed: %d"),
                     outcome.removed.size() - products_in(outcome.removed));
  std::vector<gui_dist_t *> removed(outcome.removed.begin(), outcome.removed.end());
  html += html_text(freed_space_text(removed)) + "<br>";
  // TRANSLATORS: followed by a space and a duration such as "2 min 5 s".
  html += line(gettext("Time taken:"), duration_text(outcome.seconds));
  html += html_text(leftover_summary(outcome.left)) + "<br>";
  html += html_text(outcome.log_text) + "</p>";
  RemovingSuccess->value(unbroken_html(html).c_str());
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
  std::string html = gettext("<h3>Removing error</h3>\n<p>During the Tarvel for Linux "
                             "uninstallation an error occurred:</p>");
  const std::string end = "</p>";
  if (html.size() >= end.size() && html.compare(html.size() - end.size(), end.size(), end) == 0)
    html.resize(html.size() - end.size());
  html += "<br>";
  html += sentence_html(outcome.failed) + "<br>";
  if (!outcome.last_output.empty())
    // TRANSLATORS: followed by a space and the last line the failing
    // script or rpm printed.
    html += line(gettext("Its last output:"), outcome.last_output);
  // A line of its own: run on after the log's path, the sentence read as
  // part of it. One paragraph still, without a blank line between.
  html += html_text(outcome.log_text) + "<br>";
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
  html += html_text(next) + "</p>";
  ErrorText->value(unbroken_html(html).c_str());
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
