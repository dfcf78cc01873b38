// Alerts: the refusals and failures that end the program before or instead
// of the window, in a box that fits the screen and speaks the window's
// language and scale.
#ifndef ALERT_H
#define ALERT_H

#include <cstddef>
#include <string>

// TEXT broken into lines of at most WIDTH characters: at spaces, a word
// longer than a line after its slashes (a path), or else where it must.
// Its own line breaks stay.
std::string wrap_text(const std::string &text, size_t width);
// What an alert's sign says: that something went wrong, or only how it is.
enum class alert_sign { error, information };
// An alert that shows TEXT as written, with SIGN and a Close button, as a
// dialog over the window at its scale; it returns once the alert is closed,
// true when ACTION, a second button's label, was the one pressed.
bool literal_alert(const std::string &text, alert_sign sign = alert_sign::error,
                   const char *action = nullptr);

#endif
