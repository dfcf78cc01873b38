// The lists of units the panes show: what Remove takes away (welcome), what
// went (success), what went and what is left (error).
#ifndef UNIT_LIST_H
#define UNIT_LIST_H

#include "tuv.h"

#include <string>

class Fl_Browser;

// FORMAT, a printf format of one %d, with N.
std::string count_text(const char *format, size_t n);
// A unit as the lists name it: a product by its title and version, a
// package by its summary, then its name and version.
std::string unit_title(const gui_dist_t *dist);
// A bold heading, in rows where it holds line feeds, and the units under
// it, after a blank line when the list holds something already; nothing for
// no units.
void add_unit_group(Fl_Browser *list, const char *heading, const gui_dist_list &units);
struct plan_headings {
  const char *products, *packages, *system;
};
// The headings of what Remove will take away, and of what it took.
plan_headings welcome_headings();
plan_headings removed_headings();
// The plan in the order it is carried out: products, then the packages of
// each database, each group under its heading.
void add_plan(Fl_Browser *list, const plan_headings &headings, const gui_dist_list &selected,
              const gui_dist_list &selected_rpm, const gui_dist_list &selected_rpm_sys);
// A line of its own in bold after a blank line.
void add_bold_line(Fl_Browser *list, const std::string &text);
// What Remove does, in three lines: how many products and packages go, the
// space freed (FREED) and that it is final.
std::string plan_summary(size_t products, size_t packages, const std::string &freed);
// What Remove takes away in the list, and above it how much and the space
// it frees.
void fill_welcome_list(const gui_dist_list &selected, const gui_dist_list &selected_rpm,
                       const gui_dist_list &selected_rpm_sys);

#endif
