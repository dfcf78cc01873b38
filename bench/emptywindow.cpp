// The toolkit's own start-up, the floor under the program's fixed cost: a
// window of the same size, title, class, scheme and background, showing one
// label and nothing found to fill it.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>

int main() {
  Fl::background(230, 230, 230);
  Fl::scheme("gtk+");
  Fl_Double_Window window(610, 365, "Tarvel for Linux");
  Fl_Box label(165, 20, 330, 130, "Removing all Tarvel products");
  window.end();
  window.xclass("Tarvel for Linux");
  window.show();
  return Fl::run();
}
