// A pane of the wizard that keeps the keyboard on its own controls.
#ifndef FOCUS_PANE_H
#define FOCUS_PANE_H

#include <FL/Fl_Group.H>

// Tab and Shift+Tab go round the pane's controls in the design's order and
// wrap at either end; Return presses the button that has the focus, and
// only that one.
class FocusPane : public Fl_Group {
public:
  FocusPane(int X, int Y, int W, int H, const char *L = nullptr);
  int handle(int event) override;
};

#endif
