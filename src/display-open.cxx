// The display opened before the toolkit opens it: the toolkit's own failure
// ends the program with status 1, which is also the end of an alert, so the
// launcher could not tell a display that refused root from a closed alert.
#include "display-open.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>
#include <cstdlib>

void open_display_or_end() {
  Display *display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char *name = XDisplayName(nullptr);
    fprintf(stderr, "tuv: cannot open display %s\n",
            name != nullptr && *name != '\0' ? name : "(none)");
    exit(display_refused_status);
  }
  fl_open_display(display);
}
