// The accessibility bridge: the window's widgets as objects on the desktop's
// accessibility bus, so that a screen reader can read and work the window.
#ifndef A11Y_H
#define A11Y_H

// Puts the program on the accessibility bus when one is found: every
// top-level window from then on, alerts included. Without a bus it does
// nothing and says nothing.
void a11y_start();

#endif
