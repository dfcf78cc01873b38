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
# the program's built file is "-", as packaging strips it.
layout() {
  local lang size icons
  icons=$(cache_value TUV_ICON_THEME_DIR)
  echo "$PREFIX/bin/tuv-uninstall -"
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
# nobody, and only nobody, run the uninstaller's action without a password.
polkit_start() {
  local info
  [[ $(findmnt -n -o FSTYPE --mountpoint /run/dbus) == tmpfs ]] || fail "/run/dbus is not private"
  [[ $(findmnt -n -o FSTYPE --mountpoint /etc/polkit-1) == overlay ]] || fail "/etc/polkit-1 is not private"
  cat >/etc/polkit-1/rules.d/50-tuv-test.rules <<EOF
polkit.addRule(function (action, subject) {
  if (action.id == "$ACTION" && subject.user == "nobody")
    return polkit.Result.YES;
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

# The menu entry's Exec line, run as nobody once polkit allows it; the same
# line run by another user is refused.
start_menu() {
  local line rc=0
  local -a exec
  polkit_start
  line=$(sed -n 's/^Exec=//p' "$(cache_value TUV_DESKTOP_DIR)/tuv-uninstall.desktop")
  read -ra exec <<<"$line"
  [[ ${exec[0]-} == pkexec ]] || fail "the menu entry does not start through pkexec: $line"
  timeout "$(patience 60)" setpriv --reuid daemon --regid daemon --clear-groups -- "${exec[@]}" \
    </dev/null >"$E2E_WORK/refused.out" 2>&1 || rc=$?
  ((rc == 127)) || fail "pkexec as daemon ended with $rc, not refused: $(cat "$E2E_WORK/refused.out")"
  TUV_PROGRAM=$(command -v "${exec[0]}")
  PROG_ARGS=("${exec[@]:1}")
  PROG_ENV=(LC_ALL= LANG="$1")
  remove_start --as-nobody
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

# Started by pkexec, the program runs as root on the test display, its
# window of the class the menu entry names, and removes the sample.
expect_removal() {
  local class
  [[ $(readlink "/proc/$PROG_PID/exe") == "$PREFIX/bin/tuv-uninstall" ]] ||
    fail "pkexec started $(readlink "/proc/$PROG_PID/exe")"
  [[ $(awk '$1 == "Uid:" { print $2 $3 }' "/proc/$PROG_PID/status") == 00 ]] ||
    fail "the program does not run as root: $(grep Uid: "/proc/$PROG_PID/status")"
  class=$(sed -n 's/^StartupWMClass=//p' "$(cache_value TUV_DESKTOP_DIR)/tuv-uninstall.desktop")
  [[ $(x_mapped | awk -F'\t' -v id="$MAIN" '$2 == id { print $3 }') == "$class" ]] ||
    fail "the window's class is not the menu entry's '$class': $(x_mapped)"
  remove_end "$SUCCESS_TEXT" 60
  expect_sample_removed
}

# case       LANG          install  start   setup    expectation
CASES="
de-window    de_DE.UTF-8   staged   direct  sample   window
de-nothing   de_DE.UTF-8   staged   direct  none     alert
rpm          de_DE.UTF-8   rpm      direct  none     alert
menu         C             staged   menu    sample   removal
"
e2e_case_row
read -r _ lang how start setup expect <<<"$ROW"

prefix=$(cache_value CMAKE_INSTALL_PREFIX)
if [[ $prefix != "$PREFIX" ]]; then
  echo "SKIP: the build installs into $prefix, not $PREFIX" >&2
  exit 77
fi
e2e_require_tools unshare Xvfb xdpyinfo xdotool xwininfo import tesseract rpm rpmbuild \
  cmake cpack localedef locale dbus-daemon dbus-send pkexec pkaction "$POLKITD"
e2e_enter_sandbox --desktop
"install_$how"
"setup_$setup"
display_start
x_watch_start
"start_$start" "$lang"
"expect_$expect"
"uninstall_$how"
echo "PASS: install $CASE"
