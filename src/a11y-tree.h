// The accessibility bridge's object tree: one object for each widget a
// screen reader needs, and one for each line of a list, kept in step with
// the window by comparing it with what was last reported.
#ifndef A11Y_TREE_H
#define A11Y_TREE_H

#include <atk/atk.h>

// The application's object, whose children are the shown windows.
AtkObject *a11y_root();
// Reports every change since the last call: what is shown, names, values,
// focus, new list lines (one event per list per call), windows that came
// and went.
void a11y_sync();

// The windows and the focus are reported anew by the next sync: events
// sent before a screen reader listened were never sent at all.
void a11y_report_again();

// The first object, of those the tree keeps, that MATCH takes.
AtkObject *a11y_find(bool (*match)(AtkObject *, const void *), const void *data);
// While a call from the bus walks the children of lists, each list offers
// only a bounded run of lines around those it shows; every other call sees
// all of them.
void a11y_bound_lists(bool bounded);

#endif
