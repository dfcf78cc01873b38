// The keyboard for a window that appears on an X server without a window manager.
#ifndef INPUT_FOCUS_H
#define INPUT_FOCUS_H

#include <FL/Fl_Window.H>

// Gives the shown window the X input focus when no window manager runs,
// once it is mapped; under a window manager it does nothing.
void focus_without_wm(Fl_Window *window);

#endif
