// What a client of the accessibility bus may do, rule by rule: the states a
// widget is reported with and whether a press or the focus asked for it is
// refused (no more than the mouse could do), and the range of the
// enumerations a Component call carries.
#include "a11y-tree.h"
#include "bus-guard.h"

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <cstring>

namespace {

// The object named NAME under OBJECT, as a client walking the tree finds it.
AtkObject *find(AtkObject *object, const char *name) {
  const char *own = atk_object_get_name(object);
  if (own != nullptr && strcmp(own, name) == 0)
    return object;
  for (gint i = 0; i < atk_object_get_n_accessible_children(object); i++) {
    AtkObject *child = atk_object_ref_accessible_child(object, i);
    if (child == nullptr)
      continue;
    AtkObject *found = find(child, name);
    g_object_unref(child);
    if (found != nullptr)
      return found;
  }
  return nullptr;
}

struct Reported {
  bool showing, sensitive, focusable, press_refused, focus_refused, action_taken;
};

// How the bridge reports the button labelled NAME, and what it answers.
Reported reported(const char *name) {
  a11y_sync();
  AtkObject *object = find(a11y_root(), name);
  EXPECT_NE(object, nullptr) << name;
  if (object == nullptr)
    return {};
  AtkStateSet *states = atk_object_ref_state_set(object);
  Reported r{};
  r.showing = atk_state_set_contains_state(states, ATK_STATE_SHOWING) != 0;
  r.sensitive = atk_state_set_contains_state(states, ATK_STATE_SENSITIVE) != 0 &&
                atk_state_set_contains_state(states, ATK_STATE_ENABLED) != 0;
  r.focusable = atk_state_set_contains_state(states, ATK_STATE_FOCUSABLE) != 0;
  g_object_unref(states);
  r.press_refused = bus_guard_out_of_reach(object, "org.a11y.atspi.Action", "DoAction");
  r.focus_refused = bus_guard_out_of_reach(object, "org.a11y.atspi.Component", "GrabFocus");
  r.action_taken = atk_action_do_action(ATK_ACTION(object), 0) != 0;
  return r;
}

TEST(BusGuard, AWidgetTheMouseCannotReachIsReportedSoAndRefused) {
  a11y_root();
  Fl_Window main_window(300, 200, "Main");
  Fl_Button shown(10, 10, 100, 25, "Shown");
  Fl_Button inactive(10, 40, 100, 25, "Inactive");
  Fl_Button hidden(10, 70, 100, 25, "Hidden");
  main_window.end();
  inactive.deactivate();
  main_window.show();
  Fl::flush();
  Fl::check();

  struct Row {
    const char *name;
    bool showing, sensitive, focusable, refused;
  };
  const Row alone[] = {
      {"Shown", true, true, true, false},
      {"Inactive", true, false, false, true},
  };
  for (const Row &row : alone) {
    Reported r = reported(row.name);
    EXPECT_EQ(r.showing, row.showing) << row.name;
    EXPECT_EQ(r.sensitive, row.sensitive) << row.name;
    EXPECT_EQ(r.focusable, row.focusable) << row.name;
    EXPECT_EQ(r.press_refused, row.refused) << row.name;
    EXPECT_EQ(r.focus_refused, row.refused) << row.name;
    EXPECT_EQ(r.action_taken, !row.refused) << row.name;
  }

  // Hidden once the bridge knows it: still reported, but out of reach.
  ASSERT_FALSE(reported("Hidden").press_refused);
  hidden.hide();
  Reported gone = reported("Hidden");
  EXPECT_FALSE(gone.showing);
  EXPECT_FALSE(gone.sensitive);
  EXPECT_FALSE(gone.focusable);
  EXPECT_TRUE(gone.press_refused);
  EXPECT_FALSE(gone.action_taken);

  // Behind a modal window: out of reach while it is up; its own button is not.
  Fl_Window alert(200, 100, "Alert");
  Fl_Button close(10, 10, 100, 25, "Close");
  alert.end();
  alert.set_modal();
  alert.show();
  Fl::flush();
  Fl::check();
  ASSERT_EQ(Fl::modal(), &alert);
  Reported behind = reported("Shown");
  EXPECT_TRUE(behind.showing);
  EXPECT_FALSE(behind.sensitive);
  EXPECT_FALSE(behind.focusable);
  EXPECT_TRUE(behind.press_refused);
  EXPECT_TRUE(behind.focus_refused);
  EXPECT_FALSE(behind.action_taken);
  Reported on_top = reported("Close");
  EXPECT_TRUE(on_top.sensitive);
  EXPECT_FALSE(on_top.press_refused);
  alert.hide();
  Fl::check();
  EXPECT_FALSE(reported("Shown").press_refused);
  main_window.hide();
  Fl::check();
  a11y_sync();
}

// Other calls are the bridge's to answer: only a press and the focus are
// the guard's.
TEST(BusGuard, OnlyAPressOrTheFocusIsRefused) {
  a11y_root();
  Fl_Window main_window(300, 200, "Other calls");
  Fl_Button inactive(10, 40, 100, 25, "Asleep");
  main_window.end();
  inactive.deactivate();
  main_window.show();
  Fl::check();
  a11y_sync();
  AtkObject *object = find(a11y_root(), "Asleep");
  ASSERT_NE(object, nullptr);
  EXPECT_FALSE(bus_guard_out_of_reach(object, "org.a11y.atspi.Component", "GetExtents"));
  EXPECT_FALSE(bus_guard_out_of_reach(object, "org.a11y.atspi.Accessible", "GetName"));
  EXPECT_TRUE(bus_guard_out_of_reach(object, "org.a11y.atspi.Action", "DoAction"));
  main_window.hide();
  Fl::check();
  a11y_sync();
}

struct EnumCase {
  const char *member;
  int ints_before, ints_after; // int32 arguments around the enumeration
  dbus_uint32_t value;
  bool in_range;
};

DBusMessage *component_call(const EnumCase &c) {
  DBusMessage *m = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/1",
                                                "org.a11y.atspi.Component", c.member);
  dbus_int32_t zero = 0;
  for (int i = 0; i < c.ints_before; i++)
    dbus_message_append_args(m, DBUS_TYPE_INT32, &zero, DBUS_TYPE_INVALID);
  dbus_message_append_args(m, DBUS_TYPE_UINT32, &c.value, DBUS_TYPE_INVALID);
  for (int i = 0; i < c.ints_after; i++)
    dbus_message_append_args(m, DBUS_TYPE_INT32, &zero, DBUS_TYPE_INVALID);
  return m;
}

TEST(BusGuard, EnumerationsOutOfTheirRangeAreRefused) {
  const EnumCase cases[] = {
      {"GetExtents", 0, 0, ATK_XY_SCREEN, true},
      {"GetExtents", 0, 0, ATK_XY_PARENT, true},
      {"GetExtents", 0, 0, ATK_XY_PARENT + 1, false},
      {"GetPosition", 0, 0, 0xffffffffU, false},
      {"Contains", 2, 0, ATK_XY_WINDOW, true},
      {"Contains", 2, 0, 0x7fffffff, false},
      {"GetAccessibleAtPoint", 2, 0, ATK_XY_PARENT + 1, false},
      {"SetExtents", 4, 0, ATK_XY_PARENT + 1, false},
      {"SetPosition", 2, 0, ATK_XY_PARENT, true},
      {"ScrollToPoint", 0, 2, ATK_XY_PARENT + 1, false},
      {"ScrollTo", 0, 0, ATK_SCROLL_ANYWHERE, true},
      {"ScrollTo", 0, 0, ATK_SCROLL_ANYWHERE + 1, false},
      // Another call, or the same name with other arguments, is not the
      // guard's to judge.
      {"GetSize", 0, 0, 99, true},
      {"GetExtents", 1, 0, 99, true},
  };
  for (const EnumCase &c : cases) {
    DBusMessage *m = component_call(c);
    EXPECT_EQ(bus_guard_in_range(m, c.member), c.in_range) << c.member << " " << c.value;
    dbus_message_unref(m);
  }
}

} // namespace
