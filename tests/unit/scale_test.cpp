// The desktop's scale: how it is read from what a desktop sets, fitted to the
// screen, and applied to the real window tree.

// First: FLTK's drawing header brings in Xlib, whose macros break GoogleTest's.
#include <gtest/gtest.h>

#include "uninst-desktop.h"
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ScaleCase {
  const char *what;
  const char *resources;
  const char *gdk_scale;
  double expected;
};

TEST(DesktopScale, FromTheResourcesAndGdkScale) {
  const ScaleCase cases[] = {
      {"nothing set", nullptr, nullptr, 1},
      {"96 dpi", "Xft.dpi:\t96\n", nullptr, 1},
      {"144 dpi", "Xft.dpi:\t144\n", nullptr, 1.5},
      {"192 dpi", "Xft.dpi:\t192\n", nullptr, 2},
      {"120 dpi", "Xft.dpi: 120\n", nullptr, 1.25},
      {"to the nearest quarter, up", "Xft.dpi: 110\n", nullptr, 1.25},
      {"to the nearest quarter, down", "Xft.dpi: 100\n", nullptr, 1},
      {"a fraction", "Xft.dpi: 144.0\n", nullptr, 1.5},
      {"never below 1", "Xft.dpi: 72\n", nullptr, 1},
      {"never above 3", "Xft.dpi: 960\n", nullptr, 3},
      {"not a number", "Xft.dpi: big\n", nullptr, 1},
      {"a number with rubbish after it", "Xft.dpi: 192px\n", nullptr, 1},
      {"among other resources",
       "Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", nullptr, 2},
      {"a loose binding", "*dpi: 144\n", nullptr, 1.5},
      {"another program's dpi", "Xcursor.dpi: 192\n", nullptr, 1},
      {"GDK_SCALE alone", nullptr, "2", 2},
      {"GDK_SCALE above Xft.dpi", "Xft.dpi: 144\n", "2", 2},
      {"Xft.dpi above GDK_SCALE", "Xft.dpi: 192\n", "1", 2},
      {"GDK_SCALE not a number", nullptr, "two", 1},
      {"GDK_SCALE empty", nullptr, "", 1},
      {"GDK_SCALE zero", "Xft.dpi: 144\n", "0", 1.5},
  };
  for (const ScaleCase &c : cases)
    EXPECT_EQ(desktop_scale(c.resources, c.gdk_scale), c.expected) << c.what;
}

TEST(DesktopScale, LoweredUntilTheWindowFitsTheScreen) {
  EXPECT_EQ(fit_scale(2, 610, 365, 1600, 1000), 2);
  EXPECT_EQ(fit_scale(2, 610, 365, 1220, 730), 2) << "exactly the screen";
  EXPECT_EQ(fit_scale(2, 610, 365, 1024, 768), 1.5);
  EXPECT_EQ(fit_scale(2, 610, 365, 1600, 700), 1.75) << "the height decides";
  EXPECT_EQ(fit_scale(3, 610, 365, 800, 600), 1.25);
  EXPECT_EQ(fit_scale(2, 610, 365, 600, 300), 1) << "never below 1";
}

// The window tree flattened, each widget with what the scale changes.
struct Seen {
  Fl_Widget *widget;
  int x, y, w, h, labelsize, textsize;
  const Fl_Image *image;
};

void flatten(Fl_Widget *w, std::vector<Seen> &out) {
  int textsize = 0;
  if (auto *b = dynamic_cast<Fl_Browser *>(w))
    textsize = b->textsize();
  if (auto *h = dynamic_cast<Fl_Help_View *>(w))
    textsize = h->textsize();
  out.push_back({w, w->x(), w->y(), w->w(), w->h(), w->labelsize(), textsize, w->image()});
  Fl_Group *g = w->as_group();
  if (g == nullptr || dynamic_cast<Fl_Browser_ *>(w) != nullptr ||
      dynamic_cast<Fl_Help_View *>(w) != nullptr)
    return;
  for (int i = 0; i < g->children(); i++)
    flatten(g->child(i), out);
}

int at(double scale, int v) {
  return static_cast<int>(std::lround(v * scale));
}

bool same_pixels(const Fl_Image *a, const Fl_Image *b) {
  return a->w() == b->w() && a->h() == b->h() && a->d() == b->d() &&
         memcmp(a->data()[0], b->data()[0], static_cast<size_t>(a->w()) * a->h() * a->d()) == 0;
}

class ScaledWindow : public ::testing::TestWithParam<double> {
protected:
  void SetUp() override { fl_open_display(); }
  void TearDown() override { set_scale(1); }
};

// Two windows from the design, one scaled: every widget's edges, label and
// text sizes are the design's at the scale, and each picture is the build's
// render of it at that size.
TEST_P(ScaledWindow, EveryWidgetOfTheDesign) {
  const double scale = GetParam();
  std::vector<Seen> design, shown;
  // Both windows go with the test; the design's globals point into the second.
  std::unique_ptr<Fl_Window> unscaled(make_window());
  flatten(unscaled.get(), design);
  std::unique_ptr<Fl_Window> owned(make_window());
  Fl_Window *window = owned.get();
  set_scale(scale);
  scale_tree(window);
  flatten(window, shown);
  ASSERT_EQ(design.size(), shown.size());
  EXPECT_EQ(shown[0].w, at(scale, design[0].w));
  EXPECT_EQ(shown[0].h, at(scale, design[0].h));
  int pictures = 0;
  for (size_t i = 1; i < design.size(); i++) {
    const Seen &d = design[i], &s = shown[i];
    std::string what = "widget " + std::to_string(i) + " " +
                       (d.widget->label() != nullptr ? d.widget->label() : "");
    // A text keeps its column: the toolkit's fixed margin before it (a help
    // view's 4 pixels, the 3 before a box's label) is not scaled.
    const int inset = dynamic_cast<Fl_Help_View *>(d.widget) != nullptr ? 4
                      : dynamic_cast<Fl_Box *>(d.widget) != nullptr &&
                              (d.widget->align() & FL_ALIGN_INSIDE) != 0 &&
                              (d.widget->align() & FL_ALIGN_LEFT) != 0
                          ? 3
                          : 0;
    EXPECT_EQ(s.x + inset, at(scale, d.x + inset)) << what;
    EXPECT_EQ(s.y, at(scale, d.y)) << what;
    EXPECT_EQ(s.x + s.w, at(scale, d.x + d.w)) << what;
    if (auto *list = dynamic_cast<TextList *>(s.widget)) {
      // A list is cut to whole rows of its scaled text: no row shows in half.
      fl_font(list->textfont(), list->textsize());
      const int row = fl_height();
      EXPECT_EQ((s.h - Fl::box_dh(list->box())) % row, 0) << what;
      EXPECT_LE(s.y + s.h, at(scale, d.y + d.h)) << what;
      EXPECT_GT(s.y + s.h + row, at(scale, d.y + d.h)) << what;
    } else {
      EXPECT_EQ(s.y + s.h, at(scale, d.y + d.h)) << what;
    }
    EXPECT_EQ(s.labelsize, at(scale, d.labelsize)) << what;
    EXPECT_EQ(s.textsize, at(scale, d.textsize)) << what;
    if (d.image == nullptr)
      continue;
    pictures++;
    ASSERT_NE(s.image, nullptr) << what;
    EXPECT_EQ(s.image->w(), at(scale, 90)) << what;
    // Which picture it is, by the design's pixels; then the same picture's
    // render at the scale, pixel for pixel.
    std::string name;
    for (const char *candidate : {"i90", "i901", "i902", "i903"}) {
      Fl_PNG_Image original((std::string(ART_OUTPUT_DIR "/") + candidate + ".png").c_str());
      if (original.fail() == 0 && same_pixels(d.image, &original))
        name = candidate;
    }
    ASSERT_FALSE(name.empty()) << what << " shows no picture of the build";
    std::string file = std::string(ART_OUTPUT_DIR "/scaled/") + name + "-" +
                       std::to_string(std::lround(scale * 100)) + ".png";
    Fl_PNG_Image render(file.c_str());
    ASSERT_EQ(render.fail(), 0) << file;
    EXPECT_TRUE(same_pixels(s.image, &render)) << what << " is not " << file;
  }
  EXPECT_EQ(pictures, 4);
}

INSTANTIATE_TEST_SUITE_P(Steps, ScaledWindow, ::testing::Values(1.25, 1.5, 2.0, 3.0));

TEST(ScaledWindow, NothingChangesAtScaleOne) {
  fl_open_display();
  std::vector<Seen> design, shown;
  // Both windows go with the test; the design's globals point into the second.
  std::unique_ptr<Fl_Window> unscaled(make_window());
  flatten(unscaled.get(), design);
  std::unique_ptr<Fl_Window> owned(make_window());
  Fl_Window *window = owned.get();
  set_scale(1);
  scale_tree(window);
  flatten(window, shown);
  ASSERT_EQ(design.size(), shown.size());
  for (size_t i = 0; i < design.size(); i++) {
    const Seen &d = design[i], &s = shown[i];
    EXPECT_EQ(std::vector<int>({s.x, s.y, s.w, s.h, s.labelsize, s.textsize}),
              std::vector<int>({d.x, d.y, d.w, d.h, d.labelsize, d.textsize}))
        << "widget " << i;
    EXPECT_EQ(s.image, d.image) << "widget " << i;
  }
}

// Icons for a window manager on a scaled desktop: each design size at the
// scale, rendered for it, unless the design has that size already.
TEST(ScaledIcons, EachSizeAtTheScale) {
  const int sizes[] = {16, 22, 48, 64, 96};
  set_scale(1);
  EXPECT_TRUE(scaled_icons(sizes, 5).empty());
  set_scale(2);
  std::vector<Fl_RGB_Image *> icons = scaled_icons(sizes, 5);
  set_scale(1);
  const int want[] = {32, 44, 128, 192};
  ASSERT_EQ(icons.size(), std::size(want));
  for (size_t i = 0; i < icons.size(); i++) {
    EXPECT_EQ(icons[i]->w(), want[i]);
    EXPECT_EQ(icons[i]->h(), want[i]);
    EXPECT_EQ(icons[i]->d(), 4);
    delete icons[i];
  }
}

} // namespace
