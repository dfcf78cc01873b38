/*
 * Fills the format with the whole name, then with ever shorter ones, until the width measured in
 * the widget's label font fits.
 */
#include "label-fit.h"

#include "tuv.h"

#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <cstdio>

namespace {

std::string filled(const char *format, const std::string &name, int step, int count) {
  char text[1024];
  snprintf(text, sizeof text, format, name.c_str(), step, count);
  return text;
}

} // namespace

std::string progress_label(const Fl_Widget *widget, const char *format,
                           const std::string &text_name, int step, int count) {
  // fl_width measures in the current font, so this must come first.
  fl_font(widget->labelfont(), widget->labelsize());
  // A zero byte would end the name early.
  std::string name;
  append_text(name, text_name.data(), text_name.size());
  // Measured as it is drawn: as written.
  std::string text = filled(format, name, step, count);
  if (fl_width(text.c_str()) <= widget->w())
    return literal_label(text);
  const char *start = name.c_str();
  const char *end = start + name.size();
  while (end > start) {
    // Steps back one whole character: from the end of "né" (3 bytes) to offset 1.
    end = fl_utf8back(end - 1, start, start + name.size());
    text = filled(format, std::string(start, end) + "\u2026", step, count);
    if (fl_width(text.c_str()) <= widget->w())
      break;
  }
  // If even the bare ellipsis is too wide, that text is still returned.
  return literal_label(text);
}
