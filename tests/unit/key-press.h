// A key pressed as the toolkit delivers it to a window, for tests that
// drive the window without an X server's keyboard.
#ifndef KEY_PRESS_H
#define KEY_PRESS_H

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

inline void press_key(Fl_Window *window, int keysym, int state = 0) {
  static char text[] = "";
  Fl::e_keysym = keysym;
  Fl::e_state = state;
  Fl::e_text = text;
  Fl::e_length = 0;
  Fl::handle(FL_KEYBOARD, window);
}

#endif
