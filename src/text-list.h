// A list of text lines that people can read with the keyboard and copy.
#ifndef TEXT_LIST_H
#define TEXT_LIST_H

#include <FL/Fl_Browser.H>

#include <string>

// Shows where the keyboard focus is (its frame in the selection colour);
// Ctrl+A selects every line, Ctrl+C copies the selected lines (all of them
// when none is), and the right button's menu copies all of them, each line
// as the list shows it, to the clipboard.
class TextList : public Fl_Browser {
public:
  TextList(int X, int Y, int W, int H, const char *L = nullptr);
  int handle(int event) override;
  void draw() override;
  void select_all();
  // The lines as shown, each ended by a newline.
  std::string shown_lines(bool selected_only) const;
  void copy_lines(bool selected_only) const;

protected:
  // The lines stand off the frame as a desktop's lists do; the toolkit's
  // own 3 pixels left them crowding it.
  void item_draw(void *item, int X, int Y, int W, int H) const override;
  int item_width(void *item) const override;
};

// A list's frame: a grey line all round, which the pane's white never hides.
Fl_Boxtype list_frame();
// The height of a list that shows ROWS lines of its text, frame included.
int rows_height(const Fl_Browser *list, int rows);
// The rows of LIST's text that fit HEIGHT, frame included.
int rows_in(const Fl_Browser *list, int height);

// LIST as tall as the whole rows that fit HEIGHT: no row is cut at the bottom.
void fit_rows(Fl_Browser *list, int height);

// An entry's text as a list shows it: without the leading format codes.
const char *shown_text(const char *entry, char format_char);

#endif
