// The program's own connection to the display, opened before the toolkit's,
// so that a display that refuses it ends it in a way the launcher can tell.
#ifndef DISPLAY_OPEN_H
#define DISPLAY_OPEN_H

// The exit status of a program that could not open its display.
const int display_refused_status = 3;

// Opens DISPLAY for the toolkit; when that fails, says so on standard error
// and ends the program with display_refused_status.
void open_display_or_end();

#endif
