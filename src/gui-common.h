// The link-styled button of the error pane; the inventory and the start-up
// helpers are declared in tuv.h.
#ifndef GUI_COMMON_H
#define GUI_COMMON_H

#include "tuv.h"
#include "tuvstring.h"

#include <FL/Fl_Button.H>

// A button drawn as a hyperlink; the pointer becomes a hand over it.
class URLButton : public Fl_Button {
public:
  URLButton(int x, int y, int w, int h, const char *label = nullptr);
  int handle(int e) override;
};

#endif
