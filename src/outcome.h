// The last two panes: what a removal did, after a success or a failure.
#ifndef OUTCOME_H
#define OUTCOME_H

#include "tuv.h"

#include <string>

class Fl_Browser;
class Fl_Help_View;

struct outcome_t {
  // What went, in the order it went, and what is still installed.
  gui_dist_list removed;
  gui_dist_list remaining;
  double seconds = 0;
  // Where the log is, or why it is not whole.
  std::string log_text;
  // After a failure: the unit, how it ended and the last line it printed.
  std::string failed_unit;
  std::string failed_how;
  std::string last_output;
};

void show_success(const outcome_t &outcome);
void show_failure(const outcome_t &outcome);

// Text as HTML that shows it as written.
std::string html_text(const std::string &text);
// A duration for people: "14 s", "2 min 5 s", "1 h 3 min".
std::string duration_text(double seconds);
// VIEW's text above LIST, both between VIEW's top and BOTTOM: the view as
// tall as its text (it scrolls only beyond MAX_H), the list below it.
void stack_text_and_list(Fl_Help_View *view, Fl_Browser *list, int bottom, int max_h);

#endif
