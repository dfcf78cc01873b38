// Start-up of the accessibility bridge: finding the bus, the toolkit's side
// of ATK (the root object, event listeners), and GLib's main context served
// from the toolkit's event loop.
#include "a11y.h"
#include "a11y-tree.h"
#include "bus-address.h"
#include "bus-connect.h"
#include "bus-guard.h"

#include <FL/Fl.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atk-bridge.h>
#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Changes are reported at most this often, and GLib's timers are served.
const double frame = 1.0 / 30;
// How long start-up may spend finding, connecting to and registering on
// the buses: then the window opens without them.
const std::chrono::milliseconds lookup_time(2000);

// ---------------------------------------------------------------- the bus

// The AT_SPI_BUS property that the desktop's bus launcher sets on the root
// window: the way a process without the user's environment (root through
// pkexec) finds the bus. A connection of our own, so that a display that
// cannot be opened stays the window's business.
std::string root_window_address() {
  const char *display_name = getenv("DISPLAY");
  if (display_name == nullptr || *display_name == '\0')
    return "";
  Display *display = XOpenDisplay(display_name);
  if (display == nullptr)
    return "";
  std::string address;
  Atom property = XInternAtom(display, "AT_SPI_BUS", True);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char *data = nullptr;
  if (property != None &&
      XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, XA_STRING,
                         &type, &format, &items, &after, &data) == Success &&
      type == XA_STRING && format == 8 && data != nullptr)
    address.assign(reinterpret_cast<char *>(data), items);
  if (data != nullptr)
    XFree(data);
  XCloseDisplay(display);
  return address;
}

// Where the accessibility bus is said to be: its address (empty when
// nowhere) and who says so, for the line that tells why it is refused.
struct lookup_t {
  std::string address;
  const char *source = "";
  std::string why;
};

// The session bus's answer to where the accessibility bus is; the session
// bus itself meets the same rules. False when it is refused.
bool ask_session_bus(bus_deadline_t deadline, lookup_t &found) {
  const char *session = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (session == nullptr || *session == '\0')
    return true;
  found.source = "the session bus (DBUS_SESSION_BUS_ADDRESS)";
  bus_socket_t socket;
  DBusConnection *bus = nullptr;
  if (!parse_bus_address(session, socket, found.why) ||
      (bus = bus_connect(socket, deadline, found.why)) == nullptr)
    return false;
  DBusMessage *call =
      dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  DBusMessage *reply = bus_call(bus, call, deadline);
  const char *text = nullptr;
  if (reply != nullptr &&
      dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) != 0)
    found.address = text;
  bool late = reply == nullptr && std::chrono::steady_clock::now() >= deadline;
  if (late)
    found.why = "it did not answer within the time allowed";
  if (reply != nullptr)
    dbus_message_unref(reply);
  if (call != nullptr)
    dbus_message_unref(call);
  bus_close(bus);
  found.source = "named by the session bus";
  return !late;
}

// Where the accessibility bus is, in the order the bridge itself looks.
bool find_bus(bus_deadline_t deadline, lookup_t &found) {
  const char *given = getenv("AT_SPI_BUS_ADDRESS");
  if (given != nullptr && *given != '\0') {
    found.address = given;
    found.source = "named by AT_SPI_BUS_ADDRESS";
    return true;
  }
  found.address = root_window_address();
  found.source = "on the root window (AT_SPI_BUS)";
  return !found.address.empty() || ask_session_bus(deadline, found);
}

void refuse(const lookup_t &found) {
  fprintf(stderr,
          "tuv: the accessibility bus %s is refused: %s; no screen reader can read the window\n",
          found.source, found.why.c_str());
}

// ---------------------------------------------------------------- ATK's util

// Listeners are emission hooks on the signal an event type names
// ("Toolkit:AtkType:signal"), as the bridge expects of a toolkit.
std::map<guint, std::pair<guint, gulong>> &listeners =
    *new std::map<guint, std::pair<guint, gulong>>;
guint last_listener = 0;

guint add_global_event_listener(GSignalEmissionHook listener, const gchar *event_type) {
  gchar **parts = g_strsplit(event_type, ":", 3);
  guint id = 0;
  GType type = g_strv_length(parts) == 3 ? g_type_from_name(parts[1]) : 0;
  if (type != 0) {
    // Signals exist once their type is initialized.
    if (G_TYPE_IS_INTERFACE(type))
      g_type_default_interface_ref(type);
    else if (G_TYPE_IS_CLASSED(type))
      g_type_class_ref(type);
    guint signal = g_signal_lookup(parts[2], type);
    if (signal != 0) {
      // The bridge listens only once a screen reader does, which may be
      // after an alert came: what it missed is sent again.
      if (listeners.empty())
        a11y_report_again();
      gulong hook = g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr);
      id = ++last_listener;
      listeners[id] = {signal, hook};
    }
  }
  g_strfreev(parts);
  return id;
}

void remove_global_event_listener(guint id) {
  auto it = listeners.find(id);
  if (it == listeners.end())
    return;
  g_signal_remove_emission_hook(it->second.first, it->second.second);
  listeners.erase(it);
}

AtkObject *get_root() {
  return a11y_root();
}

const gchar *toolkit_name() {
  return "FLTK";
}

const gchar *toolkit_version() {
  static const std::string version = std::to_string(FL_MAJOR_VERSION) + "." +
                                     std::to_string(FL_MINOR_VERSION) + "." +
                                     std::to_string(FL_PATCH_VERSION);
  return version.c_str();
}

void install_util() {
  auto *util = static_cast<AtkUtilClass *>(g_type_class_ref(ATK_TYPE_UTIL));
  util->add_global_event_listener = add_global_event_listener;
  util->remove_global_event_listener = remove_global_event_listener;
  util->get_root = get_root;
  util->get_toolkit_name = toolkit_name;
  util->get_toolkit_version = toolkit_version;
}

// ---------------------------------------------------------------- GLib's loop

// The descriptors GLib waits on, as the toolkit watches them.
std::map<int, int> &watched = *new std::map<int, int>;

void serve(int, void *);

void watch(const std::vector<GPollFD> &fds) {
  std::map<int, int> wanted;
  for (const GPollFD &fd : fds) {
    int events = 0;
    if ((fd.events & (G_IO_IN | G_IO_HUP | G_IO_ERR)) != 0)
      events |= FL_READ;
    if ((fd.events & G_IO_OUT) != 0)
      events |= FL_WRITE;
    if (events != 0)
      wanted[fd.fd] |= events;
  }
  for (const auto &entry : watched)
    if (wanted.count(entry.first) == 0 || wanted[entry.first] != entry.second)
      Fl::remove_fd(entry.first);
  for (const auto &entry : wanted)
    if (watched.count(entry.first) == 0 || watched[entry.first] != entry.second)
      Fl::add_fd(entry.first, entry.second, serve);
  watched = wanted;
}

// One pass of GLib's loop that never waits; the descriptors it would wait
// on are left in fds. Whether it dispatched anything.
bool iterate(GMainContext *context, std::vector<GPollFD> &fds) {
  gint priority = 0;
  gint timeout = 0;
  g_main_context_prepare(context, &priority);
  fds.resize(8);
  gint n;
  while ((n = g_main_context_query(context, priority, &timeout, fds.data(),
                                   static_cast<gint>(fds.size()))) > static_cast<gint>(fds.size()))
    fds.resize(static_cast<size_t>(n));
  fds.resize(static_cast<size_t>(n));
  g_poll(fds.data(), static_cast<guint>(fds.size()), 0);
  bool ready = g_main_context_check(context, priority, fds.data(), n) != 0;
  if (ready)
    g_main_context_dispatch(context);
  return ready;
}

void serve(int, void *) {
  static bool serving = false;
  GMainContext *context = g_main_context_default();
  if (serving || g_main_context_acquire(context) == 0)
    return;
  serving = true;
  std::vector<GPollFD> fds;
  for (int i = 0; i < 100 && iterate(context, fds); i++)
    ;
  // The bound a call from the bus set lasts as long as that call.
  a11y_bound_lists(false);
  g_main_context_release(context);
  serving = false;
  watch(fds);
}

// The bridge's connection; null once dropped.
DBusConnection *bridge_bus = nullptr;

// Out of the bridge's dispatch: the bridge lets the connection go, and its
// queues with it. The window goes on without a screen reader.
void drop_if_flooded() {
  if (bridge_bus == nullptr || !bus_guard_overflowed(bridge_bus))
    return;
  fprintf(stderr, "tuv: the accessibility bus is dropped: a client left more than it may "
                  "unread; no screen reader can read the window\n");
  bridge_bus = nullptr;
  atk_bridge_adaptor_cleanup();
}

void tick(void *) {
  drop_if_flooded();
  serve(0, nullptr);
  a11y_sync();
  // What the changes made the bridge send leaves now, not a frame later.
  serve(0, nullptr);
  Fl::repeat_timeout(frame, tick);
}

void quiet(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

// The bridge, connected to exactly the socket that was checked: it finds
// the bus itself, so it is told this address, and nothing is left in the
// environment the children get. Its connection is checked again, for a
// socket that changed hands in between. Null when it did not start.
DBusConnection *start_bridge(const std::string &address, bus_deadline_t deadline,
                             std::string &why) {
  const char *given = getenv("AT_SPI_BUS_ADDRESS");
  std::string before = given != nullptr ? given : "";
  setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
  DBusConnection *bus = nullptr;
  int fd = -1, status = -1;
  // The bridge's own connection waits without a limit of ours: cut at the
  // deadline, it fails, and libdbus's complaint is not ours to print.
  GLogFunc logger = g_log_set_default_handler(quiet, nullptr);
  bool cut = bus_work_by([&] { status = atk_bridge_adaptor_init(nullptr, nullptr); }, deadline);
  g_log_set_default_handler(logger, nullptr);
  if (status != 0 || cut) {
    why = cut ? "it did not answer within the time allowed" : "the bridge could not connect";
    if (status == 0)
      atk_bridge_adaptor_cleanup();
  }
  // With the address still set: libatspi would look the bus up again on a
  // connection it finds closed.
  else if ((bus = atspi_get_a11y_bus()) == nullptr || dbus_connection_get_socket(bus, &fd) == 0 ||
           !bus_peer_allowed(fd, why)) {
    atk_bridge_adaptor_cleanup();
    bus = nullptr;
  }
  if (given != nullptr)
    setenv("AT_SPI_BUS_ADDRESS", before.c_str(), 1);
  else
    unsetenv("AT_SPI_BUS_ADDRESS");
  return bus;
}

} // namespace

void a11y_start() {
  bus_deadline_t deadline = std::chrono::steady_clock::now() + lookup_time;
  lookup_t found;
  bus_socket_t socket;
  if (!find_bus(deadline, found)) {
    refuse(found);
    return;
  }
  if (found.address.empty())
    return;
  DBusConnection *probe = nullptr;
  if (!parse_bus_address(found.address.c_str(), socket, found.why) ||
      (probe = bus_connect(socket, deadline, found.why)) == nullptr) {
    refuse(found);
    return;
  }
  bus_close(probe);
  install_util();
  a11y_root();
  DBusConnection *bus = start_bridge(socket.address, deadline, found.why);
  if (bus == nullptr) {
    refuse(found);
    return;
  }
  bus_guard_install(bus);
  bridge_bus = bus;
  Fl::add_timeout(0.0, tick);
}
