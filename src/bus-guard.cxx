// A filter on the bridge's connection. The bridge checks the interface an
// object implements only with a GLib critical, passes enumerations through
// unchecked, and would serve a connection of its own outside this filter.
#include "bus-guard.h"
#include "a11y-tree.h"

#include <atk/atk.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char objects[] = "/org/a11y/atspi/accessible/";

// What the connection may hold in each direction: a client that sends
// calls and never reads their replies would otherwise grow root without
// limit. Far above what a screen reader leaves waiting.
const long outgoing_bound = 8L * 1024 * 1024;
const long received_bound = 4L * 1024 * 1024;
const long message_bound = 1024L * 1024;
bool overflowed = false;
const char atspi[] = "org.a11y.atspi.";

// The ATK interface behind each AT-SPI interface the bridge serves only for
// objects that implement it.
GType interface_type(const char *name) {
  static const struct {
    const char *name;
    GType (*type)();
  } table[] = {
      {"Action", atk_action_get_type},       {"Component", atk_component_get_type},
      {"Document", atk_document_get_type},   {"EditableText", atk_editable_text_get_type},
      {"Hyperlink", atk_hyperlink_get_type}, {"Hypertext", atk_hypertext_get_type},
      {"Image", atk_image_get_type},         {"Selection", atk_selection_get_type},
      {"Table", atk_table_get_type},         {"TableCell", atk_table_cell_get_type},
      {"Text", atk_text_get_type},           {"Value", atk_value_get_type},
  };
  if (strncmp(name, atspi, sizeof atspi - 1) != 0)
    return 0;
  for (const auto &entry : table)
    if (strcmp(name + sizeof atspi - 1, entry.name) == 0)
      return entry.type();
  return 0;
}

// An enumeration among a call's arguments: its place and largest value.
struct enum_arg_t {
  const char *method, *signature;
  int index;
  dbus_uint32_t largest;
};

// Component's calls, whose coordinate type (screen, window, parent) and
// scroll type the toolkit's side reads as an enumeration.
const enum_arg_t component_enums[] = {
    {"GetExtents", "u", 0, ATK_XY_PARENT},      {"GetPosition", "u", 0, ATK_XY_PARENT},
    {"Contains", "iiu", 2, ATK_XY_PARENT},      {"GetAccessibleAtPoint", "iiu", 2, ATK_XY_PARENT},
    {"SetExtents", "iiiiu", 4, ATK_XY_PARENT},  {"SetPosition", "iiu", 2, ATK_XY_PARENT},
    {"ScrollToPoint", "uii", 0, ATK_XY_PARENT}, {"ScrollTo", "u", 0, ATK_SCROLL_ANYWHERE},
};

} // namespace

bool bus_guard_in_range(DBusMessage *message, const char *member) {
  for (const enum_arg_t &arg : component_enums) {
    if (strcmp(member, arg.method) != 0 || !dbus_message_has_signature(message, arg.signature))
      continue;
    DBusMessageIter iter;
    dbus_message_iter_init(message, &iter);
    for (int i = 0; i < arg.index; i++)
      dbus_message_iter_next(&iter);
    dbus_uint32_t value = 0;
    dbus_message_iter_get_basic(&iter, &value);
    return value <= arg.largest;
  }
  return true;
}

namespace {

// The bridge names an object by the number it keeps on it.
bool has_id(AtkObject *object, const void *id) {
  void *data = g_object_get_data(G_OBJECT(object), "spi-dbus-id");
  return data != nullptr && GPOINTER_TO_INT(data) == *static_cast<const int *>(id);
}

AtkObject *object_at(const char *path) {
  const char *rest = path + sizeof objects - 1;
  if (strcmp(rest, "root") == 0)
    return atk_get_root();
  char *end = nullptr;
  long id = strtol(rest, &end, 10);
  if (end == rest || *end != '\0' || id <= 0 || id > G_MAXINT)
    return nullptr;
  int wanted = static_cast<int>(id);
  return a11y_find(has_id, &wanted);
}

// The interface a call is about: its own, or the one whose properties it reads.
const char *asked_interface(DBusMessage *message, const char *interface) {
  if (strcmp(interface, DBUS_INTERFACE_PROPERTIES) != 0)
    return interface;
  const char *name = nullptr;
  DBusMessageIter iter;
  if (dbus_message_iter_init(message, &iter) != 0 &&
      dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_STRING)
    dbus_message_iter_get_basic(&iter, &name);
  return name != nullptr ? name : "";
}

} // namespace

// A press or the focus asked for a widget the mouse cannot reach. The
// bridge answers DoAction before it acts, with true: the answer is given
// here, and the toolkit's side refuses the press itself.
bool bus_guard_out_of_reach(AtkObject *object, const char *interface, const char *member) {
  bool acts =
      (strcmp(interface, "org.a11y.atspi.Action") == 0 && strcmp(member, "DoAction") == 0) ||
      (strcmp(interface, "org.a11y.atspi.Component") == 0 && strcmp(member, "GrabFocus") == 0);
  if (!acts)
    return false;
  AtkStateSet *states = atk_object_ref_state_set(object);
  bool reachable = atk_state_set_contains_state(states, ATK_STATE_SHOWING) != 0 &&
                   atk_state_set_contains_state(states, ATK_STATE_SENSITIVE) != 0;
  g_object_unref(states);
  return !reachable;
}

namespace {

bool walks_children(const char *interface, const char *member) {
  return (strcmp(interface, "org.a11y.atspi.Accessible") == 0 &&
          strcmp(member, "GetChildren") == 0) ||
         strcmp(interface, "org.a11y.atspi.Collection") == 0;
}

DBusHandlerResult answer(DBusConnection *bus, DBusMessage *reply) {
  if (reply != nullptr) {
    dbus_connection_send(bus, reply, nullptr);
    dbus_message_unref(reply);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

DBusHandlerResult answer_false(DBusConnection *bus, DBusMessage *message) {
  DBusMessage *reply = dbus_message_new_method_return(message);
  dbus_bool_t no = FALSE;
  if (reply != nullptr)
    dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &no, DBUS_TYPE_INVALID);
  return answer(bus, reply);
}

// The bridge would listen on a socket of its own, which this filter never
// sees: the address it gives is none, and clients stay on the bus.
DBusHandlerResult no_direct_bus(DBusConnection *bus, DBusMessage *message) {
  DBusMessage *reply = dbus_message_new_method_return(message);
  const char *none = "";
  if (reply != nullptr)
    dbus_message_append_args(reply, DBUS_TYPE_STRING, &none, DBUS_TYPE_INVALID);
  return answer(bus, reply);
}

DBusHandlerResult check_object_call(DBusConnection *bus, DBusMessage *message,
                                    const char *interface, const char *member) {
  AtkObject *object = object_at(dbus_message_get_path(message));
  if (object == nullptr)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  GType type = interface_type(asked_interface(message, interface));
  if (type != 0 && !G_TYPE_CHECK_INSTANCE_TYPE(object, type))
    return answer(bus, dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_INTERFACE,
                                              "The object does not implement the interface"));
  if (strcmp(interface, "org.a11y.atspi.Component") == 0 && !bus_guard_in_range(message, member))
    return answer(bus, dbus_message_new_error(message, DBUS_ERROR_INVALID_ARGS,
                                              "An enumeration's value is out of its range"));
  if (bus_guard_out_of_reach(object, interface, member))
    return answer_false(bus, message);
  a11y_bound_lists(walks_children(interface, member));
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

DBusHandlerResult guard(DBusConnection *bus, DBusMessage *message, void *) {
  a11y_bound_lists(false);
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  // Its replies would wait with the others: the call is not served.
  if (overflowed || dbus_connection_get_outgoing_size(bus) > outgoing_bound) {
    overflowed = true;
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  const char *interface = dbus_message_get_interface(message);
  const char *member = dbus_message_get_member(message);
  const char *path = dbus_message_get_path(message);
  if (interface != nullptr && strcmp(interface, "org.a11y.atspi.Application") == 0 &&
      strcmp(member, "GetApplicationBusAddress") == 0)
    return no_direct_bus(bus, message);
  if (path == nullptr || strncmp(path, objects, sizeof objects - 1) != 0)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  // Without an interface the bridge would pick one by the method's name.
  if (interface == nullptr)
    return answer(bus, dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD,
                                              "A call needs an interface"));
  return check_object_call(bus, message, interface, member);
}

} // namespace

void bus_guard_install(DBusConnection *bus) {
  overflowed = false;
  dbus_connection_set_max_received_size(bus, received_bound);
  dbus_connection_set_max_message_size(bus, message_bound);
  dbus_connection_add_filter(bus, guard, nullptr, nullptr);
}

bool bus_guard_overflowed(DBusConnection *bus) {
  return overflowed || dbus_connection_get_outgoing_size(bus) > outgoing_bound;
}
