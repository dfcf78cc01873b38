#ifndef PANE_TEXT_H
#define PANE_TEXT_H

#include <string>

class Fl_Help_View;

// A help view's text, written once and kept twice: HTML for the view, and
// plain lines, as written, for a screen reader.
struct pane_text_t {
  std::string html;
  std::string plain;
};

// A text of the design, whose catalogs' markup is a heading and paragraphs
// ("<h3>…</h3>", "<p>…</p>"): each of them a line of the plain text.
pane_text_t design_text(const char *html);
// TEXT as a line of its own; HTML_END closes it in the HTML ("<br>", "</p>").
void add_line(pane_text_t &pane, const std::string &text, const char *html_end = "<br>");
// Text as HTML that shows it as written.
std::string html_escaped(const std::string &text);

// Shows PANE in VIEW, its HTML as HTML_SHOWN when given, and keeps its
// plain text for pane_plain_text.
void show_pane_text(Fl_Help_View *view, const pane_text_t &pane, const std::string &html_shown);
void show_pane_text(Fl_Help_View *view, const pane_text_t &pane);
// The plain text VIEW shows, one line a line; empty for a view never shown
// through show_pane_text.
std::string pane_plain_text(const Fl_Help_View *view);

#endif
