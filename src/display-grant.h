// Whether root may use the user's display as it is, and the one entry that
// lets it when not: the X server's own "localuser:root".
#ifndef DISPLAY_GRANT_H
#define DISPLAY_GRANT_H

#include <string>

// Xlib's display, named without its header's macros (None, Bool, Status).
struct _XDisplay;
using Display = _XDisplay;

// Whether NAME ("[host]:display[.screen]") is reached through a local socket:
// no host, or "unix". Any other host is a network display.
bool local_display(const std::string &name);
// The user's Xauthority file (absolute) when it holds a cookie for the local
// display NAME, else "".
std::string cookie_file(const std::string &name);
// Whether DISPLAY admits root's local connections without a cookie: access
// control off, every local connection admitted, or root's entry there.
bool root_admitted(Display *display);
// Adds or removes root's entry; true when the server took the change.
bool set_root_entry(Display *display, bool present);

#endif
