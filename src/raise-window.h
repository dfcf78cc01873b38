// Another instance's window, brought to the front as a taskbar would: a
// second start finds the first one's window where it can be seen.
#ifndef RAISE_WINDOW_H
#define RAISE_WINDOW_H

#include <X11/Xlib.h>
#include <sys/types.h>

// Asks the window manager to activate the top-level window of process PID
// (by its _NET_WM_PID); with no window manager, raises it. Whether one was
// found.
bool raise_window_of(pid_t pid);
// Marks WINDOW as ours, so that a second instance can find it.
void mark_window_pid(Window window);

#endif
