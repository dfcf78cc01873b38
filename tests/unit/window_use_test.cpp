// The shown window as a user meets it: text that stays as it was drawn
// however often it is drawn again, and the keyboard: where Tab goes, what
// Return presses, and where the focus shows.

// First: the window's header brings in Xlib, whose macros break GoogleTest's.
#include <gtest/gtest.h>

#include "key-press.h"
#include "label-fit.h"
#include "uninst-desktop.h"
#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Rect {
  int x, y, w, h;
};

// The window's pixels in R as the X server has them, once all that is
// pending is drawn.
std::vector<uint32_t> pixels(const Rect &r) {
  Fl::flush();
  XSync(fl_display, False);
  XImage *image =
      XGetImage(fl_display, fl_xid(UninstallWindow), r.x, r.y, static_cast<unsigned>(r.w),
                static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
  std::vector<uint32_t> out;
  if (image == nullptr)
    return out;
  for (int y = 0; y < r.h; y++)
    for (int x = 0; x < r.w; x++)
      out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
  XDestroyImage(image);
  return out;
}

// How many pixels differ from the first one (the background).
int inked(const std::vector<uint32_t> &p) {
  int n = 0;
  for (uint32_t v : p)
    n += v != p.front() ? 1 : 0;
  return n;
}

class Shown : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    fl_open_display();
    Fl::scheme("gtk+");
    make_window();
    UninstallWindow->show();
    while (!UninstallWindow->visible())
      Fl::wait();
    // The toolkit draws nothing of a window before its first exposure.
    const Rect all{0, 0, UninstallWindow->w(), UninstallWindow->h()};
    for (int i = 0; i < 250 && inked(pixels(all)) == 0; i++)
      Fl::wait(0.02);
  }

  static void on_pane(int pane) {
    Wizard->value(Pane[pane]);
    Fl::flush();
  }
};

// How far apart two pixels of a 24-bit visual are: the largest difference
// of one channel.
int contrast(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

// Whether every pixel of the outermost ring of P (W x H) stands out from the
// list's own background just inside it: a light grey on white reads as no
// edge at all.
bool ring_closed(const std::vector<uint32_t> &p, int w, int h, std::string *where) {
  auto at = [&p, w](int x, int y) {
    return p.at(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x));
  };
  const uint32_t inside = at(2, 2);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      if (x != 0 && y != 0 && x != w - 1 && y != h - 1)
        continue;
      if (contrast(at(x, y), inside) < 64) {
        *where = "pixel " + std::to_string(x) + "," + std::to_string(y);
        return false;
      }
    }
  }
  return true;
}

// Each list's frame is drawn all round, on the pane's white, whether or not
// the list has the keyboard focus: none looks open at an edge.
TEST_F(Shown, ListFramesAreClosedWithAndWithoutFocus) {
  const std::pair<int, Fl_Browser *> lists[] = {
      {0, WelcomeList}, {1, RemoveLog}, {2, SuccessList}, {3, ErrorList}};
  for (const auto &[pane, list] : lists) {
    on_pane(pane);
    const bool was_visible = list->Fl_Widget::visible() != 0;
    // The details take the place of the button that reveals them.
    if (list == RemoveLog)
      MoreInfo->hide();
    list->show();
    for (bool focused : {false, true}) {
      SCOPED_TRACE(std::string(list == WelcomeList   ? "welcome"
                               : list == RemoveLog   ? "details"
                               : list == SuccessList ? "success"
                                                     : "error") +
                   (focused ? ", focused" : ", unfocused"));
      if (focused)
        list->take_focus();
      else
        Fl::focus(nullptr);
      UninstallWindow->redraw();
      const std::vector<uint32_t> p = pixels({list->x(), list->y(), list->w(), list->h()});
      ASSERT_EQ(p.size(), static_cast<size_t>(list->w() * list->h()));
      std::string where;
      EXPECT_TRUE(ring_closed(p, list->w(), list->h(), &where)) << "the frame is open at " << where;
    }
    if (!was_visible)
      list->hide();
    MoreInfo->show();
  }
  Fl::focus(nullptr);
}

// A label drawn over itself without its background first turns heavier with
// every update: its edges' blended pixels darken. The heading and the bar's
// label (drawn outside the bar, on the pane) are redrawn the ways a removal
// redraws them, a thousand times.
TEST_F(Shown, RemovingPaneTextLooksTheSameAfterManyUpdates) {
  on_pane(1);
  RemovePercent->label("Removing packages...");
  RemovePercent->redraw_label();
  int lw = 0, lh = 0;
  fl_font(RemovePercent->labelfont(), RemovePercent->labelsize());
  fl_measure(RemovePercent->label(), lw, lh);
  const struct {
    const char *what;
    Rect area;
  } labels[] = {
      {"heading", {RemovingBox->x(), RemovingBox->y(), RemovingBox->w(), RemovingBox->h()}},
      {"bar label", {RemovePercent->x(), RemovePercent->y() - lh, lw, lh}},
  };
  std::vector<std::vector<uint32_t>> first;
  for (const auto &l : labels) {
    first.push_back(pixels(l.area));
    ASSERT_GT(inked(first.back()), 20)
        << l.what << ": nothing drawn to compare " << first.back().size();
  }
  for (int update = 1; update < 1000; update++) {
    RemovePercent->value(static_cast<float>(update % 100));
    RemovePercent->redraw();
    Pane[1]->redraw();
    RemovingBox->redraw();
    Fl::flush();
  }
  for (size_t i = 0; i < std::size(labels); i++)
    EXPECT_TRUE(pixels(labels[i].area) == first[i]) << labels[i].what << " changed";
}

TEST_F(Shown, TabGoesRoundThePaneAndWraps) {
  Fl_Widget *list = WelcomeList, *remove = RemoveButton, *cancel = CancelButton;
  Fl_Widget *details = MoreInfo, *log = RemoveLog;
  Fl_Widget *ok = OKButton, *success = SuccessList;
  Fl_Widget *error = ErrorList, *support = SupportButton, *forum = ForumButton,
            *error_ok = ErrorOKButton;
  const struct {
    const char *what;
    int pane;
    bool details_shown;
    int state;
    std::vector<Fl_Widget *> order;
  } cases[] = {
      {"welcome, Tab", 0, false, 0, {list, remove, cancel, list, remove}},
      {"welcome, Shift+Tab", 0, false, FL_SHIFT, {list, cancel, remove, list, cancel}},
      {"removing, Tab", 1, false, 0, {details, details}},
      {"removing, details shown", 1, true, 0, {details, log, details}},
      {"success, Tab", 2, false, 0, {ok, success, ok}},
      {"error, Tab", 3, false, 0, {error, support, forum, error_ok, error}},
      {"error, Shift+Tab", 3, false, FL_SHIFT, {error, error_ok, forum, support, error}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    on_pane(c.pane);
    MoreInfo->show();
    RemoveLog->hide();
    if (c.details_shown)
      RemoveLog->show();
    ASSERT_TRUE(c.order.front()->take_focus());
    std::vector<Fl_Widget *> seen{Fl::focus()};
    for (size_t i = 1; i < c.order.size(); i++) {
      press_key(UninstallWindow, FL_Tab, c.state);
      seen.push_back(Fl::focus());
    }
    EXPECT_EQ(seen, c.order);
  }
  MoreInfo->show();
  RemoveLog->hide();
}

int Pressed = 0;

void count_press(Fl_Widget *, void *) {
  Pressed++;
}

// Remove starts a removal that cannot be taken back: Return presses it only
// where the user has put the focus on it.
TEST_F(Shown, ReturnPressesOnlyTheFocusedButton) {
  on_pane(0);
  Fl_Callback *remove_cb = RemoveButton->callback();
  Fl_Callback *cancel_cb = CancelButton->callback();
  RemoveButton->callback(count_press);
  CancelButton->callback(count_press);
  const struct {
    Fl_Widget *focus;
    int key;
    int presses;
  } cases[] = {
      {WelcomeList, FL_Enter, 0},     {WelcomeList, FL_KP_Enter, 0}, {RemoveButton, FL_Enter, 1},
      {RemoveButton, FL_KP_Enter, 1}, {CancelButton, FL_Enter, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.focus->label() != nullptr ? c.focus->label() : "list") + " " +
                 std::to_string(c.key));
    ASSERT_TRUE(c.focus->take_focus());
    Pressed = 0;
    press_key(UninstallWindow, c.key);
    EXPECT_EQ(Pressed, c.presses);
  }
  RemoveButton->callback(remove_cb);
  CancelButton->callback(cancel_cb);
}

// The focus shows: the list's frame looks different while it has the focus
// (buttons draw the toolkit's own mark).
TEST_F(Shown, TheListShowsThatItHasTheFocus) {
  on_pane(0);
  const Rect frame{WelcomeList->x(), WelcomeList->y(), WelcomeList->w(), 1};
  ASSERT_TRUE(RemoveButton->take_focus());
  std::vector<uint32_t> without = pixels(frame);
  ASSERT_TRUE(WelcomeList->take_focus());
  std::vector<uint32_t> with = pixels(frame);
  EXPECT_FALSE(with == without);
  ASSERT_TRUE(RemoveButton->take_focus());
  EXPECT_TRUE(pixels(frame) == without) << "the mark stays after the focus has gone";
}

// The text a label draws: "@@" is one "@"; a lone "@" would start a symbol.
std::string drawn_text(const std::string &label) {
  std::string text;
  for (size_t i = 0; i < label.size(); i++) {
    if (label[i] == '@' && (i + 1 == label.size() || label[++i] != '@'))
      ADD_FAILURE() << "a lone @ in " << label;
    text += label[i];
  }
  return text;
}

// The bar's label names the product and the step on one line, as written: a
// name too long for the bar is cut between characters, and an ellipsis says
// so.
TEST(ProgressLabel, NameAndStepOnOneLineCutWithAnEllipsis) {
  fl_open_display();
  if (UninstallWindow == nullptr)
    make_window();
  const char format[] = "Removing %1$s (%2$d of %3$d)...";
  const std::string long_latin(300, 'W');
  std::string long_cyrillic;
  for (int i = 0; i < 200; i++)
    long_cyrillic += "Щ";
  const struct {
    const char *what;
    std::string name;
    std::string shown;
    bool cut;
  } cases[] = {
      {"short", "Tarvel Base", "Tarvel Base", false},
      {"long", long_latin, "", true},
      {"long, two bytes a character", long_cyrillic, "", true},
      {"at signs", "@Tarvel 2.0@rc1@", "@Tarvel 2.0@rc1@", false},
      {"long, at signs", std::string(300, '@'), "", true},
      {"a zero byte", std::string("Tarvel\0Base", 11), "Tarvel\uFFFDBase", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string label = progress_label(RemovePercent, format, c.name, 3, 6);
    const std::string text = drawn_text(label);
    const std::string tail = " (3 of 6)...";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "the step is kept";
    EXPECT_EQ(text.rfind("Removing ", 0), 0U);
    fl_font(RemovePercent->labelfont(), RemovePercent->labelsize());
    EXPECT_LE(fl_width(text.c_str()), RemovePercent->w()) << text;
    EXPECT_EQ(fl_utf8test(text.c_str(), static_cast<unsigned>(text.size())) != 0, true)
        << "cut inside a character";
    const std::string ellipsis = "\u2026" + tail;
    const bool ends_cut =
        text.size() > ellipsis.size() &&
        text.compare(text.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    EXPECT_EQ(ends_cut, c.cut) << text;
    if (!c.cut) {
      EXPECT_EQ(text, "Removing " + c.shown + tail);
    } else {
      // Cut no more than needed: one character more would not fit.
      EXPECT_GT(fl_width(text.c_str()) + 2 * fl_width("W"), RemovePercent->w() - fl_width("\u2026"))
          << text;
    }
  }
}

} // namespace
