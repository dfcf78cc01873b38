#!/bin/bash
# The window on the desktop's accessibility bus, read by a screen reader's
# means (a11y-client.py: the AT-SPI protocol over python3-dbus), in the
# sandbox under Xvfb.
#   a11y.sh CASE --program PATH --cache DIR --xprobe PATH --listrec PATH
# CASE is a row of the table at the end.
#
# The desktop is a user's (nobody's, or for Orca one made for the test): a
# session bus, the accessibility bus that at-spi-bus-launcher starts from it
# and announces on the X root window, the registry it activates, and the
# client. The program runs as root with
# none of the user's environment but the display, as pkexec starts it.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/lib.sh"
e2e_init "$@"
CASE=${E2E_ARGS[0]-}
# The program as pkexec starts it: root, the display, the uid of the user
# who asked (REQUESTER, nobody's unless set; empty for none), none of the
# user's variables.
prog_as_root() {
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS XDG_RUNTIME_DIR PKEXEC_UID SUDO_UID
  [[ -z ${REQUESTER-65534} ]] || PROG_ENV+=("PKEXEC_UID=${REQUESTER-65534}")
  prog_start "$@"
}

# ---- cases

# monitor_start: every object event on the accessibility bus, as a screen
# reader that listens gets them, written to events.txt one "MEMBER PATH
# DETAIL NUMBER" line each; a listening client makes the program send them.
monitor_start() {
  local address
  address=$(xprop -root AT_SPI_BUS | sed -E 's/^[^"]*"(.*)"$/\1/')
  "${NOBODY[@]}" "${USER_ENV[@]}" dbus-monitor --address "$address" \
    "type='signal',interface='org.a11y.atspi.Event.Object'" >"$E2E_WORK/monitor.txt" 2>&1 &
  e2e_track_pid $!
  "${NOBODY[@]}" "${USER_ENV[@]}" /usr/bin/python3 "$CLIENT" "$PROG_PID" listen \
    >"$E2E_WORK/listen.txt" 2>"$E2E_WORK/listen.err" &
  e2e_track_pid $!
  wait_for 30 grep -q '^listening' "$E2E_WORK/listen.txt" ||
    fail "the client did not listen: $(tail -3 "$E2E_WORK/listen.err")"
}

events() {
  awk '/^signal / { for (i = 1; i <= NF; i++) { sub(/;$/, "", $i); split($i, kv, "=")
                      if (kv[1] == "path") path = kv[2]; if (kv[1] == "member") member = kv[2] }
                    detail = ""; n = 0; next }
       member != "" && /^ *string / && detail == "" { detail = $2; gsub(/"/, "", detail); next }
       member != "" && /^ *int32 / && n == 0 { n = 1; print member, path, detail, $2; member = "" }' \
    "$E2E_WORK/monitor.txt"
}

focus_event() {
  events | grep -q "^StateChanged $(a11y_read remove-path) focused 1\$"
}

# The welcome pane's heading and list as the window shows them, Tab's focus
# on Remove as an event, Remove by its action, the bar's range and its value
# rising while the scripts run, each rise an event, a product's "@" and "&"
# as written, a line of the detail list as the list holds it, the success pane;
# OK ends it.
case_removal() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  a11y_desktop_start
  "$E2E_DIR/populate" script tarvel-base --run 'sleep 0.5' '#%product Tarvel @Home' '#%version 1.0 1.0-1'
  "$E2E_DIR/populate" script tarvel-agent --run 'sleep 0.5' '#%product Tarvel R&D Agent' \
    '#%version 2.1 2.1-1' '#%requires tarvel-base'
  "$E2E_DIR/populate" script tarvel-console --run 'sleep 0.5' '#%product Tarvel Console' \
    '#%version 3.0 3.0-1' '#%requires tarvel-agent'
  prog_as_root --record-welcome --record-list
  welcome_shown
  monitor_start
  x_key "$MAIN" Tab
  a11y_client removal
  wait_for 30 focus_event || fail "no focus event for Remove: $(events | grep StateChanged)"
  prog_wait 15
  expect_status 0
  a11y_expect_read app "${TUV_PROGRAM##*/}"
  a11y_expect_read frame "$MAIN_TITLE"
  a11y_expect_read action click
  # Out of range, or to an interface the object lacks: an error, and no
  # word on standard error (checked below).
  a11y_expect_read bad-extents org.freedesktop.DBus.Error.InvalidArgs
  a11y_expect_read bad-contains org.freedesktop.DBus.Error.InvalidArgs
  a11y_expect_read bad-text org.freedesktop.DBus.Error.UnknownInterface
  a11y_expect_read bad-value org.freedesktop.DBus.Error.UnknownInterface
  a11y_expect_read good-extents none
  a11y_expect_read parent-extents none
  # No socket of the program's own, where these checks would not be made.
  a11y_expect_read direct-bus "[]"
  # The heading, then what Remove does.
  a11y_expect_read welcome-label "Removing all Tarvel products
To be removed: 3 products.
Disk space to be freed: unknown
This cannot be undone."
  # The list's lines as the program put them in, without the list's codes.
  a11y_expect_read welcome-line "$(sed -E 's/^(@b)?@\.//' "$E2E_WORK/welcome.txt")"
  a11y_expect_read detail-line "$(head -1 "$E2E_WORK/list.txt")"
  # The success pane's text: its heading, then what went.
  local end
  end=$(a11y_read end-label)
  [[ ${end%%$'\n'*} == "$SUCCESS_TEXT" && $end == *$'\nProducts removed: 3\n'* ]] ||
    fail "end-label: read '$end', expected '$SUCCESS_TEXT' and what went"
  a11y_expect_read focused OK
  # Three products: the bar stands at 0, 33 and 67 % while they are removed;
  # the 0.5 s each takes leaves the client time to read each.
  local values
  values=$(a11y_read value | awk '{ printf "%d\n", $1 }' | paste -sd' ')
  # The bar is full once the last has gone, which the client may read
  # before the end pane replaces it.
  [[ $values == *"33 66" || $values == *"33 66 100" ]] || fail "the bar's values as read: $values"
  a11y_expect_read range "0 100"
  local changes
  changes=$(events | grep -c "^PropertyChange $(a11y_read bar-path) accessible-value " || true)
  ((changes >= 2)) || fail "$changes value events for the bar: $(events | grep PropertyChange)"
  # "@" and "&" as the bar draws them: "&" marks a shortcut only on buttons.
  a11y_read bar-text | grep -qxF "Removing Tarvel @Home (3 of 3)..." ||
    fail "the bar's texts as read: $(a11y_read bar-text)"
  a11y_read bar-text | grep -qxF "Removing Tarvel R&D Agent (2 of 3)..." ||
    fail "the bar's texts as read: $(a11y_read bar-text)"
  [[ $(cat "$TRACE") == $'tarvel-console\ntarvel-agent\ntarvel-base' ]] ||
    fail "removal trace: $(cat "$TRACE")"
  [[ ! -s $E2E_WORK/prog.err ]] || fail "the program said something: $(cat "$E2E_WORK/prog.err")"
}

# Nothing to remove: the start-up alert, before any other window, read with
# its text; its button by its action ends the program.
case_alert() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  a11y_desktop_start
  prog_as_root
  a11y_client alert
  prog_wait 15
  expect_status 1
  a11y_expect_read alert-description "No software found to remove!"
  a11y_expect_read alert-button "Close"
}

# The same alert in German: its text and its button in the window's language.
case_alert_de() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  a11y_desktop_start
  make_locale
  PROG_ENV=(LC_ALL= LANG=de_DE.UTF-8 LOCPATH="$LOCALES")
  prog_as_root
  a11y_client alert
  prog_wait 15
  expect_status 1
  a11y_expect_read alert-description "Keine zu entfernende Software gefunden!"
  a11y_expect_read alert-button "Schließen"
}

# No bus anywhere: the program starts, removes and ends as before, and says
# nothing about a bus it did not find.
case_no_bus() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  "$E2E_DIR/populate" sample
  a11y_bus_announced && fail "the display already announces a bus"
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
  remove_start
  remove_end "$SUCCESS_TEXT"
  expect_sample_removed
  [[ ! -s $E2E_WORK/prog.err ]] || fail "the program said something: $(cat "$E2E_WORK/prog.err")"
}

# ---- buses root must not use

# expect_refused TEXT: the program said, in one line of its own, that it
# refused the bus, and TEXT is why.
expect_refused() {
  local err
  err=$(cat "$E2E_WORK/prog.err")
  [[ $(wc -l <"$E2E_WORK/prog.err") == 1 && $err == "tuv: "*"refused: "*"$1"* ]] ||
    fail "stderr: '$err', expected one line saying the bus is refused: $1"
}

# announce ADDRESS: a program of the user's session puts ADDRESS on the root
# window as the accessibility bus's.
announce() {
  "${NOBODY[@]}" env -i "DISPLAY=$DISPLAY" xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$1"
}

# An address that would make root run a program, read a file or reach the
# network: the window opens and removes without a screen reader, nothing of
# the address is done, and one line says so.
case_refused_address() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  "$E2E_DIR/populate" sample
  local owned=$E2E_WORK/owned fifo=$E2E_WORK/nonce
  mkfifo "$fifo"
  local why
  case $1 in
    unixexec)
      announce "unixexec:path=/bin/sh,argv1=-c,argv2=touch%20$owned"
      why='transport "unixexec" is not a unix socket'
      ;;
    nonce)
      announce "nonce-tcp:host=127.0.0.1,port=9,noncefile=$fifo"
      why='transport "nonce-tcp" is not a unix socket'
      ;;
    list)
      announce "unix:path=/nonexistent;unixexec:path=/bin/touch,argv1=$owned"
      why='a list of 2 addresses'
      ;;
  esac
  prog_as_root
  welcome_shown
  x_click "$MAIN" "${REMOVE_AT[@]}"
  remove_end "$SUCCESS_TEXT"
  expect_sample_removed
  [[ ! -e $owned ]] || fail "the address's program ran"
  expect_refused "$why"
}

# A listener that is not the requester's, where the desktop says the bus
# is: the window opens without a screen reader and one line says why.
# recording: another user's, which records every byte it is sent; the
# program refuses it on its first connection, before it sends a byte. swapped: root's, which on its
# first connection (the program's check of its peer) puts another user's
# socket at its path, so that libdbus's own connection reaches that one;
# the program checks that connection too. Each connect of the program
# returns late, so the swap is done before libdbus connects.
case_listener() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  "$E2E_DIR/populate" sample
  local home
  home=$(dirname "$HOME")/nobody
  mkdir -p "$home"
  chown 65534:65534 "$home"
  "${NOBODY[@]}" /usr/bin/python3 -c '
import socket, sys, threading
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1]); s.listen(8)
out = open(sys.argv[2], "ab", buffering=0)
def record(c):
    while data := c.recv(65536):
        out.write(data)
while True:
    c, _ = s.accept(); print("accepted", flush=True)
    threading.Thread(target=record, args=(c,), daemon=True).start()
' "$home/theirs" "$home/received" >"$E2E_WORK/theirs.log" 2>&1 &
  e2e_track_pid $!
  wait_for 10 test -S "$home/theirs" || fail "the user's listener did not come: $(cat "$E2E_WORK/theirs.log")"
  if [[ $1 == recording ]]; then
    announce "unix:path=$home/theirs"
    REQUESTER=1 prog_as_root
  else
    python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1]); s.listen(8)
held = [s.accept()[0]]
os.rename(sys.argv[2], sys.argv[1]); print("swapped", flush=True)
while True:
    held.append(s.accept()[0])
' "$home/bus" "$home/theirs" >"$E2E_WORK/swap.log" 2>&1 &
    e2e_track_pid $!
    wait_for 10 test -S "$home/bus" || fail "root's listener did not come: $(cat "$E2E_WORK/swap.log")"
    announce "unix:path=$home/bus"
    REQUESTER=1 prog_as_root --slow-connect
  fi
  welcome_shown
  expect_refused "its peer is uid 65534, neither root nor the requesting user"
  if [[ $1 == recording ]]; then
    grep -q accepted "$E2E_WORK/theirs.log" || fail "the program never connected: the case proves nothing"
    [[ ! -s $home/received ]] || fail "the program sent another user's listener $(stat -c %s "$home/received") bytes"
    # Its check, and nothing after it: libdbus is never handed that socket.
    (($(grep -c accepted "$E2E_WORK/theirs.log") == 1)) ||
      fail "another user's listener was connected to $(grep -c accepted "$E2E_WORK/theirs.log") times"
  else
    grep -q swapped "$E2E_WORK/swap.log" || fail "the sockets were not swapped: the case proves nothing"
    grep -q accepted "$E2E_WORK/theirs.log" || fail "libdbus never reached the swapped socket"
  fi
  x_click "$MAIN" "${REMOVE_AT[@]}"
  remove_end "$SUCCESS_TEXT"
}

# A bus of a user other than the one who asked (or with nobody named, any
# user's): the window opens and the program stays off that bus.
case_other_user() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  a11y_desktop_start
  "$E2E_DIR/populate" sample
  # "-": nobody named.
  REQUESTER=${1#-} prog_as_root
  welcome_shown
  a11y_client absent
  expect_refused "its peer is uid 65534, neither root nor the requesting user"
  x_click "$MAIN" "${REMOVE_AT[@]}"
  remove_end "$SUCCESS_TEXT"
}

# A bus that never answers: a socket of the user's that accepts and says
# nothing, one that never accepts and queues one connection at most (libdbus
# would wait in connect for room), the user's real bus stopped, or a relay to the real bus that
# serves the program's own check and then holds the bridge's connection
# without a word. The window comes within the program's 2 s, measured
# loosely.
case_stalled() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  "$E2E_DIR/populate" sample
  local started took
  if [[ $1 == relay ]]; then
    a11y_desktop_start
    local real sock=$E2E_WORK/relay
    real=$(xprop -root AT_SPI_BUS | sed -E 's/.*"unix:path=([^,"]*).*/\1/')
    # Root's, as the bus the program may use must be.
    python3 -c '
import socket, sys, threading
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[2]); s.listen(8)
def pipe(a, b):
    while data := a.recv(65536):
        b.sendall(data)
held = []
while True:
    c, _ = s.accept(); held.append(c); print("accepted", flush=True)
    if len(held) <= 2:
        u = socket.socket(socket.AF_UNIX); u.connect(sys.argv[1])
        threading.Thread(target=pipe, args=(c, u), daemon=True).start()
        threading.Thread(target=pipe, args=(u, c), daemon=True).start()
' "$real" "$sock" >"$E2E_WORK/silent.log" 2>&1 &
    e2e_track_pid $!
    wait_for 10 test -S "$sock" || fail "the relay did not come: $(cat "$E2E_WORK/silent.log")"
    announce "unix:path=$sock"
  elif [[ $1 == socket || $1 == queue ]]; then
    local home sock
    home=$(dirname "$HOME")/nobody
    mkdir -p "$home" && chown 65534:65534 "$home"
    sock=$home/silent
    "${NOBODY[@]}" /usr/bin/python3 -c '
import signal, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1]); s.listen(int(sys.argv[2]))
held = []
while sys.argv[2] == "8":
    c, _ = s.accept(); held.append(c); print("accepted", flush=True)
signal.pause()
' "$sock" "$([[ $1 == socket ]] && echo 8 || echo 0)" >"$E2E_WORK/silent.log" 2>&1 &
    e2e_track_pid $!
    wait_for 10 test -S "$sock" || fail "the silent socket did not come"
    announce "unix:path=$sock"
  else
    a11y_desktop_start
    local bus
    for bus in $(pgrep -P "$LAUNCHER_PID"); do kill -STOP "$bus"; done
  fi
  started=$(date +%s%N)
  prog_as_root "${@:2}"
  # The bus costs the start at most its 2 s bound: the refusal is said by
  # then (with room for a busy machine), whatever the window takes.
  wait_for 60 grep -q 'did not answer' "$E2E_WORK/prog.err" || fail "no refusal: $(cat "$E2E_WORK/prog.err")"
  took=$((($(date +%s%N) - started) / 1000000))
  echo "refused after $took ms"
  ((took < 3500)) || fail "the bus held the start $took ms"
  MAIN=$(x_wait_window "$MAIN_TITLE" 60) || fail "main window did not appear"
  took=$((($(date +%s%N) - started) / 1000000))
  prog_mark_fds
  echo "window after $took ms"
  # Started with the watchdog's signal blocked, a hang is the fault to catch.
  ((took < ($# > 1 ? 5000 : 10000))) || fail "the window took $took ms"
  expect_refused "did not answer"
  [[ $1 != socket ]] || grep -q accepted "$E2E_WORK/silent.log" || fail "the program never connected"
  [[ $1 != relay || $(grep -c accepted "$E2E_WORK/silent.log") == 3 ]] ||
    fail "the relay saw $(grep -c accepted "$E2E_WORK/silent.log") connections, not the check's two and the bridge's"
  x_click "$MAIN" "${REMOVE_AT[@]}"
  remove_end "$SUCCESS_TEXT"
  if [[ $1 == bus ]]; then
    for bus in $(pgrep -P "$LAUNCHER_PID"); do kill -CONT "$bus"; done
  fi
}

fds_changed() {
  [[ $(prog_fds) != "$(cat "$E2E_WORK/fds.start")" ]]
}

# The bus stopped (SIGNAL STOP) or gone (KILL) once the program is on it,
# while a screen reader listens: the removal runs to its end and the window
# keeps up with it.
case_stopped_later() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  a11y_desktop_start
  "$E2E_DIR/populate" script tarvel-base --run 'seq 100000' '#%product Tarvel Base' \
    '#%version 1.0 1.0-1'
  "$E2E_DIR/populate" script tarvel-agent --run 'seq 100000' '#%product Tarvel Agent' \
    '#%version 2.1 2.1-1' '#%requires tarvel-base'
  prog_as_root
  welcome_shown
  "${NOBODY[@]}" "${USER_ENV[@]}" /usr/bin/python3 "$CLIENT" "$PROG_PID" listen \
    >"$E2E_WORK/read.txt" 2>"$E2E_WORK/client.err" &
  e2e_track_pid $!
  wait_for 30 grep -q '^listening' "$E2E_WORK/read.txt" ||
    fail "the client did not listen: $(tail -3 "$E2E_WORK/client.err")"
  local bus
  for bus in $(pgrep -P "$LAUNCHER_PID"); do kill "-$1" "$bus"; done
  if [[ $1 == KILL ]]; then
    # The gone bus's socket is let go: the descriptors to expect at the end.
    wait_for 30 fds_changed || fail "the program kept the gone bus's socket"
    prog_mark_fds
  fi
  x_click "$MAIN" "${REMOVE_AT[@]}"
  x_click "$MAIN" "${DETAILS_AT[@]}"
  remove_end "$SUCCESS_TEXT" 60
  [[ $1 != STOP ]] || for bus in $(pgrep -P "$LAUNCHER_PID"); do kill -CONT "$bus"; done
  [[ ! -s $E2E_WORK/prog.err ]] || fail "the program said something: $(cat "$E2E_WORK/prog.err")"
}

# A bus of the user's that sends the bridge Introspect calls, 2 000 a
# second, and never reads the replies, while a script runs: root's memory
# stays bounded, or the bus is dropped with one line, and the removal runs
# to its end.
case_flood() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  "$E2E_DIR/populate" script tarvel-base --run 'for i in $(seq 100); do echo "line $i"; sleep 0.1; done' \
    '#%product Tarvel Base' '#%version 1.0 1.0-1'
  local home sock
  home=$(dirname "$HOME")/nobody
  mkdir -p "$home" && chown 65534:65534 "$home"
  sock=$home/flood
  # Answers each connection's first call (Hello) with a name, then floods
  # the ones that stay for 30 s, and holds them.
  "${NOBODY[@]}" /usr/bin/python3 -c '
import socket, struct, sys, threading, time
def pad(b):
    return b + b"\0" * (-len(b) % 8)
def field(code, sig, value):
    if sig == "u":
        return bytes([code, 1]) + b"u\0" + struct.pack("<I", value)
    if sig == "g":
        return pad(bytes([code, 1]) + b"g\0" + bytes([len(value)]) + value + b"\0")
    return pad(bytes([code, 1]) + sig.encode() + b"\0" + struct.pack("<I", len(value)) + value + b"\0")
def message(kind, serial, fields, body=b""):
    n = len(fields.rstrip(b"\0")) + 1
    return pad(bytes([108, kind, 0, 1]) + struct.pack("<III", len(body), serial, n) + fields[:n]) + body
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1]); s.listen(8)
def serve(c, number):
    got = b""
    while b"BEGIN\r\n" not in got:
        data = c.recv(4096)
        if not data:
            return
        got += data
        if got.endswith(b"\r\n") and b"AUTH" in got.split(b"\r\n")[-2]:
            c.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
        elif got.endswith(b"NEGOTIATE_UNIX_FD\r\n"):
            c.sendall(b"ERROR\r\n")
    got = got.split(b"BEGIN\r\n", 1)[1]
    while len(got) < 16:
        data = c.recv(4096)
        if not data:
            return
        got += data
    name = (":1.%d" % number).encode()
    c.sendall(message(2, 1, field(5, "u", struct.unpack("<I", got[8:12])[0]) + field(6, "s", name)
                      + field(8, "g", b"s"), struct.pack("<I", len(name)) + name + b"\0"))
    # The program checks a bus on connections it then closes: those pass.
    time.sleep(2)
    c.setblocking(False)
    try:
        if c.recv(1 << 20, socket.MSG_PEEK) == b"":
            return
    except BlockingIOError:
        pass
    c.setblocking(True)
    sent, start = 2, time.monotonic()
    try:
        while time.monotonic() < start + 30:
            for _ in range(20):
                c.sendall(message(1, sent, field(1, "o", b"/org/a11y/atspi/accessible/root")
                                  + field(2, "s", b"org.freedesktop.DBus.Introspectable")
                                  + field(3, "s", b"Introspect") + field(6, "s", name)))
                sent += 1
            time.sleep(0.01)
        print("flooded", number, sent - 2, flush=True)
    except OSError as e:
        print("let go", number, sent - 2, e, flush=True)
    time.sleep(600)
number = 0
while True:
    c, _ = s.accept(); number += 1
    threading.Thread(target=serve, args=(c, number), daemon=True).start()
' "$sock" >"$E2E_WORK/flood.log" 2>&1 &
  e2e_track_pid $!
  wait_for 10 test -S "$sock" || fail "the flooding bus did not come: $(cat "$E2E_WORK/flood.log")"
  announce "unix:path=$sock"
  prog_as_root
  welcome_shown
  local before peak dropped="tuv: the accessibility bus is dropped: a client left more than it may unread; no screen reader can read the window"
  before=$(awk '/^VmRSS:/ { print $2 }' "/proc/$PROG_PID/status")
  sleep 5
  x_click "$MAIN" "${REMOVE_AT[@]}"
  wait_for 60 grep -q '^flooded\|^let go' "$E2E_WORK/flood.log" || fail "the flood did not end: $(cat "$E2E_WORK/flood.log")"
  x_wait_text "$MAIN" "$SUCCESS_TEXT" 60
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$PROG_PID/status")
  echo "$(cat "$E2E_WORK/flood.log"); VmRSS $before KiB before, at most $peak KiB"
  ((peak - before < 65536)) || fail "root grew from $before KiB to $peak KiB"
  if [[ -s $E2E_WORK/prog.err ]]; then
    [[ $(cat "$E2E_WORK/prog.err") == "$dropped" ]] || fail "stderr: $(cat "$E2E_WORK/prog.err")"
    # The dropped bus's socket is let go.
    prog_mark_fds
  fi
  remove_end "$SUCCESS_TEXT"
  [[ $(cat "$TRACE") == tarvel-base ]] || fail "removal trace: $(cat "$TRACE")"
}

# ---- what a program on the bus may do

# The hidden OK and Remove, focused and pressed over the bus while a script
# runs: each refused, a typed space presses nothing, and the removal ends as
# it would have.
case_hidden() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  a11y_desktop_start
  local gate=$E2E_WORK/gate
  "$E2E_DIR/populate" script tarvel-base '#%product Tarvel Base' '#%version 1.0 1.0-1'
  "$E2E_DIR/populate" script tarvel-agent --run "while [ ! -e $gate ]; do sleep 0.05; done" \
    '#%product Tarvel Agent' '#%version 2.1 2.1-1' '#%requires tarvel-base'
  prog_as_root
  welcome_shown
  x_click "$MAIN" "${REMOVE_AT[@]}"
  a11y_client hidden
  local button
  # The end panes each have an OK.
  local button what
  for button in OK Remove; do
    for what in grab press focusable enabled; do
      [[ $(a11y_read "$what-$button" | sort -u) == False ]] ||
        fail "$what-$button: read '$(a11y_read "$what-$button")' in $(cat "$E2E_WORK/read.txt")"
    done
  done
  a11y_expect_read bar-showing True
  x_type space
  sleep 1
  prog_alive || fail "the program ended mid-removal with status $(wait "$PROG_PID" || echo $?)"
  [[ ! -s $TRACE ]] || fail "a script ended before the gate opened: $(cat "$TRACE")"
  touch "$gate"
  remove_end "$SUCCESS_TEXT"
  [[ $(cat "$TRACE") == $'tarvel-agent\ntarvel-base' ]] || fail "removal trace: $(cat "$TRACE")"
  [[ ! -s $E2E_WORK/prog.err ]] || fail "the program said something: $(cat "$E2E_WORK/prog.err")"
}

# GetChildren on a detail list of 10^6 lines answers at once with a bounded
# run of them, at little cost in memory; each line is still reached by its
# index.
case_lines() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  display_start
  a11y_desktop_start
  "$E2E_DIR/populate" script tarvel-base --run 'seq 1000000' '#%product Tarvel Base' \
    '#%version 1.0 1.0-1'
  prog_as_root --record-list
  welcome_shown
  x_click "$MAIN" "${REMOVE_AT[@]}"
  a11y_client lines
  cat "$E2E_WORK/read.txt"
  local count children ms kb
  count=$(a11y_read child-count)
  children=$(a11y_read children)
  ms=$(a11y_read children-ms)
  kb=$(a11y_read children-kb)
  ((count >= 1000000)) || fail "the list has $count children"
  ((children > 0 && children <= 1000)) || fail "GetChildren gave $children"
  ((ms < 2000)) || fail "GetChildren took $ms ms"
  ((kb < 30000)) || fail "GetChildren grew the program by $kb KiB"
  # By index, as the list holds them: one far back, and the last.
  local index
  for index in 500000 $((count - 1)); do
    a11y_expect_read "line-$index" "$(sed -n "$((index + 1))p" "$E2E_WORK/list.txt")"
    a11y_expect_read "index-$index" "$index"
  done
  [[ -n $(a11y_read line-500000) ]] || fail "line 500000 read empty"
  remove_end "$SUCCESS_TEXT" 60
}

# ---- what Orca speaks

# own_desktop_user: the desktop becomes that of a user made for this test
# (desktop_user_make): Orca refuses to start beside another Orca of the same
# user, which another suite's test or a developer's own session may run.
own_desktop_user() {
  desktop_user_make
  NOBODY=(setpriv --reuid "$DESKTOP_UID" --regid "$DESKTOP_UID" --clear-groups --)
  REQUESTER=$DESKTOP_UID
}

# orca_start: Orca as the user, on the user's buses, with no speech server
# (it logs each utterance instead) and its settings made on its first start
# in the user's home. Its log is its debug file opened as /dev/stdout on a
# terminal, where Python writes a line at a time: a test can wait for a
# line. Without --replace, which kills every Orca of the same user, a
# parallel test's too. Returns once Orca listens.
orca_start() {
  "${NOBODY[@]}" "${USER_ENV[@]}" SPEECHD_CMD=/bin/false \
    script -qfec 'exec orca --debug-file=/dev/stdout' /dev/null >"$E2E_WORK/orca.log" 2>&1 &
  e2e_track_pid $!
  wait_for 60 grep -q 'Starting ATSPI registry' "$E2E_WORK/orca.log" ||
    fail "Orca did not start: $(tail -5 "$E2E_WORK/orca.log")"
}

# spoken: what Orca said, one utterance a line; the lines of an utterance
# of several, which the log indents, joined with a space.
spoken() {
  tr -d '\r' <"$E2E_WORK/orca.log" | awk '
    sub(/.*SPEECH OUTPUT: \047/, "") { text = $0; open = 1 }
    !open { next }
    text != $0 { sub(/^ +/, ""); text = text " " $0 }
    text ~ /\047(\{.*\})?( voice=[a-z]+)?$/ {
      sub(/\047(\{.*\})?( voice=[a-z]+)?$/, "", text); print text; open = 0 }'
}

said() {
  spoken | grep -qF -- "$1"
}

# expect_said TEXT...: Orca says each TEXT, in this order: each in the
# utterance of the one before or in one after it.
expect_said() {
  local text at=1
  for text in "$@"; do
    wait_for 60 said "$text" || fail "Orca never said '$text'; it said: $(spoken | paste -sd'|')"
    at=$(spoken | awk -v from="$at" -v text="$text" 'NR >= from && index($0, text) { print NR; exit }')
    [[ -n $at ]] || fail "Orca said '$text' only before what it had to say first: $(spoken | paste -sd'|')"
  done
}

# expect_said_once TEXT...: Orca said each TEXT in one utterance only.
expect_said_once() {
  local text
  for text in "$@"; do
    [[ $(spoken | grep -cF -- "$text") == 1 ]] ||
      fail "Orca said '$text' $(spoken | grep -cF -- "$text") times: $(spoken | paste -sd'|')"
  done
}

# heard_gate TEXT: a script's command that waits until Orca has said the
# notification that begins with TEXT (or 60 s), so that a busy machine, on which Orca reads its events late,
# still has each step in view when Orca asks for its text.
heard_gate() {
  script_wait "grep -q 'SPEECH OUTPUT: .notification $1' $E2E_WORK/orca.log"
}

# orca_program SCRIPT-OPTIONS...: the desktop with Orca, the program with a
# base and an agent that needs it, the agent's script run with the options;
# returns once Orca has read the welcome pane's list, which has the focus.
orca_program() {
  e2e_enter_sandbox
  e2e_assert_sandboxed
  own_desktop_user
  display_start
  a11y_desktop_start
  orca_start
  "$E2E_DIR/populate" script tarvel-base --run "$(heard_gate 'Removing Tarvel Base')" \
    '#%product Tarvel Base' '#%version 1.0 1.0-1'
  "$E2E_DIR/populate" script tarvel-agent --run "$(heard_gate 'Removing Tarvel Agent')" "$@" \
    '#%product Tarvel Agent' '#%version 2.1 2.1-1' '#%requires tarvel-base'
  prog_as_root
  welcome_shown
}

# The welcome pane as it comes: its heading and what Remove does, before the
# list that has the focus and before Remove, where Tab goes; in German under
# LANG=de_DE (Orca's own words stay in the user's language).
case_orca_welcome() {
  local -a texts
  e2e_enter_sandbox
  if [[ $1 == de ]]; then
    make_locale
    PROG_ENV=(LC_ALL= LANG=de_DE.UTF-8 LOCPATH="$LOCALES")
    texts=("Entfernen aller Tarvel-Produkte" "Dies kann nicht rückgängig gemacht werden." "Entfernen")
  else
    texts=("Removing all Tarvel products" "This cannot be undone." "Remove")
  fi
  orca_program
  expect_said "Tarvel for Linux frame" "${texts[0]}" "${texts[1]}" "List with"
  x_key "$MAIN" Tab
  expect_said "${texts[1]}" "${texts[2]} push button"
  expect_said_once "${texts[0]}" "${texts[1]}"
  x_type Escape
  prog_wait 15
}

# A removal by the keyboard: each step said once as it comes, then the end
# pane's heading and what it says went or failed before its OK.
case_orca_end() {
  local -a script=() steps=("Removing Tarvel Agent (1 of 2)...") end
  local status=0
  if [[ $1 == success ]]; then
    steps+=("Removing Tarvel Base (2 of 2)...")
    end=("$SUCCESS_TEXT" "Products removed: 2")
  else
    script=(--run 'exit 1')
    end=("$ERROR_TEXT" "Tarvel Agent ended with error code 1")
    status=1
  fi
  orca_program "${script[@]}"
  expect_said "List with"
  x_key "$MAIN" Tab
  expect_said "Remove push button"
  x_type space
  expect_said "${steps[0]}"
  expect_said "${steps[@]:1}" "${end[@]}" "OK push button"
  expect_said_once "${steps[@]}" "${end[0]}"
  x_type Return
  prog_wait 15
  expect_status "$status"
}

# An alert before the window, as it comes: its text once, then its button.
# Nothing to remove, or a script that others than root could have changed.
case_orca_alert() {
  local text="No software found to remove!"
  e2e_enter_sandbox
  e2e_assert_sandboxed
  own_desktop_user
  display_start
  a11y_desktop_start
  orca_start
  if [[ $1 == untrusted ]]; then
    "$E2E_DIR/populate" script tarvel-base '#%product Tarvel Base' '#%version 1.0 1.0-1'
    chmod 0777 /etc/opt/tarvel/software/tarvel-base.remove
    text="Nothing was removed: the removal script /etc/opt/tarvel/software/tarvel-base.remove was refused"
  fi
  prog_as_root
  expect_said "alert Tarvel for Linux" "$text" "Close push button"
  expect_said_once "$text"
  x_type Return
  prog_wait 15
  expect_status 1
}

# case                 run             arguments
CASES="
removal                removal
alert                  alert
alert-de               alert_de
no-bus                 no_bus
refused-unixexec       refused_address unixexec
refused-nonce          refused_address nonce
refused-list           refused_address list
other-user             other_user      1
listener-recording     listener        recording
listener-swapped       listener        swapped
no-requester           other_user      -
stalled-socket         stalled         socket
stalled-queue          stalled         queue
stalled-queue-blocked  stalled         queue --signals --block-signal=SIGALRM --signals --ignore-signal=SIGALRM
stalled-bus            stalled         bus
stalled-bridge         stalled         relay
stopped-later          stopped_later   STOP
killed-later           stopped_later   KILL
hidden                 hidden
flood                  flood
lines                  lines
orca-welcome           orca_welcome    en
orca-welcome-de        orca_welcome    de
orca-success           orca_end        success
orca-failure           orca_end        failure
orca-alert             orca_alert      empty
orca-alert-untrusted   orca_alert      untrusted
"
e2e_case_row
read -r _ run args <<<"$ROW"
read -ra args <<<"$args"
"case_$run" "${args[@]}"
