// Another instance's window, brought to the front as a taskbar would: a
// second start finds the first one's window where it can be seen.
#ifndef RAISE_WINDOW_H
#define RAISE_WINDOW_H

#include <X11/Xlib.h>
#include <sys/types.h>

// The X class of the program's window, by which a second start knows it.
extern const char window_class[];

// Asks the window manager to activate WINDOW (with no window manager,
// raises it), once it is known to be ours: the program's class and
// _NET_WM_PID PID. Whether it was.
bool raise_window(Window window, pid_t pid);
// Marks WINDOW as ours, so that a second instance can check it.
void mark_window_pid(Window window);

#endif
