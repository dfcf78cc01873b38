#include "unit-list.h"
#include "translation.h"

#include "uninst-desktop.h"

#include <FL/Fl_Browser.H>
#include <libintl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

std::string product_title(const gui_dist_t *dist) {
  std::string title = dist->name.empty() ? dist->product : dist->name;
  return dist->version.empty() ? title : title + " " + dist->version;
}

// By what it is for, as its summary says, then by the name and version a
// person can look up; an epoch and a release mean nothing to a reader.
std::string package_title(const gui_dist_t *dist) {
  std::string id = dist->version.empty() ? dist->product : dist->product + " " + dist->version;
  return dist->name.empty() ? id : dist->name + " (" + id + ")";
}

} // namespace

std::string count_text(const char *format, size_t n) {
  char text[256];
  snprintf(text, sizeof text, format, static_cast<int>(std::min<size_t>(n, INT_MAX)));
  return text;
}

// Another vendor's texts: a line feed or an escape sequence in a summary
// must not break or paint over the list.
std::string unit_title(const gui_dist_t *dist) {
  return one_row(dist->type == PACKAGE_PORTABLE ? product_title(dist) : package_title(dist));
}

void add_unit_group(Fl_Browser *list, const char *heading, const gui_dist_list &units) {
  if (units.empty())
    return;
  if (list->size() > 0)
    list->add("");
  // A heading too long for one row breaks where its translation says.
  for (const char *row = heading;; row++) {
    const char *end = strchr(row, '\n');
    list->add(("@b" + list_entry(end == nullptr ? row : std::string(row, end))).c_str());
    if (end == nullptr)
      break;
    row = end;
  }
  for (const gui_dist_t *dist : units)
    list->add(list_entry(unit_title(dist)).c_str());
}

void add_plan(Fl_Browser *list, const plan_headings &headings, const gui_dist_list &selected,
              const gui_dist_list &selected_rpm, const gui_dist_list &selected_rpm_sys) {
  add_unit_group(list, headings.products, selected);
  add_unit_group(list, headings.packages, selected_rpm);
  add_unit_group(list, headings.system, selected_rpm_sys);
}

plan_headings welcome_headings() {
  return {
      // TRANSLATORS: headings of the list of what Remove takes away.
      gettext("Products, in the order of removal:"),
      // TRANSLATORS: "Tarvel" is the suite's name; keep it as it is.
      gettext("Packages in the Tarvel package database:"),
      // TRANSLATORS: the first place the vendor's name shows, so it says who
      // that is; keep "Quendrasol" and "Tarvel" as they are. The line feed
      // breaks the heading into two rows of the list: put it where the
      // sentence breaks best, each row at most as long as the longer one here.
      gettext("Packages of Quendrasol, the maker of Tarvel,\nin the system's package database:"),
  };
}

plan_headings removed_headings() {
  return {
      // TRANSLATORS: headings of the success pane's list of what went.
      gettext("Removed products:"),
      // TRANSLATORS: "Tarvel" is the suite's name; keep it as it is.
      gettext("Removed from the Tarvel package database:"),
      // TRANSLATORS: as "Packages of Quendrasol, the maker of Tarvel,\nin the
      // system's package database:", after the removal; the line feed breaks
      // it into two rows.
      gettext("Removed packages of Quendrasol, the maker of Tarvel,\nfrom the system's package "
              "database:"),
  };
}

void add_bold_line(Fl_Browser *list, const std::string &text) {
  list->add("");
  list->add(("@b" + list_entry(text)).c_str());
}

std::string plan_summary(size_t products, size_t packages, const std::string &freed) {
  const std::string counts[] = {
      // TRANSLATORS: counts in the line "To be removed: %1$s and %2$s.".
      count_text(tr_plural("%d product", "%d products", products), products),
      // TRANSLATORS: counts in the line "To be removed: %1$s and %2$s.".
      count_text(tr_plural("%d package", "%d packages", packages), packages)};
  char line[1024];
  if (products > 0 && packages > 0)
    // TRANSLATORS: %1$s is a count of products ("3 products"), %2$s one of
    // packages ("5 packages").
    snprintf(line, sizeof line, tr_format("To be removed: %1$s and %2$s."), counts[0].c_str(),
             counts[1].c_str());
  else
    // TRANSLATORS: %s is a count of products or of packages ("3 products").
    snprintf(line, sizeof line, tr_format("To be removed: %s."),
             counts[products > 0 ? 0 : 1].c_str());
  return std::string(line) + "\n" + freed + "\n" + gettext("This cannot be undone.");
}

void fill_welcome_list(const gui_dist_list &selected, const gui_dist_list &selected_rpm,
                       const gui_dist_list &selected_rpm_sys) {
  add_plan(WelcomeList, welcome_headings(), selected, selected_rpm, selected_rpm_sys);
  // Said once, above the list.
  const std::string freed = space_to_free_text(Installed);
  WelcomeSummary->copy_label(
      plan_summary(selected.size(), selected_rpm.size() + selected_rpm_sys.size(), freed).c_str());
}
