/*
 * Builds a pane's text as HTML and plain lines side by side, then gives the HTML to the view and
 * stores the plain half under the view's pointer. Callers start from design_text, append with
 * add_line and finish with show_pane_text; pane_plain_text looks the plain half up by that same
 * pointer.
 */
#include "pane-text.h"
#include "tuv.h"

#include <FL/Fl_Help_View.H>

#include <map>

namespace {

// Allocated once and never freed, so the map outlives static destruction at exit.
std::map<const Fl_Help_View *, std::string> &plain_texts() {
  static auto &texts = *new std::map<const Fl_Help_View *, std::string>;
  return texts;
}

void end_line(std::string &plain) {
  if (!plain.empty() && plain.back() != '\n')
    plain += '\n';
}

} // namespace

pane_text_t design_text(const char *html) {
  pane_text_t pane{html, ""};
  std::string tag;
  bool in_tag = false;
  for (const char *p = html; *p != '\0'; p++) {
    if (*p == '<') {
      in_tag = true;
      tag.clear();
    } else if (*p == '>') {
      in_tag = false;
      // Only these closing tags end a plain line: "<h3>A</h3>\n<p>B</p>" becomes "A\nB\n", the
      // newline between the tags being skipped.
      if (tag == "/h3" || tag == "/p")
        end_line(pane.plain);
    } else if (in_tag) {
      tag += *p;
    } else if (*p != '\n') {
      pane.plain += *p;
    }
  }
  return pane;
}

std::string html_escaped(const std::string &text) {
  std::string shown;
  append_text(shown, text.data(), text.size());
  std::string html;
  for (char c : shown) {
    switch (c) {
    case '&':
      html += "&amp;";
      break;
    case '<':
      html += "&lt;";
      break;
    case '>':
      html += "&gt;";
      break;
    case '"':
      html += "&quot;";
      break;
    default:
      html += c;
    }
  }
  return html;
}

void add_line(pane_text_t &pane, const std::string &text, const char *html_end) {
  pane.html += html_escaped(text) + html_end;
  end_line(pane.plain);
  append_text(pane.plain, text.data(), text.size());
  pane.plain += '\n';
}

void show_pane_text(Fl_Help_View *view, const pane_text_t &pane, const std::string &html_shown) {
  view->value(html_shown.c_str());
  std::string plain = pane.plain;
  // Trimmed on a copy: the caller's pane keeps its trailing newlines.
  while (!plain.empty() && plain.back() == '\n')
    plain.pop_back();
  plain_texts()[view] = plain;
}

void show_pane_text(Fl_Help_View *view, const pane_text_t &pane) {
  show_pane_text(view, pane, pane.html);
}

std::string pane_plain_text(const Fl_Help_View *view) {
  auto it = plain_texts().find(view);
  return it != plain_texts().end() ? it->second : "";
}
