// pkdismiss PID: a polkit authentication agent for process PID that
// dismisses every request, as a person closes the password dialog. It
// registers on the system bus (the user who runs it must own PID), prints
// "registered", then for each request prints "asked ACTION" and answers
// that it was cancelled, until it is killed.
#include <dbus/dbus.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char agent_path[] = "/org/tuv/e2e/Dismiss";

// The process's start time in clock ticks, field 22 of its stat, which
// polkit keeps with the pid so that a reused pid is not the same subject.
dbus_uint64_t start_time(unsigned pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; i++) {
  }
  return std::strtoull(field.c_str(), nullptr, 10);
}

void append_entry(DBusMessageIter *dict, const char *key, int type, const char *signature,
                  const void *value) {
  DBusMessageIter entry, variant;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

bool register_agent(DBusConnection *bus, unsigned pid) {
  DBusMessage *call = dbus_message_new_method_call(
      "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
      "org.freedesktop.PolicyKit1.Authority", "RegisterAuthenticationAgent");
  DBusMessageIter args, subject, dict;
  dbus_message_iter_init_append(call, &args);
  dbus_message_iter_open_container(&args, DBUS_TYPE_STRUCT, nullptr, &subject);
  const char *kind = "unix-process";
  dbus_message_iter_append_basic(&subject, DBUS_TYPE_STRING, &kind);
  dbus_message_iter_open_container(&subject, DBUS_TYPE_ARRAY, "{sv}", &dict);
  dbus_uint32_t pid32 = pid;
  dbus_uint64_t started = start_time(pid);
  append_entry(&dict, "pid", DBUS_TYPE_UINT32, "u", &pid32);
  append_entry(&dict, "start-time", DBUS_TYPE_UINT64, "t", &started);
  dbus_message_iter_close_container(&subject, &dict);
  dbus_message_iter_close_container(&args, &subject);
  const char *locale = "C", *path = agent_path;
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &locale);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &path);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, call, 30000, &error);
  dbus_message_unref(call);
  if (reply == nullptr) {
    std::fprintf(stderr, "pkdismiss: %s\n", error.message);
    dbus_error_free(&error);
    return false;
  }
  dbus_message_unref(reply);
  return true;
}

DBusHandlerResult answer(DBusConnection *bus, DBusMessage *message, void *) {
  if (!dbus_message_is_method_call(message, "org.freedesktop.PolicyKit1.AuthenticationAgent",
                                   "BeginAuthentication"))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char *action = "";
  DBusMessageIter args;
  if (dbus_message_iter_init(message, &args) &&
      dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING)
    dbus_message_iter_get_basic(&args, &action);
  std::printf("asked %s\n", action);
  std::fflush(stdout);
  DBusMessage *reply = dbus_message_new_error(message, "org.freedesktop.PolicyKit1.Error.Cancelled",
                                              "The dialog was dismissed");
  dbus_connection_send(bus, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pkdismiss PID\n");
    return 2;
  }
  DBusError error;
  dbus_error_init(&error);
  DBusConnection *bus = dbus_bus_get(DBUS_BUS_SYSTEM, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "pkdismiss: %s\n", error.message);
    return 1;
  }
  DBusObjectPathVTable table{};
  table.message_function = answer;
  dbus_connection_register_object_path(bus, agent_path, &table, nullptr);
  if (!register_agent(bus, static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10))))
    return 1;
  std::printf("registered\n");
  std::fflush(stdout);
  while (dbus_connection_read_write_dispatch(bus, -1)) {
  }
  return 0;
}
