// What was copied stays on the clipboard after the program ends: the
// desktop's clipboard manager is given it first.
#ifndef CLIPBOARD_HANDOFF_H
#define CLIPBOARD_HANDOFF_H

#include <string>

// Puts TEXT on the clipboard, and keeps it for the manager.
void copy_to_clipboard(const std::string &text);
// If the program owns the clipboard and the desktop has a clipboard manager,
// hides the windows and lets the manager take a copy, for at most a couple of
// seconds; returns at once otherwise.
void hand_over_clipboard();

#endif
