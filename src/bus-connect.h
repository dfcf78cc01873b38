// Connecting root to a message bus of the desktop: within a deadline, and
// only to a socket that root or the user who asked for the removal listens
// on.
#ifndef BUS_CONNECT_H
#define BUS_CONNECT_H

#include "bus-address.h"

#include <dbus/dbus.h>

#include <chrono>
#include <functional>
#include <string>

using bus_deadline_t = std::chrono::steady_clock::time_point;

// A private connection to the bus at SOCKET, registered on it (Hello), or
// null with WHY saying what went wrong: the socket's peer is another user,
// or it did not answer by DEADLINE.
DBusConnection *bus_connect(const bus_socket_t &socket, bus_deadline_t deadline, std::string &why);
// CALL's reply, or null when it has none by DEADLINE.
DBusMessage *bus_call(DBusConnection *bus, DBusMessage *call, bus_deadline_t deadline);
// Whether the process at the other end of the connection on FD is root or
// the user who asked for the removal; WHY says who it is when not.
bool bus_peer_allowed(int fd, std::string &why);
void bus_close(DBusConnection *bus);
// Runs WORK, which connects with libdbus's own blocking calls; if it is not
// done by DEADLINE, the sockets it opened are shut down, which ends those
// waits with an error. Whether they were.
bool bus_work_by(const std::function<void()> &work, bus_deadline_t deadline);

#endif
