#!/usr/bin/python3
"""What a screen reader does with the program, over the accessibility bus.

    a11y-client.py PID removal   reads the welcome pane, presses Remove by
                                 its action, follows the progress bar and
                                 the detail list, reads the end pane
    a11y-client.py PID alert     reads the alert the program shows
    a11y-client.py PID absent    the program is not on the bus once its
                                 window has had time to come
    a11y-client.py PID hidden    during a removal, focuses and presses the
                                 hidden OK and Remove
    a11y-client.py PID listen    listens to the program's events, as a
                                 screen reader does, until it is killed
    a11y-client.py PID pane HEADING
                                 once the shown pane's text begins with
                                 HEADING, its texts and list lines
    a11y-client.py PID lines     on the end pane, the detail list's
                                 children: how many, the time and the
                                 program's memory it took

Asks the session bus where the accessibility bus is, as a desktop client
does, finds the application of process PID through the registry, and writes
what it read to standard output, one "KEY<TAB>VALUE" line each, for the test
to compare with what the program shows. Every read is a call to the program.
Exits non-zero when the program never comes onto the bus or a step cannot be
done.

It speaks the AT-SPI protocol with python3-dbus and no event loop: libatspi
2.46 (under pyatspi) waits for ever when one of its calls meets a stream of
the program's events, which a removal sends.
"""
import faulthandler
import sys
import time

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
REGISTRY = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
STATE_SHOWING = 25
STATE_FOCUSED = 12
STATE_FOCUSABLE = 11
STATE_ENABLED = 8
TITLE = "Tarvel for Linux"


def fail(message):
    print("a11y-client: " + message, file=sys.stderr)
    sys.exit(1)


def put(key, value):
    for line in str(value).split("\n"):
        print(f"{key}\t{line}", flush=True)


class Node:
    """An object on the bus: a bus name and a path."""

    def __init__(self, bus, ref):
        self.bus = bus
        self.ref = (str(ref[0]), str(ref[1]))
        self.proxy = bus.get_object(self.ref[0], self.ref[1], introspect=False)

    def call(self, interface, method, *args):
        return getattr(self.proxy, method)(*args, dbus_interface=interface)

    def prop(self, interface, name):
        return self.call("org.freedesktop.DBus.Properties", "Get", interface, name)

    @property
    def name(self):
        return str(self.prop(ACCESSIBLE, "Name"))

    @property
    def description(self):
        return str(self.prop(ACCESSIBLE, "Description"))

    @property
    def role(self):
        return str(self.call(ACCESSIBLE, "GetRoleName"))

    def state(self, bit):
        words = self.call(ACCESSIBLE, "GetState")
        return (int(words[bit // 32]) >> (bit % 32)) & 1 == 1

    def children(self):
        return [Node(self.bus, ref) for ref in self.call(ACCESSIBLE, "GetChildren")]

    def parent_role(self):
        ref = self.prop(ACCESSIBLE, "Parent")
        return Node(self.bus, ref).role

    def press(self):
        return bool(self.call("org.a11y.atspi.Action", "DoAction", 0))

    def action_name(self):
        return str(self.call("org.a11y.atspi.Action", "GetName", 0))

    def value(self):
        return float(self.prop("org.a11y.atspi.Value", "CurrentValue"))

    def limit(self, which):
        return int(self.prop("org.a11y.atspi.Value", which + "Value"))

    def error(self, interface, method, *args):
        """The name of the error the call is answered with, or "none"."""
        try:
            self.call(interface, method, *args)
        except dbus.DBusException as e:
            return e.get_dbus_name()
        return "none"


# What should come is waited for at least this long: a wait ends as soon as
# it comes, and a busy machine fails a short one.
PATIENCE = 60


def wait(what, test, seconds=PATIENCE):
    deadline = time.monotonic() + max(seconds, PATIENCE)
    while time.monotonic() < deadline:
        try:
            found = test()
        except dbus.DBusException:
            found = None
        if found:
            return found
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def accessibility_bus():
    session = dbus.SessionBus()
    launcher = session.get_object("org.a11y.Bus", "/org/a11y/bus")
    address = launcher.GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(str(address))


def find_app(bus, pid):
    registry = Node(bus, REGISTRY)
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")

    def look():
        for app in registry.children():
            if daemon.GetConnectionUnixProcessID(app.ref[0], dbus_interface="org.freedesktop.DBus") == pid:
                return app
        return None

    return wait(f"process {pid} on the bus", look)


def find_all(root, role, shown=True):
    """Every object below root of that role, depth first; lists' lines are
    not walked."""
    found = []
    for child in root.children():
        if child.role == role and (not shown or child.state(STATE_SHOWING)):
            found.append(child)
        if child.role != "list":
            found.extend(find_all(child, role, shown))
    return found


def find(root, role, name=None):
    for node in find_all(root, role):
        if name is None or node.name == name:
            return node
    return None


def shown_pane(frame):
    """The one pane that shows: a panel of the wizard, itself a panel."""
    panes = [p for p in find_all(frame, "panel") if p.parent_role() == "panel"]
    return panes[0] if len(panes) == 1 else None


def put_pane(key, pane):
    for label in find_all(pane, "label"):
        put(key + "-label", label.name)
    for lst in find_all(pane, "list"):
        for item in lst.children():
            put(key + "-line", item.name)


def bad_arguments(frame, button):
    """Calls a client may send, out of range or to an interface the object
    lacks: each refused with an error, and nothing said on the program's
    standard error."""
    component = "org.a11y.atspi.Component"
    # Screen, window and parent (0 to 2) are coordinate types; 3 is none.
    put("bad-extents", frame.error(component, "GetExtents", dbus.UInt32(3)))
    put("bad-contains", frame.error(component, "Contains", 1, 1, dbus.UInt32(0x7fffffff)))
    put("bad-text", button.error("org.a11y.atspi.Text", "GetText", 0, -1))
    put("bad-value", button.error("org.freedesktop.DBus.Properties", "Get",
                                  "org.a11y.atspi.Value", "CurrentValue"))
    put("good-extents", frame.error(component, "GetExtents", dbus.UInt32(0)))
    put("parent-extents", frame.error(component, "GetExtents", dbus.UInt32(2)))
    app = Node(frame.bus, (frame.ref[0], "/org/a11y/atspi/accessible/root"))
    address = app.call("org.a11y.atspi.Application", "GetApplicationBusAddress")
    put("direct-bus", f"[{address}]")


def removal(app):
    frame = wait("the main window", lambda: find(app, "frame", TITLE))
    put("frame", frame.name)
    pane = wait("the welcome pane", lambda: shown_pane(frame))
    put_pane("welcome", pane)
    remove = find(pane, "push button", "Remove")
    if remove is None:
        fail("no Remove button on the shown pane")
    put("action", remove.action_name())
    put("remove-path", remove.ref[1])
    bad_arguments(frame, remove)
    if not remove.press():
        fail("the Remove action was refused")
    bar = wait("the progress bar", lambda: find(frame, "progress bar"))
    put("bar-path", bar.ref[1])
    put("range", f"{bar.limit('Minimum')} {bar.limit('Maximum')}")
    details = find(frame, "push button", "Show Details")
    if details is not None:
        details.press()
    lst = wait("the detail list", lambda: find(frame, "list"))
    line = wait("a line in the detail list", lambda: lst.children())
    put("detail-line", line[0].name)
    # The bar while it shows: each value and text (its description) it
    # takes, once.
    values, names = [], []
    while bar.state(STATE_SHOWING):
        value, name = bar.value(), bar.description
        if not values or values[-1] != value:
            values.append(value)
            put("value", value)
        if name not in names:
            names.append(name)
            put("bar-text", name)
        time.sleep(0.05)
    end = wait("the end pane", lambda: shown_pane(frame))
    put_pane("end", end)
    ok = find(end, "push button", "OK")
    if ok is None:
        fail("no OK button on the end pane")
    wait("the focus on OK", lambda: ok.state(STATE_FOCUSED), 5)
    put("focused", "OK")
    ok.press()


def pane(app, heading):
    frame = wait("the main window", lambda: find(app, "frame", TITLE))

    def headed():
        shown = shown_pane(frame)
        label = find(shown, "label") if shown is not None else None
        return shown if label is not None and label.name.startswith(heading) else None

    put_pane("pane", wait(f"a pane headed '{heading}'", headed))


def alert(app):
    window = wait("an alert", lambda: find(app, "alert"))
    put("alert-name", window.name)
    put("alert-description", window.description)
    for label in find_all(window, "label"):
        put("alert-label", label.name)
    button = find(window, "push button")
    if button is None:
        fail("the alert has no button")
    put("alert-button", button.name)
    button.press()


def absent(bus, pid):
    registry = Node(bus, REGISTRY)
    daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    time.sleep(3)
    for app in registry.children():
        if daemon.GetConnectionUnixProcessID(app.ref[0], dbus_interface="org.freedesktop.DBus") == pid:
            fail(f"process {pid} is on the bus")
    put("absent", pid)


def hidden(app):
    """The buttons of panes that do not show, worked over the bus while a
    script runs: each call refused."""
    frame = wait("the main window", lambda: find(app, "frame", TITLE))
    bar = wait("the progress bar", lambda: find(frame, "progress bar"))
    buttons = [b for b in find_all(frame, "push button", False)
               if b.name in ("OK", "Remove") and not b.state(STATE_SHOWING)]
    if {b.name for b in buttons} != {"OK", "Remove"}:
        fail("hidden buttons found: " + ", ".join(b.name for b in buttons))
    for button in buttons:
        grabbed = button.call("org.a11y.atspi.Component", "GrabFocus")
        put("grab-" + button.name, bool(grabbed))
        put("press-" + button.name, button.press())
        put("focusable-" + button.name, button.state(STATE_FOCUSABLE))
        put("enabled-" + button.name, button.state(STATE_ENABLED))
    put("bar-showing", bar.state(STATE_SHOWING))


def memory(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def lines(app, pid):
    """The detail list of 10^6 lines: its child count, and one GetChildren
    call's time and cost in the program's memory."""
    frame = wait("the main window", lambda: find(app, "frame", TITLE))
    # A million lines take a while under the sanitizers on a busy machine.
    wait("the end pane", lambda: find(frame, "push button", "OK"), 200)
    lists = find_all(frame, "list", False)
    counts = [(int(lst.prop(ACCESSIBLE, "ChildCount")), lst) for lst in lists]
    count, detail = max(counts, key=lambda c: c[0])
    put("child-count", count)
    before = memory(pid)
    start = time.monotonic()
    children = detail.children()
    took = time.monotonic() - start
    put("children", len(children))
    put("children-ms", int(took * 1000))
    put("children-kb", memory(pid) - before)
    put("first-child", children[0].name if children else "")
    for index in (500000, count - 1):
        line = Node(app.bus, detail.call(ACCESSIBLE, "GetChildAtIndex", index))
        put(f"line-{index}", line.name)
        put(f"index-{index}", int(line.call(ACCESSIBLE, "GetIndexInParent")))


def listen(app):
    """Every event of the program's objects is asked for, so that the
    program sends them."""
    registry = Node(app.bus, ("org.a11y.atspi.Registry", "/org/a11y/atspi/registry"))
    for event in ("object:", "window:", "focus:"):
        registry.call("org.a11y.atspi.Registry", "RegisterEvent", event,
                      dbus.Array([], signature="s"), "")
    put("listening", app.ref[0])
    time.sleep(600)


def main():
    cases = ("removal", "alert", "absent", "hidden", "lines", "listen", "pane")
    if len(sys.argv) != 3 + (sys.argv[2:3] == ["pane"]) or sys.argv[2] not in cases:
        fail("usage: a11y-client.py PID " + "|".join(cases) + " [HEADING]")
    pid, case = int(sys.argv[1]), sys.argv[2]
    # A hang shows where it is, in time for the test to report it.
    faulthandler.dump_traceback_later(235 if case == "lines" else 75, exit=True)
    bus = accessibility_bus()
    if case == "absent":
        absent(bus, pid)
        return
    app = find_app(bus, pid)
    put("app", app.name)
    if case == "lines":
        lines(app, pid)
        return
    if case == "listen":
        faulthandler.cancel_dump_traceback_later()
    if case == "pane":
        pane(app, sys.argv[3])
        return
    {"removal": removal, "alert": alert, "hidden": hidden, "listen": listen}[case](app)


main()
