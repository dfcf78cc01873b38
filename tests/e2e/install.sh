#!/bin/bash
# The installed layout: `cmake --install` into a staging directory (DESTDIR)
# or the RPM that cpack builds, placed in the sandbox, and the installed
# program started as a user would: from /opt/tarvel, or through the menu
# entry's Exec line, which pkexec runs as root once polkit allows it.
#   install.sh CASE --build DIR --cache DIR --xprobe PATH
# CASE is a row of the table at the end.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/lib.sh"
e2e_init "$@"
CASE=${E2E_ARGS[0]-}
BUILD=
for ((i = 1; i < ${#E2E_ARGS[@]}; i++)); do
  [[ ${E2E_ARGS[i]} == --build ]] && BUILD=$(readlink -f "${E2E_ARGS[i + 1]}")
done
[[ -d $BUILD || $CASE == --cases ]] || fail "no build directory (--build)"
SOURCE=$(cd "$E2E_DIR/../.." && pwd)
PREFIX=/opt/tarvel
ACTION=com.tarvel.uninstall
POLKITD=/usr/lib/polkit-1/polkitd

# cache_value NAME: a variable of the build's cache.
cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"
}

# layout: "INSTALLED-PATH BUILT-FILE" for every file an installation holds;
# the programs' built file is "-", as packaging strips them.
layout() {
  local lang size icons
  icons=$(cache_value TUV_ICON_THEME_DIR)
  echo "$PREFIX/bin/tuv-uninstall -"
  echo "$PREFIX/bin/tuv-uninstall-launcher -"
  while read -r lang; do
    [[ -z $lang || $lang == \#* ]] && continue
    echo "$PREFIX/share/locale/$lang/LC_MESSAGES/tuv.mo $BUILD/locale/$lang/LC_MESSAGES/tuv.mo"
  done <"$SOURCE/po/LINGUAS"
  echo "$(cache_value TUV_DESKTOP_DIR)/tuv-uninstall.desktop $BUILD/data/tuv-uninstall.desktop"
  echo "$(cache_value TUV_POLKIT_ACTIONS_DIR)/$ACTION.policy $BUILD/data/$ACTION.policy"
  for size in 16 22 48 64 96; do
    echo "$icons/${size}x$size/apps/tuv-uninstall.png $BUILD/gen/icons/$size/tuv-uninstall.png"
  done
  echo "$icons/scalable/apps/tuv-uninstall.svg $SOURCE/art/emblem.svg"
}

# expect_layout ROOT LISTED: LISTED, the installed files one a line, is the
# layout, and under ROOT each one is the build's file (the program an
# executable).
expect_layout() {
  local root=$1 path built
  [[ $(sort <<<"$2") == "$(layout | cut -d' ' -f1 | sort)" ]] ||
    fail "installed files differ from the expected layout: $2"
  while read -r path built; do
    if [[ $built == - ]]; then
      [[ -x $root$path ]] || fail "no executable $path"
    else
      cmp -s "$root$path" "$built" || fail "$path is missing or not the build's $built"
    fi
  done < <(layout)
}

# ---- what is installed before the program runs

setup_none() { :; }

setup_sample() {
  "$E2E_DIR/populate" sample
}

# ---- ways to install

# cmake --install into a staging directory, then its files copied to their
# places (all of them on the sandbox's tmpfs and overlays).
install_staged() {
  local stage=$E2E_WORK/stage path
  DESTDIR=$stage cmake --install "$BUILD" >"$E2E_WORK/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$E2E_WORK/install.log")"
  expect_layout "$stage" "$(cd "$stage" && find . -type f -printf '/%P\n')"
  e2e_assert_sandboxed
  while read -r path _; do
    expect_private "${path%/*}"
    install -D -m "$(stat -c %a "$stage$path")" "$stage$path" "$path"
  done < <(layout)
}

# The package cpack builds, installed with the system's rpm, which lists
# exactly the layout. Its library requirements name Debian's libraries,
# which rpm's database does not know, hence --nodeps.
install_rpm() {
  local rpms listed
  cpack --config "$BUILD/CPackConfig.cmake" -G RPM -B "$E2E_WORK/package" \
    >"$E2E_WORK/cpack.log" 2>&1 || fail "cpack failed: $(tail -20 "$E2E_WORK/cpack.log")"
  rpms=("$E2E_WORK"/package/*.rpm)
  if ((${#rpms[@]} != 1)) || [[ ! -f ${rpms[0]} ]]; then fail "cpack made no single RPM: ${rpms[*]}"; fi
  rpm -qp --requires "${rpms[0]}" | grep -qx /usr/bin/pkexec || fail "the package does not require pkexec"
  expect_private /usr/share
  rpm -i --nodeps "${rpms[0]}" >"$E2E_WORK/rpm-install.log" 2>&1 ||
    fail "rpm -i failed: $(cat "$E2E_WORK/rpm-install.log")"
  # rpm -ql also names the directories the package owns.
  listed=$(rpm -ql tuv-uninstall | while read -r path; do [[ -d $path ]] || echo "$path"; done)
  expect_layout "" "$listed"
}

# expect_private DIR: DIR is on one of the sandbox's tmpfs or overlays.
expect_private() {
  local dir=$1
  while [[ ! -d $dir ]]; do dir=${dir%/*}; done
  [[ $(findmnt -n -o FSTYPE --target "${dir:-/}") == @(tmpfs|overlay) ]] ||
    fail "$1 is not private to the sandbox"
}

# ---- ways to uninstall

uninstall_staged() { :; }

uninstall_rpm() {
  local path
  rpm -e tuv-uninstall >"$E2E_WORK/rpm-erase.log" 2>&1 ||
    fail "rpm -e failed: $(cat "$E2E_WORK/rpm-erase.log")"
  ! rpm -q tuv-uninstall >/dev/null || fail "tuv-uninstall is still installed"
  while read -r path _; do
    [[ ! -e $path ]] || fail "$path is still there after rpm -e"
  done < <(layout)
}

# ---- ways to start it

# As a user would: the installed path, and LANG with nothing overriding it.
# bin/ holds no catalogs, so the program must find them in share/locale.
start_direct() {
  [[ ! -e $PREFIX/bin/locale ]] || fail "$PREFIX/bin/locale exists"
  make_locale
  TUV_PROGRAM=$PREFIX/bin/tuv-uninstall
  PROG_ENV=(LC_ALL= LANG="$1" LOCPATH="$LOCALES")
  prog_start
}

# A system bus and polkitd of the sandbox's own, with a rule that lets
# USER (nobody unless named), and only USER, run the uninstaller's action
# without a password, or with RESULT "NO" refuses it to USER.
polkit_start() {
  local info user=${1:-nobody} result=${2:-YES}
  [[ $(findmnt -n -o FSTYPE --mountpoint /run/dbus) == tmpfs ]] || fail "/run/dbus is not private"
  [[ $(findmnt -n -o FSTYPE --mountpoint /etc/polkit-1) == overlay ]] || fail "/etc/polkit-1 is not private"
  cat >/etc/polkit-1/rules.d/50-tuv-test.rules <<EOF
polkit.addRule(function (action, subject) {
  if (action.id == "$ACTION" && subject.user == "$user")
    return polkit.Result.$result;
});
EOF
  dbus-daemon --system --nofork --nopidfile >"$E2E_WORK/dbus.log" 2>&1 &
  e2e_track_pid $!
  wait_for 10 test -S /run/dbus/system_bus_socket || fail "no system bus: $(cat "$E2E_WORK/dbus.log")"
  "$POLKITD" >"$E2E_WORK/polkitd.log" 2>&1 &
  e2e_track_pid $!
  wait_for 15 dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.PolicyKit1 >/dev/null 2>&1 ||
    fail "polkitd did not take its bus name: $(cat "$E2E_WORK/polkitd.log")"
  info=$(pkaction --action-id "$ACTION" --verbose) || fail "polkitd does not know $ACTION"
  grep -qE "implicit any: +auth_admin$" <<<"$info" || fail "the action is not auth_admin: $info"
  grep -qxF "  annotation:        org.freedesktop.policykit.exec.path -> $PREFIX/bin/tuv-uninstall" \
    <<<"$info" || fail "the action does not name the installed program: $info"
  grep -qxF "  annotation:        org.freedesktop.policykit.exec.allow_gui -> true" <<<"$info" ||
    fail "the action does not keep the display: $info"
}

# The menu entry's Exec line, the launcher, run as nobody once polkit allows
# it (on a display that lets everyone in: nothing to grant); pkexec of the
# program by another user is refused.
start_menu() {
  local line rc=0
  local -a exec
  polkit_start
  line=$(sed -n 's/^Exec=//p' "$(cache_value TUV_DESKTOP_DIR)/tuv-uninstall.desktop")
  read -ra exec <<<"$line"
  [[ ${#exec[@]} == 1 && ${exec[0]} == "$PREFIX/bin/tuv-uninstall-launcher" ]] ||
    fail "the menu entry does not run the launcher: $line"
  timeout "$(patience 60)" setpriv --reuid daemon --regid daemon --clear-groups -- \
    pkexec "$PREFIX/bin/tuv-uninstall" </dev/null >"$E2E_WORK/refused.out" 2>&1 || rc=$?
  ((rc == 127)) || fail "pkexec as daemon ended with $rc, not refused: $(cat "$E2E_WORK/refused.out")"
  TUV_PROGRAM=${exec[0]}
  PROG_ARGS=()
  PROG_ENV=(LC_ALL= LANG="$1")
  remove_start --as-nobody
}

# start_as_user LANG CMD...: CMD run by the desktop's user with the
# session's environment alone, in language LANG, once polkit allows that
# user the action, or refuses it (POLKIT_RESULT=NO).
start_as_user() {
  polkit_start "$DESKTOP_USER" "${POLKIT_RESULT:-YES}"
  [[ -n ${HOSTS_BEFORE+set} ]] || HOSTS_BEFORE=$(host_entries)
  # Beside what the session gave its programs (its bus, its Wayland socket).
  DESKTOP_ENV+=(LANG="$1")
  if [[ $1 != C ]]; then
    # The session's locale; the scratch directory is closed to the user.
    make_locale "${1%.UTF-8}"
    cp -r "$LOCALES" "$DESKTOP_HOME/locales"
    chown -R "$DESKTOP_UID:$DESKTOP_UID" "$DESKTOP_HOME/locales"
    DESKTOP_ENV+=(LOCPATH="$DESKTOP_HOME/locales")
  fi
  desktop_user_argv
  TUV_PROGRAM=$(command -v setpriv)
  PROG_ARGS=("${DESKTOP_ARGV[@]:1}" "${@:2}")
  prog_start "${START_OPTIONS[@]}"
}

# The menu entry's Exec line, the launcher, run by the desktop's user.
start_launcher() {
  local line
  local -a exec
  line=$(sed -n 's/^Exec=//p' "$(cache_value TUV_DESKTOP_DIR)/tuv-uninstall.desktop")
  read -ra exec <<<"$line"
  [[ ${#exec[@]} == 1 && ${exec[0]} == "$PREFIX/bin/tuv-uninstall-launcher" ]] ||
    fail "the menu entry does not run the launcher: $line"
  start_as_user "$1" "${exec[@]}"
}

# with_agent LANG AGENT...: the launcher with a polkit agent of the user's
# own, the command AGENT followed by the launcher's process id (its output
# in agent.out, its input from AGENT_IN). The agent answers for the
# launcher's process, which exists before it runs the launcher: it waits at
# a gate until polkitd has the agent.
with_agent() {
  local gate=$DESKTOP_RUNTIME/gate
  POLKIT_RESULT=AUTH_ADMIN
  as_desktop_user mkfifo "$gate"
  mkfifo -m 0600 "$E2E_WORK/agent.in"
  start_as_user "$1" sh -c 'read -r _ <"$1" && exec "$2"' gate "$gate" "$PREFIX/bin/tuv-uninstall-launcher"
  as_desktop_user "${@:2}" "$PROG_PID" <"$E2E_WORK/agent.in" >"$E2E_WORK/agent.out" 2>&1 &
  e2e_track_pid $!
  exec {AGENT_IN}>"$E2E_WORK/agent.in"
  wait_for 30 grep -q "Registered Authentication Agent for unix-process:$PROG_PID:" "$E2E_WORK/polkitd.log" ||
    fail "the agent did not register: $(cat "$E2E_WORK/agent.out" "$E2E_WORK/polkitd.log")"
  echo go >"$gate"
}

# pkttyagent, which asks for the administrator's password on a terminal of
# its own.
start_agent() {
  with_agent "$1" sh -c 'exec script -qfec "pkttyagent --process $1" /dev/null' agent
}

# An agent whose dialog the person closes: every request dismissed.
start_dismissing() {
  with_agent "$1" "${TUV_XPROBE%/*}/pkdismiss"
}

# The installed program started by the desktop's user, who is not root: its
# alert's "Remove as Administrator..." starts the launcher in its place.
start_user() {
  start_as_user "$1" "$PREFIX/bin/tuv-uninstall"
}

# ---- the row's display

# display_on NAME: the row's display, its windows watched from then on: the
# test's own (--display), or the desktop's own display of kind NAME, run by
# its user (see lib.sh); "full" is xorg's, taking so few clients that the
# test can fill it but for the launcher, whose root is then refused
# whatever the launcher does.
display_on() {
  case $1 in
    test) ;;
    full)
      XVFB_OPTIONS=(-maxclients 64)
      E2E_DISPLAY=xorg
      ;;
    *) E2E_DISPLAY=$1 ;;
  esac
  display_start
  x_watch_start
}

# fill_display: connections that the test holds open (each an xprobe watch
# that has said it is ready) until the server refuses one, then one closed
# again, so that exactly one client more may connect.
fill_display() {
  local n=0
  FILLERS=()
  while :; do
    "$TUV_XPROBE" watch >"$E2E_WORK/filler-$n.log" 2>&1 &
    e2e_track_pid $!
    wait_for 10 eval "grep -qx ready '$E2E_WORK/filler-$n.log' || ! kill -0 $! 2>/dev/null" ||
      fail "a filler neither connected nor ended"
    grep -qx ready "$E2E_WORK/filler-$n.log" || break
    FILLERS+=($!)
    ((++n < 200)) || fail "the display took 200 clients; it has no limit"
  done
  grep -q "Maximum number of clients reached" "$E2E_WORK/filler-$n.log" ||
    fail "the last filler failed otherwise: $(cat "$E2E_WORK/filler-$n.log")"
  kill "${FILLERS[-1]}"
  wait "${FILLERS[-1]}" || true
  unset 'FILLERS[-1]'
}

setup_full() {
  setup_sample
  HOSTS_BEFORE=$(host_entries)
  fill_display
}

# host_entries: the display's access list as its user's xhost lists it,
# one entry a line ("SI:localuser:root").
host_entries() {
  as_desktop_user xhost | tail -n +2
}

ROOT_ENTRY=SI:localuser:root
START_OPTIONS=()

# grant_entry ENTRY: the desktop's user lets ENTRY onto their display.
grant_entry() {
  as_desktop_user xhost "+$1" >/dev/null
  [[ $(host_entries) == *"$1"* ]] || fail "$1 could not be granted beforehand"
}

# The entry granted before the start (the desktop's own): never the
# launcher's to take.
setup_granted() {
  grant_entry $ROOT_ENTRY
  setup_sample
}

# An entry of the user's own choosing (daemon's), granted before the start:
# the launcher's grant and its taking back leave it be.
setup_other() {
  grant_entry SI:localuser:daemon
  setup_sample
}

# ---- what the user must see

# The main window speaks German: its welcome heading, the largest text and
# the one OCR reads reliably.
expect_window() {
  local main
  main=$(x_wait_window "$MAIN_TITLE") || fail "main window did not appear"
  x_screenshot "$E2E_WORK/welcome.png" "$main"
  x_expect_text "$main" "Entfernen aller Tarvel-Produkte"
  x_key "$main" Escape
  prog_wait
  expect_status 0
}

# Nothing to remove: the alert says so in German. Installed by rpm, the
# program must not count its own package among the suite's.
expect_alert() {
  local alert
  alert=$(x_wait_alert) || fail "no alert box appeared"
  x_screenshot "$E2E_WORK/alert.png" "$alert"
  x_expect_text "$alert" "Keine zu entfernende Software gefunden"
  x_key "$alert" Return
  prog_wait
  expect_status 1
}

# Started by the launcher's pkexec, the program runs as root on the test
# display, its window of the class the menu entry names, and removes the
# sample; its status is the launcher's.
expect_removal() {
  local class
  expect_program_as_root
  class=$(sed -n 's/^StartupWMClass=//p' "$(cache_value TUV_DESKTOP_DIR)/tuv-uninstall.desktop")
  [[ $(x_mapped | awk -F'\t' -v id="$MAIN" '$2 == id { print $3 }') == "$class" ]] ||
    fail "the window's class is not the menu entry's '$class': $(x_mapped)"
  x_wait_text "$MAIN" "$SUCCESS_TEXT" 60
  x_click "$MAIN" "${OK_AT[@]}"
  prog_wait 30
  expect_status 0
  expect_sample_removed
  expect_own_files_unlisted
}

# expect_own_files_unlisted: the log's foot counts none of the uninstaller's
# own installed files among what the suite left behind.
expect_own_files_unlisted() {
  local path
  while read -r path _; do
    [[ $path == "$PREFIX"/* ]] || continue
    ! grep -qF "# Left: $path, " "$UNINSTALL_LOG" || fail "the log counts $path as left: $(grep '^# Left' "$UNINSTALL_LOG")"
  done < <(layout)
}

# launched_program: the uninstaller that the launcher (PROG_PID) had pkexec
# start, in PROGRAM_PID once it runs, as root, from the installed path.
launched_program() {
  local pid
  for pid in $(cat "/proc/$PROG_PID/task"/*/children 2>/dev/null); do
    if [[ $(readlink "/proc/$pid/exe") == "$PREFIX/bin/tuv-uninstall" ]]; then
      PROGRAM_PID=$pid
      return 0
    fi
  done
  return 1
}

expect_program_as_root() {
  wait_for 30 launched_program || fail "the launcher started no uninstaller: $(cat "$E2E_WORK/prog.err")"
  [[ $(awk '$1 == "Uid:" { print $2 $3 }' "/proc/$PROGRAM_PID/status") == 00 ]] ||
    fail "the uninstaller does not run as root: $(grep Uid: "/proc/$PROGRAM_PID/status")"
}

hosts_as_before() {
  [[ $(host_entries) == "$HOSTS_BEFORE" ]]
}

# expect_hosts_as_before: the access list is what it was before the start.
expect_hosts_as_before() {
  hosts_as_before || fail "the access list was '$HOSTS_BEFORE' before, is '$(host_entries)' now"
}

# Through the launcher: the uninstaller runs as root, by the session's
# cookie where there is one (nothing granted), by root's entry while it runs
# where there is none; the removal leaves the program no child or
# descriptor and ends with status 0, the launcher's too, and the access
# list is as it was before.
expect_launched_removal() {
  local launcher=$PROG_PID
  MAIN=$(x_wait_window "$MAIN_TITLE" 60) || fail "main window did not appear: $(cat "$E2E_WORK/prog.err")"
  expect_program_as_root
  if [[ -n ${DESKTOP_XAUTHORITY-} ]]; then
    [[ $(host_entries) != *$ROOT_ENTRY* ]] || fail "root was granted the display, which its cookie opens"
  else
    [[ $(host_entries) == *$ROOT_ENTRY* ]] || fail "root is on the display by no entry: $(host_entries)"
  fi
  x_snap welcome "$MAIN" >/dev/null
  PROG_PID=$PROGRAM_PID
  prog_mark_fds
  x_click "$MAIN" "${REMOVE_AT[@]}"
  x_wait_text "$MAIN" "$SUCCESS_TEXT" 60
  expect_no_leftovers
  x_click "$MAIN" "${OK_AT[@]}"
  PROG_PID=$launcher
  prog_wait 30
  expect_status 0
  expect_sample_removed
  expect_hosts_as_before
}

# The not-root alert, then its second button by the keyboard (Tab from
# Close, as a person moves to it): the launcher takes the program's place
# and the removal runs as root.
expect_not_root_button() {
  local alert
  alert=$(x_wait_alert) || fail "no alert box appeared"
  x_screenshot "$E2E_WORK/not-root.png" "$alert"
  ocr_expect_text "$E2E_WORK/not-root.png" "You must be logged in as root"
  ocr_expect_text "$E2E_WORK/not-root.png" "Remove as Administrator"
  x_key "$alert" Tab space
  expect_launched_removal
}

# The password dialog dismissed: the launcher's own alert says so, its
# status is pkexec's 126, nothing was removed or granted.
expect_dismissed() {
  local alert
  wait_for 60 grep -qx "asked $ACTION" "$E2E_WORK/agent.out" || fail "the agent was never asked: $(cat "$E2E_WORK/agent.out")"
  alert=$(x_wait_alert 60) || fail "no alert box appeared: $(cat "$E2E_WORK/prog.err")"
  x_screenshot "$E2E_WORK/dismissed.png" "$alert"
  ocr_expect_text "$E2E_WORK/dismissed.png" "Nothing was removed: the administrator's password was not given"
  x_key "$alert" Return
  prog_wait 15
  expect_status 126
  expect_files present qtest-engine qtest-agent
  expect_hosts_as_before
}

# The user's agent gone while it asks for the password (its terminal
# closed): root's entry was granted for pkexec meanwhile; pkexec is not
# authorized (127), the launcher's alert says so on the user's Xwayland,
# read and closed as the user, and the entry is gone.
expect_agent_ends() {
  local alert
  wait_for 60 grep -q "Password:" "$E2E_WORK/agent.out" || fail "no password prompt: $(cat "$E2E_WORK/agent.out")"
  [[ $(host_entries) == *$ROOT_ENTRY* ]] || fail "root's entry is not there while pkexec asks: $(host_entries)"
  exec {AGENT_IN}>&-
  alert=$(x_wait_alert 60) || fail "no alert appeared: $(cat "$E2E_WORK/prog.err")"
  x_screenshot "$E2E_WORK/alert.png" "$alert"
  ocr_expect_text "$E2E_WORK/alert.png" "Nothing was removed: the uninstaller was not allowed to run as administrator"
  x_key "$alert" Return
  prog_wait 15
  expect_status 127
  expect_files present qtest-engine qtest-agent
  expect_hosts_as_before
}

# The display refuses root (it is full): the program says so on standard
# error and ends with its own status for it; once the test's fillers let go
# (they hold what the test's own tools need), the launcher's alert is seen
# to say so, and the launcher ends with that status.
expect_display_refused() {
  local alert
  wait_for 60 grep -q "^tuv: cannot open display $DISPLAY\$" "$E2E_WORK/prog.err" ||
    fail "the program did not say the display refused it: $(cat "$E2E_WORK/prog.err")"
  kill "${FILLERS[@]}"
  alert=$(x_wait_alert 60) || fail "no alert box appeared: $(cat "$E2E_WORK/prog.err")"
  x_screenshot "$E2E_WORK/refused-display.png" "$alert"
  ocr_expect_text "$E2E_WORK/refused-display.png" "the uninstaller could not be shown on this display ($DISPLAY) as administrator"
  x_key "$alert" Return
  prog_wait 15
  expect_status 3
  expect_files present qtest-engine qtest-agent
  expect_hosts_as_before
}

# Refused by polkit: the launcher's own alert says so on the user's screen,
# in the user's language (German here), pkexec's status is the launcher's,
# and nothing was removed or granted.
expect_refused() {
  local alert
  alert=$(x_wait_alert 60) || fail "no alert box appeared: $(cat "$E2E_WORK/prog.err")"
  x_screenshot "$E2E_WORK/refused.png" "$alert"
  ocr_expect_text "$E2E_WORK/refused.png" "Es wurde nichts entfernt: Das Deinstallationsprogramm durfte nicht als Administrator"
  x_key "$alert" Return
  prog_wait 15
  expect_status 127
  expect_files present qtest-engine qtest-agent
  expect_hosts_as_before
}

# expect_window_granted: the uninstaller's window on the user's screen (as
# the user sees it), the uninstaller root, root's entry there meanwhile.
expect_window_granted() {
  x_wait_window "$MAIN_TITLE" 30 >/dev/null ||
    fail "the uninstaller's window did not appear: $(cat "$E2E_WORK/prog.err")"
  expect_program_as_root
  [[ $(host_entries) == *$ROOT_ENTRY* ]] || fail "root's entry is not there while it runs: $(host_entries)"
}

# On Xwayland: root's entry is there while the uninstaller runs, its window
# is root's on the user's screen, and once it is ended (by a signal, here)
# the entry is gone and the list is as before.
expect_granted() {
  expect_window_granted
  kill -TERM "$PROGRAM_PID"
  prog_wait 30
  expect_status 143
  expect_hosts_as_before
}

# The launcher killed outright while the uninstaller runs: its guardian
# still takes the entry back.
expect_granted_launcher_killed() {
  expect_window_granted
  kill -KILL "$PROG_PID"
  wait_for 15 hosts_as_before || fail "root's entry outlived the launcher: $(host_entries)"
  kill -TERM "$PROGRAM_PID"
}

# case                LANG          install   display       start        setup     expectation
CASES="
de-window             de_DE.UTF-8   staged    test          direct       sample    window
de-nothing            de_DE.UTF-8   staged    test          direct       none      alert
rpm                   de_DE.UTF-8   rpm       test          direct       none      alert
menu                  C             staged    test          menu         sample    removal
launcher-cookie       C             staged    xorg          launcher     sample    launched_removal
launcher-refused      de_DE.UTF-8   staged    xorg          launcher     sample    refused
display-refused       C             staged    full          launcher     full      display_refused
launcher-agent-ends   C             staged    weston-user   agent        sample    agent_ends
launcher-dismissed    C             staged    xorg          dismissing   sample    dismissed
not-root-button       C             staged    xorg          user         sample    not_root_button
launcher-grant        C             staged    weston-user   launcher     sample    granted
launcher-kept         C             staged    weston-user   launcher     granted   granted
launcher-killed       C             staged    weston-user   launcher     sample    granted_launcher_killed
weston-user           C             staged    weston-user   launcher     other     launched_removal
sway                  C             staged    sway          launcher     other     launched_removal
mutter                C             staged    mutter        launcher     other     launched_removal
kwin                  C             staged    kwin          launcher     other     launched_removal
"
e2e_case_row
read -r _ lang how display start setup expect <<<"$ROW"
[[ $CASE != launcher-refused ]] || POLKIT_RESULT=NO

prefix=$(cache_value CMAKE_INSTALL_PREFIX)
if [[ $prefix != "$PREFIX" ]]; then
  echo "SKIP: the build installs into $prefix, not $PREFIX" >&2
  exit 77
fi
e2e_require_tools unshare Xvfb xdpyinfo xdotool xwininfo import tesseract rpm rpmbuild \
  cmake cpack localedef locale dbus-daemon dbus-send pkexec pkaction xhost setpriv "$POLKITD"
e2e_enter_sandbox --desktop
"install_$how"
display_on "$display"
"setup_$setup"
"start_$start" "$lang"
"expect_$expect"
"uninstall_$how"
echo "PASS: install $CASE"
