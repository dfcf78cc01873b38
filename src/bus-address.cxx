// The accessibility bus's address, checked before root connects: libdbus
// would run unixexec's program, read nonce-tcp's file or start a bus for
// autolaunch, all as root and all of the desktop's choosing.
#include "bus-address.h"

#include <dbus/dbus.h>

#include <cctype>
#include <cstring>

namespace {

// A name from the address, fit for one line of standard error.
std::string shown_word(const char *text) {
  std::string out;
  for (const char *p = text; *p != '\0' && out.size() < 24; p++)
    out += isalnum(static_cast<unsigned char>(*p)) != 0 || *p == '-' || *p == '_' ? *p : '?';
  return out;
}

std::string escaped(const std::string &value) {
  char *text = dbus_address_escape_value(value.c_str());
  std::string out = text != nullptr ? text : "";
  dbus_free(text);
  return out;
}

// The one entry's keys: exactly one of path and abstract, and a guid.
bool check_entry(DBusAddressEntry *entry, bus_socket_t &socket, std::string &why) {
  const char *method = dbus_address_entry_get_method(entry);
  if (strcmp(method, "unix") != 0) {
    why = "transport \"" + shown_word(method) + "\" is not a unix socket";
    return false;
  }
  const char *path = dbus_address_entry_get_value(entry, "path");
  const char *abstract = dbus_address_entry_get_value(entry, "abstract");
  const char *guid = dbus_address_entry_get_value(entry, "guid");
  for (const char *key : {"tmpdir", "dir", "runtime"})
    if (dbus_address_entry_get_value(entry, key) != nullptr) {
      why = std::string("a unix socket by \"") + key + "\", not by path or abstract name";
      return false;
    }
  if ((path == nullptr) == (abstract == nullptr)) {
    why = "a unix address needs one path or abstract name";
    return false;
  }
  if (path != nullptr && path[0] != '/') {
    why = "the socket's path is not absolute";
    return false;
  }
  socket.abstract = abstract != nullptr;
  socket.name = socket.abstract ? abstract : path;
  if (socket.name.empty()) {
    why = "the socket has an empty name";
    return false;
  }
  socket.address = std::string(socket.abstract ? "unix:abstract=" : "unix:path=") +
                   escaped(socket.name) + (guid != nullptr ? ",guid=" + escaped(guid) : "");
  return true;
}

} // namespace

bool parse_bus_address(const char *address, bus_socket_t &socket, std::string &why) {
  DBusAddressEntry **entries = nullptr;
  int count = 0;
  DBusError error;
  dbus_error_init(&error);
  bool ok = false;
  if (dbus_parse_address(address, &entries, &count, &error) == 0)
    why = "not an address libdbus reads";
  else if (count != 1)
    why = "a list of " + std::to_string(count) + " addresses";
  else
    ok = check_entry(entries[0], socket, why);
  if (entries != nullptr)
    dbus_address_entries_free(entries);
  dbus_error_free(&error);
  return ok;
}
