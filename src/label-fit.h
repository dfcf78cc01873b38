// Labels cut to the one line their widget has room for.
#ifndef LABEL_FIT_H
#define LABEL_FIT_H

#include <string>

class Fl_Widget;

// FORMAT (positional: %1$s the name, %2$d the step, %3$d the count) filled
// in, with NAME cut at a character boundary and ended by an ellipsis as far
// as needed for the text to fit the width of WIDGET in its label font; as
// the label's text, which shows the name as written.
std::string progress_label(const Fl_Widget *widget, const char *format, const std::string &name,
                           int step, int count);

#endif
