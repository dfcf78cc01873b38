#include "unit-list.h"
#include "translation.h"

#include "uninst-desktop.h"

#include <FL/Fl_Browser.H>
#include <libintl.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

std::string product_title(const gui_dist_t *dist) {
  std::string title = dist->name.empty() ? dist->product : dist->name;
  return dist->version.empty() ? title : title + " " + dist->version;
}

} // namespace

std::string count_text(const char *format, size_t n) {
  char text[256];
  snprintf(text, sizeof text, format, static_cast<int>(std::min<size_t>(n, INT_MAX)));
  return text;
}

std::string unit_title(const gui_dist_t *dist) {
  return dist->type == PACKAGE_PORTABLE ? product_title(dist) : rpm_identifier(dist);
}

void add_unit_group(Fl_Browser *list, const char *heading, const gui_dist_list &units) {
  if (units.empty())
    return;
  if (list->size() > 0)
    list->add("");
  list->add(("@b" + list_entry(heading)).c_str());
  for (const gui_dist_t *dist : units)
    list->add(list_entry(unit_title(dist)).c_str());
}

void add_plan(Fl_Browser *list, const gui_dist_list &selected, const gui_dist_list &selected_rpm,
              const gui_dist_list &selected_rpm_sys) {
  // TRANSLATORS: headings of the list of what Remove takes away.
  add_unit_group(list, gettext("Products, in the order of removal:"), selected);
  // TRANSLATORS: "Tarvel" is the suite's name; keep it as it is.
  add_unit_group(list, gettext("Packages in the Tarvel package database:"), selected_rpm);
  // TRANSLATORS: "Quendrasol" is the vendor's name; keep it as it is.
  add_unit_group(list, gettext("Quendrasol packages in the system database:"), selected_rpm_sys);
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
  add_plan(WelcomeList, selected, selected_rpm, selected_rpm_sys);
  const std::string freed = space_to_free_text(Installed);
  add_bold_line(WelcomeList, freed);
  WelcomeSummary->copy_label(
      plan_summary(selected.size(), selected_rpm.size() + selected_rpm_sys.size(), freed).c_str());
}
