// The last two panes: what a removal did, after a success or a failure.
#ifndef OUTCOME_H
#define OUTCOME_H

#include "leftovers.h"
#include "tuv.h"

#include <string>

class Fl_Browser;
class Fl_Help_View;

struct outcome_t {
  // What went, in the order it went, and what is still installed.
  gui_dist_list removed;
  gui_dist_list remaining;
  // The product whose script failed once it ran: part of it went.
  gui_dist_list partly;
  double seconds = 0;
  // Where the log is, or why it is not whole; whether there is one to send.
  std::string log_text;
  bool has_log = true;
  // After a failure: what failed and how, as a sentence, and the last line
  // it printed.
  std::string failed;
  std::string last_output;
  // What of the suite the look found on the disk afterwards.
  leftovers_t left;
};

void show_success(const outcome_t &outcome);
void show_failure(const outcome_t &outcome);
// The line that says what is left on the disk, or that nothing is.
std::string leftover_summary(const leftovers_t &left);
// Under a heading after a blank line, what is left, by its directory and
// largest first, each with its size: at most MAX_LINES, then a line that says
// how many more, and whether the look stopped early. Nothing when nothing is.
void add_leftovers(Fl_Browser *list, const leftovers_t &left, size_t max_lines);

// A duration for people: "14 s", "2 min 5 s", "1 h 3 min".
std::string duration_text(double seconds);
// VIEW's text above LIST, both between VIEW's top and BOTTOM: the view as
// tall as its text (it scrolls only beyond MAX_H), the list below it.
void stack_text_and_list(Fl_Help_View *view, Fl_Browser *list, int bottom, int max_h);

#endif
