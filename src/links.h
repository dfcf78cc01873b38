// Where the error pane's links lead. The program runs as root, and a web
// browser started as root would run with the user's display and root's
// rights: a click shows the address and puts it on the clipboard instead.
#ifndef LINKS_H
#define LINKS_H

class Fl_Button;
class Fl_Window;

// The addresses a build was configured with.
extern const char support_url[];
extern const char forum_url[];

// A click on BUTTON shows ADDRESS (static storage) in a small dialog and puts
// it on the clipboard; hovering shows it as a tooltip.
void link_to(Fl_Button *button, const char *address);
// The dialog, once a link has been clicked; null before.
Fl_Window *link_dialog();

#endif
