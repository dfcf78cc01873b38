#include "unit-list.h"

#include "uninst-desktop.h"

#include <FL/Fl_Browser.H>
#include <libintl.h>

namespace {

std::string product_title(const gui_dist_t *dist) {
  std::string title = dist->name.empty() ? dist->product : dist->name;
  return dist->version.empty() ? title : title + " " + dist->version;
}

} // namespace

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

void fill_welcome_list(const gui_dist_list &selected, const gui_dist_list &selected_rpm,
                       const gui_dist_list &selected_rpm_sys) {
  add_plan(WelcomeList, selected, selected_rpm, selected_rpm_sys);
  add_bold_line(WelcomeList, freed_space_text(Installed));
}
