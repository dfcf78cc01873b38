#!/bin/bash
# Checks of the test harness itself: sandbox, fixture packages, sample, X helpers.
#   harness.sh CASE --cache DIR --xprobe PATH
# CASE is a row of the table at the end.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/lib.sh"
e2e_init "$@"
CASE=${E2E_ARGS[0]-}

QF='%{VENDOR}|%{NAME}|%{EPOCH}|%{VERSION}|%{RELEASE}|%{SIZE}|%{SUMMARY}\n'

# What the host shows of the places the sandbox covers.
host_state() {
  local d
  for d in /etc/opt /opt /var/opt /var/lib/rpm "$HOME/.rpmdb"; do
    if [[ -e $d ]]; then
      stat -c '%n %i %Y %Z' "$d"
      ls -A "$d"
    else
      echo "$d absent"
    fi
    findmnt -n -o TARGET,FSTYPE --mountpoint "$d" || true
  done
}

# Runs in the host's namespace and starts sandboxes of its own.
case_sandbox() {
  local before after out scratch
  before=$(host_state)
  out=$("$E2E_DIR/sandbox" -- "$BASH" "$E2E_SELF" sandbox-inside --cache "$TUV_TEST_CACHE") ||
    fail "sandbox run failed: $out"
  scratch=$(sed -n 's/^scratch-home=//p' <<<"$out")
  [[ -n $scratch ]] || fail "inner run did not report its HOME: $out"
  [[ ! -e ${scratch%/home} ]] || fail "scratch directory ${scratch%/home} left behind"
  after=$(host_state)
  [[ $before == "$after" ]] || fail "host changed: $(diff <(echo "$before") <(echo "$after"))"

  local rc=0
  "$E2E_DIR/sandbox" -- sh -c 'exit 7' || rc=$?
  ((rc == 7)) || fail "sandbox returned $rc for a command exiting 7"

  # Variations, with the test that each one must pass inside.
  local -a table=(
    "|-x /opt/tarvel/bin/rpm && -d /var/opt/tarvel/log"
    "--no-suite-rpm|! -e /opt/tarvel/bin/rpm && -d /var/opt/tarvel/log"
    "--suite-rpm-noexec|-f /opt/tarvel/bin/rpm && ! -x /opt/tarvel/bin/rpm"
    "--no-log-dir|-d /var/opt/tarvel && ! -e /var/opt/tarvel/log && -x /opt/tarvel/bin/rpm"
  )
  local row check
  local -a opt
  for row in "${table[@]}"; do
    read -ra opt <<<"${row%%|*}"
    check=${row#*|}
    "$E2E_DIR/sandbox" "${opt[@]}" -- "$BASH" -c "[[ $check ]]" ||
      fail "sandbox ${opt[*]}: not [[ $check ]]"
  done
  [[ $(host_state) == "$before" ]] || fail "host changed by the variations"
}

case_sandbox_inside() {
  e2e_assert_sandboxed
  [[ $(findmnt -n -o FSTYPE --target "$HOME") == tmpfs ]] || fail "HOME $HOME is not scratch"
  [[ $(rpm --eval '%{_dbpath}') == "$HOME/.rpmdb" ]] || fail "system database not under HOME"
  [[ -d /etc/opt/tarvel/software && -z $(ls -A /etc/opt/tarvel/software) ]] ||
    fail "software directory missing or not empty"
  touch /etc/opt/tarvel/software/probe.remove /opt/probe /var/opt/tarvel/log/uninstall.log
  "$E2E_DIR/populate" package private qtest-engine
  "$E2E_DIR/populate" package system acme-tools
  # The program runs the suite's rpm with argv[0] "rpm".
  [[ $(exec -a rpm /opt/tarvel/bin/rpm -qa --qf '%{NAME}\n') == qtest-engine ]] ||
    fail "suite rpm does not see the private database"
  [[ $(rpm -qa --qf '%{NAME}\n') == acme-tools ]] || fail "system rpm does not see \$HOME/.rpmdb"
  [[ -f /opt/qtest/qtest-engine/file-3 ]] || fail "package files not installed"
  echo "scratch-home=$HOME"
}

case_fixtures() {
  local name version release epoch vendor summary opts path again n
  local -a extra
  while IFS=$'\t' read -r name version release epoch vendor summary opts; do
    read -ra extra <<<"${opts-}"
    path=$("$FIXTURES_DIR/mkrpm" "$name" "$version" "$release" "$epoch" "$vendor" "$summary" "${extra[@]}")
    again=$("$FIXTURES_DIR/mkrpm" "$name" "$version" "$release" "$epoch" "$vendor" "$summary" "${extra[@]}")
    [[ $path == "$again" ]] || fail "$name: second build gave $again, not $path"
    [[ $path == "$TUV_TEST_CACHE"/rpms/* ]] || fail "$name: $path is not in the cache"
    [[ $(rpm -qp --qf '%{ARCH}' "$path") == noarch ]] || fail "$name is not noarch"
    n=1
    [[ ${extra[0]-} == --files ]] && n=${extra[1]}
    [[ $(rpm -qlp "$path" | grep -c "^/opt/qtest/$name/file-") == "$n" ]] || fail "$name: not $n files"
    rpm -i --nodeps "$path" 2>/dev/null || fail "$name did not install"
    [[ ${epoch} == - ]] && epoch='(none)'
    grep -qxF "$vendor|$name|$epoch|$version|$release|$summary" \
      <(env LD_LIBRARY_PATH= rpm -qa --qf "$QF" | cut -d'|' -f1-5,7) ||
      fail "$name does not query as $vendor|$name|$epoch|$version|$release|$summary"
  done < <(fixture_rows)

  # Vendors must come back byte for byte; the program's filter depends on it.
  [[ $(rpm -qa --qf '%{VENDOR}\n' | sort -u) == $'Acme Ltd.\nQuendraso\nQuendrasol\nQuendrasol Systems\nquendrasol' ]] ||
    fail "vendors: $(rpm -qa --qf '%{VENDOR}\n' | sort -u | tr '\n' ',')"

  # Erasing is real, in the identifier form the program uses.
  rpm -e qtest-data-2:1.0-3 2>/dev/null || fail "erase by name-epoch:version-release failed"
  [[ ! -e /opt/qtest/qtest-data ]] || fail "erase left the files"
  rpm -evv qtest-engine-4.2.0-1 >"$E2E_WORK/erase.log" 2>&1 || fail "erase of qtest-engine failed"
  grep -q '^D: ========== +++ qtest-engine-4.2.0-1 ' "$E2E_WORK/erase.log" ||
    fail "rpm -evv printed no marker line"
  [[ ! -e /opt/qtest/qtest-engine ]] || fail "erase left qtest-engine's files"
  if rpm -e qtest-stuck 2>/dev/null; then fail "qtest-stuck erased despite its %preun"; fi
  rpm -q qtest-stuck >/dev/null || fail "qtest-stuck gone after the failed erase"
  [[ -f /opt/qtest/qtest-stuck/file-1 ]] || fail "failed erase removed files"
}

case_sample() {
  "$E2E_DIR/populate" sample
  local names
  names=$(cd /etc/opt/tarvel/software && echo *)
  [[ $names == "tarvel-agent.remove tarvel-base.remove tarvel-console.remove" ]] ||
    fail "scripts: $names"
  grep -qx '#%requires tarvel-agent 20100 29999' /etc/opt/tarvel/software/tarvel-console.remove ||
    fail "tarvel-console lacks its requirement"
  [[ $(exec -a rpm /opt/tarvel/bin/rpm -qa --qf '%{NAME}\n' | sort | tr '\n' ' ') == "qtest-data qtest-engine " ]] ||
    fail "private database: $(/opt/tarvel/bin/rpm -qa)"
  [[ $(rpm -qa --qf '%{NAME}\n' | sort | tr '\n' ' ') == "acme-tools qtest-agent qtest-bare " ]] ||
    fail "system database: $(rpm -qa)"

  local out rc=0
  out=$(/etc/opt/tarvel/software/tarvel-console.remove 2>&1) && rc=0 || rc=$?
  ((rc == 2)) || fail "a script run without 'now' exited $rc"
  [[ ! -e /var/opt/qtest/removal.trace ]] || fail "a script run without 'now' left a trace"
  out=$(LANG=C /etc/opt/tarvel/software/tarvel-console.remove now 2>&1) || fail "script failed"
  grep -qx 'LANG=C' <<<"$out" || fail "script output: $out"
  grep -qx 'tarvel-console: a line on standard error' <<<"$out" || fail "no stderr line: $out"
  /etc/opt/tarvel/software/tarvel-base.remove now >/dev/null 2>&1
  [[ $(cat /var/opt/qtest/removal.trace) == $'tarvel-console\ntarvel-base' ]] ||
    fail "trace: $(cat /var/opt/qtest/removal.trace)"

  "$E2E_DIR/populate" script broken --exit 3 '#%product Broken'
  rc=0
  /etc/opt/tarvel/software/broken.remove now >/dev/null 2>&1 || rc=$?
  ((rc == 3)) || fail "script made with --exit 3 exited $rc"
}

# xmessage, an X client independent of the program, stands in for it. The
# font is the X server's built-in "fixed", so the layout (and the click on
# Keep) does not depend on which font packages are installed; the C locale
# keeps Xt from warning that "fixed" lacks the charsets of a UTF-8 one.
xmessage_start() {
  LC_ALL=C x_tool xmessage -xrm '*font: fixed' -timeout "$(patience 120)" -buttons Keep:3,Drop:4 -default Drop \
    "Probe text for the harness" \
    2>"$E2E_WORK/xmessage.err" &
  XM_PID=$!
  e2e_track_pid "$XM_PID"
  XM_WIN=$(x_wait_window xmessage) || fail "xmessage window not found"
}

# xmessage_wait: xmessage has ended; its status in XM_STATUS. Not in a
# command substitution, whose subshell cannot wait for the test's child.
xmessage_wait() {
  local deadline
  deadline=$((SECONDS + $(patience 10)))
  while kill -0 "$XM_PID" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "xmessage still running"
    sleep 0.05
  done
  XM_STATUS=0
  wait "$XM_PID" || XM_STATUS=$?
}

# xmessage_answers: the shown xmessage's default button pressed by
# x_key's Return, then a new one's Keep by x_click, then a third closed by
# x_close's request, cleanly.
xmessage_answers() {
  x_key "$XM_WIN" Return
  xmessage_wait
  ((XM_STATUS == 4)) || fail "Return did not press the default button: status $XM_STATUS"
  xmessage_start
  x_click "$XM_WIN" 18 38
  xmessage_wait
  ((XM_STATUS == 3)) || fail "click did not press Keep: status $XM_STATUS"
  xmessage_start
  x_close "$XM_WIN"
  xmessage_wait
  [[ ! -s $E2E_WORK/xmessage.err ]] || fail "xmessage did not close cleanly: $(cat "$E2E_WORK/xmessage.err")"
}

case_x11() {
  xvfb_start
  [[ $(xdpyinfo) =~ dimensions:\ +1024x768\ pixels ]] || fail "screen size"
  # openbox runs: the EWMH window manager FLTK looks for.
  wm_is Openbox || fail "openbox does not manage the screen: $(xprop -root _NET_SUPPORTING_WM_CHECK)"
  x_watch_start
  xmessage_start
  [[ $(x_mapped | cut -f1-4) == $'map\t'"$XM_WIN"$'\tXmessage\txmessage' ]] || fail "map log: $(x_mapped)"
  [[ $(x_find_alert) == "$XM_WIN" ]] || fail "x_find_alert did not find the only other window"
  x_expect_text "$XM_WIN" "Probe text for the harness"
  if (x_expect_text "$XM_WIN" "Some other text") 2>/dev/null; then fail "OCR matched a wrong text"; fi
  x_screenshot "$E2E_WORK/screen.png"
  [[ $(identify -format '%wx%h' "$E2E_WORK/screen.png") == 1024x768 ]] || fail "screenshot size"
  xmessage_answers
  if x_close "$(xwininfo -root | awk '/Window id:/ { print $4 }')" 2>/dev/null; then
    fail "close request accepted for a window without WM_DELETE_WINDOW"
  fi

  # Another test's server may take the display number at once, so what is
  # checked is that ours is gone.
  local server=$XVFB_PID
  xvfb_stop
  if kill -0 "$server" 2>/dev/null; then fail "Xvfb still runs after xvfb_stop"; fi
}

# root_x_answers [XAUTHORITY-FILE]: a client of root's gets onto the display,
# with that cookie file or with none.
root_x_answers() {
  XAUTHORITY=${1:-/dev/null} xdpyinfo >/dev/null 2>&1
}

# case_desktop KIND: a desktop's own display: refused to root as it starts, a
# window of the user's found, read, clicked and keyed through the test's own
# helpers, and root let in by its user's xhost alone, for as long as granted.
case_desktop() {
  E2E_DISPLAY=$1
  display_start
  [[ $(stat -c '%U %a' "$DESKTOP_HOME") == "$DESKTOP_USER 700" &&
    $(stat -c '%U %a' "$DESKTOP_RUNTIME") == "$DESKTOP_USER 700" ]] ||
    fail "home or runtime directory not the user's alone: $(stat -c '%n %U %a' "$DESKTOP_HOME" "$DESKTOP_RUNTIME")"
  [[ $(findmnt -n -o FSTYPE --target "$DESKTOP_RUNTIME") == tmpfs ]] || fail "runtime directory not on scratch"
  if root_x_answers; then fail "root got onto $E2E_DISPLAY's $DISPLAY without a cookie"; fi
  if [[ -n ${XAUTHORITY-} ]]; then
    root_x_answers "$XAUTHORITY" || fail "root with the session's cookie file $XAUTHORITY is refused"
  fi
  [[ $(x_tool xhost) == "access control enabled"* ]] || fail "access control is off: $(x_tool xhost)"

  x_watch_start
  xmessage_start
  [[ $(x_mapped | cut -f1-4) == $'map\t'"$XM_WIN"$'\tXmessage\txmessage' ]] || fail "map log: $(x_mapped)"
  [[ $(x_find_alert) == "$XM_WIN" ]] || fail "x_find_alert did not find the only other window"
  x_expect_text "$XM_WIN" "Probe text for the harness"
  x_screenshot "$E2E_WORK/xmessage.png" "$XM_WIN"
  [[ $(identify -format '%wx%h' "$E2E_WORK/xmessage.png") == \
    $(x_tool xwininfo -id "$XM_WIN" | awk '$1 == "Width:" { w = $2 } $1 == "Height:" { h = $2 } END { print w "x" h }') ]] ||
    fail "the screenshot is not of the window's size"
  xmessage_answers

  x_tool xhost +SI:localuser:root >/dev/null || fail "the user's xhost could not grant root"
  root_x_answers || fail "root is refused after the user's xhost granted it"
  x_tool xhost -SI:localuser:root >/dev/null || fail "the user's xhost could not take root's entry back"
  if root_x_answers; then fail "root still gets on after its entry was taken back"; fi
}

# A test that reaches ctest's time limit ends with everything it started:
# ctest kills the test's process tree, and what the test had left to init
# (a server started in the background, a daemon) is killed with it.
case_timeout() {
  local token=$RANDOM$RANDOM project rc=0
  project=$(mktemp -d /tmp/tuv-timeout.XXXXXX)
  cat >"$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.13)
project(timeout NONE)
enable_testing()
add_test(NAME stuck COMMAND "$E2E_DIR/sandbox" -- "$BASH" -c
  "(sleep 1000.$token &); setsid sleep 1001.$token & sleep 1002.$token")
set_tests_properties(stuck PROPERTIES TIMEOUT 5)
EOF
  cmake -S "$project" -B "$project/build" >/dev/null
  (cd "$project/build" && ctest >/dev/null) || rc=$?
  rm -rf "$project"
  ((rc != 0)) || fail "the stuck test passed"
  wait_for 60 no_process_with "$token" || fail "left running: $(pgrep -af "$token")"
}
no_process_with() { ! pgrep -f "$1" >/dev/null; }

# case               where    display
CASES="
sandbox              host     -
timeout              host     -
fixtures             sandbox  -
sample               sandbox  -
x11                  sandbox  -
desktop-xorg         sandbox  xorg
desktop-weston-user  sandbox  weston-user
desktop-sway         sandbox  sway
desktop-mutter       sandbox  mutter
desktop-kwin         sandbox  kwin
"
# The sandbox case's own check, run inside the sandbox it made.
if [[ $CASE == sandbox-inside ]]; then
  case_sandbox_inside
  exit
fi
e2e_case_row
case $CASE in
  sandbox) e2e_require_root; case_sandbox ;;
  timeout) e2e_require_root; e2e_require_tools cmake ctest pgrep; case_timeout ;;
  *)
    e2e_require_tools unshare rpm rpmbuild Xvfb xdpyinfo xdotool xwininfo xprop xmessage import identify tesseract xhost
    e2e_enter_sandbox
    read -r _ _ display <<<"$ROW"
    if [[ $display == - ]]; then "case_$CASE"; else case_desktop "$display"; fi
    ;;
esac
echo "PASS: harness $CASE"
