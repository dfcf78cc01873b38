// What a program on the accessibility bus may ask of the bridge.
#ifndef BUS_GUARD_H
#define BUS_GUARD_H

#include <atk/atk.h>
#include <dbus/dbus.h>

// Every call from BUS passes here before the bridge sees it: calls on an
// interface the object does not implement and arguments out of their range
// are answered with an error, a connection of its own is refused, and calls
// that walk a list's children see a bounded run of its lines.
void bus_guard_install(DBusConnection *bus);
// Whether BUS holds more than it may for a client that does not read: it
// is served no more and is to be dropped.
bool bus_guard_overflowed(DBusConnection *bus);

// The guard's rules, one call at a time. Whether a Component call MEMBER's
// enumerations (coordinate and scroll types) are in their range.
bool bus_guard_in_range(DBusMessage *message, const char *member);
// Whether a press or the focus asked of OBJECT is answered false, as the
// mouse could not reach it (hidden, inactive, behind a modal window).
bool bus_guard_out_of_reach(AtkObject *object, const char *interface, const char *member);

#endif
