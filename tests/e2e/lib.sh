# shellcheck shell=bash
# Shared helpers of the end-to-end tests. Source it, then call e2e_init "$@".
#
# Common test arguments (the CMake registration passes them):
#   --program PATH   the tuv-uninstall binary under test
#   --cache DIR      persistent cache (fixture packages, artifacts)
#   --xprobe PATH    the xprobe helper built from xprobe.cxx
#   --listrec PATH   the detail-list recorder built from listrec.cxx
#   --display KIND   the display the test runs on (display_start): openbox
#                    (the default), bare or weston
# Whatever follows is left in the array E2E_ARGS.
#
# A test re-executes itself inside the sandbox with e2e_enter_sandbox; all X,
# fixture and program helpers below are meant to run there.

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
FIXTURES_DIR=$(cd "$E2E_DIR/../fixtures" && pwd)
MAIN_TITLE="Tarvel for Linux"
MAIN_CLASS="Tarvel for Linux"
E2E_PIDS=()
E2E_KEEP=()
PROG_ENV=()
PROG_ARGS=()
DESKTOP_ENV=()
XVFB_OPTIONS=()
XVFB_SCREEN=1024x768x24
# The display (see display_start); e2e_init's --display sets it.
E2E_DISPLAY=${E2E_DISPLAY:-openbox}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

note() {
  echo "-- $*" >&2
}

e2e_init() {
  E2E_SELF=$(readlink -f "$0")
  E2E_ORIG_ARGS=("$@")
  E2E_ARGS=()
  while (($#)); do
    case $1 in
      --program) TUV_PROGRAM=$(readlink -f "$2"); shift ;;
      --cache) TUV_TEST_CACHE=$(mkdir -p "$2" && cd "$2" && pwd); shift ;;
      --xprobe) TUV_XPROBE=$(readlink -f "$2"); shift ;;
      --listrec) TUV_LISTREC=$(readlink -f "$2"); shift ;;
      --display) E2E_DISPLAY=$2; shift ;;
      *) E2E_ARGS+=("$1") ;;
    esac
    shift
  done
  [[ -n ${TUV_TEST_CACHE-} ]] || fail "no --cache given"
  case $E2E_DISPLAY in
    openbox | bare | weston | xorg | weston-user | sway | mutter | kwin) ;;
    *) fail "unknown display '$E2E_DISPLAY'" ;;
  esac
  export TUV_PROGRAM TUV_TEST_CACHE TUV_XPROBE TUV_LISTREC E2E_DISPLAY
  if [[ -n ${TUV_XPROBE-} && ${E2E_ARGS[0]-} != --cases ]]; then design_positions "${TUV_XPROBE%/*}"; fi
  E2E_NAME=$(basename "$0" .sh)${E2E_ARGS[0]+-${E2E_ARGS[0]}}
  [[ $E2E_DISPLAY == openbox ]] || E2E_NAME+=-$E2E_DISPLAY
  E2E_ARTIFACTS=$TUV_TEST_CACHE/artifacts/$E2E_NAME
  if [[ -n ${TUV_SANDBOX-} ]]; then
    E2E_WORK=$(mktemp -d "$HOME/work.XXXXXX")
    rm -rf "$E2E_ARTIFACTS"
    mkdir -p "$E2E_ARTIFACTS"
  fi
  trap e2e_cleanup EXIT
  # Turn a timeout's signal into an exit, so the cleanup still stops Xvfb.
  trap 'exit 143' TERM INT
}

# e2e_case_row: the row of the case table CASES (a case a line, its name
# first) that CASE names, in ROW; an unknown case fails. Asked for --cases,
# it prints the names, one a line, and the script ends: the build registers
# exactly these, so no row of the table is left unrun.
e2e_case_row() {
  if [[ $CASE == --cases ]]; then
    awk 'NF { print $1 }' <<<"$CASES"
    exit 0
  fi
  ROW=$(awk -v c="$CASE" '$1 == c' <<<"$CASES")
  [[ -n $CASE && -n $ROW ]] || fail "unknown case '$CASE'"
}

# Exit status 77 marks a skipped test for ctest.
e2e_require_root() {
  if ((EUID != 0)); then
    echo "SKIP: the end-to-end tests need root (mount namespaces, setpriv)" >&2
    exit 77
  fi
}

e2e_require_tools() {
  local t missing=()
  for t in "$@"; do
    command -v "$t" >/dev/null || missing+=("$t")
  done
  ((${#missing[@]} == 0)) || fail "missing tools: ${missing[*]}"
}

# e2e_enter_sandbox [SANDBOX-OPTION]...: re-run this test inside the sandbox.
e2e_enter_sandbox() {
  [[ -n ${TUV_SANDBOX-} ]] && return 0
  e2e_require_root
  exec "$E2E_DIR/sandbox" "$@" -- "$BASH" "$E2E_SELF" "${E2E_ORIG_ARGS[@]}"
}

# Helpers that write below /etc/opt, /opt or /var/opt call this first, so a
# slip can never reach the host's directories.
e2e_assert_sandboxed() {
  [[ -n ${TUV_SANDBOX-} ]] || fail "not inside the sandbox"
  [[ $(readlink /proc/self/ns/mnt) != $(readlink /proc/1/ns/mnt) ]] || fail "host mount namespace"
  local d
  for d in /etc/opt /opt /var/opt; do
    [[ $(findmnt -n -o FSTYPE --mountpoint "$d") == tmpfs ]] || fail "$d is not a sandbox tmpfs"
  done
}

e2e_track_pid() {
  E2E_PIDS+=("$1")
}

# e2e_keep PATH...: copy these to the artifacts too when the test fails
# (files the sandbox's tmpfs would otherwise take with it).
e2e_keep() {
  E2E_KEEP+=("$@")
}

e2e_cleanup() {
  local rc=$? pid
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  # Only a user made for the test: nobody's processes are other tests' too.
  [[ -z ${DESKTOP_USER-} ]] || desktop_user_clear
  # TUV_E2E_KEEP=1 keeps them after a pass too.
  if ((rc != 77)) && { ((rc != 0)) || [[ -n ${TUV_E2E_KEEP-} ]]; } &&
    [[ -n ${E2E_ARTIFACTS-} && -d ${E2E_ARTIFACTS} ]]; then
    [[ -n ${E2E_WORK-} ]] && cp -r "$E2E_WORK"/. "$E2E_ARTIFACTS"/ 2>/dev/null
    for pid in "${E2E_KEEP[@]}"; do
      [[ -e $pid ]] && cp -r "$pid" "$E2E_ARTIFACTS"/ 2>/dev/null
    done
    echo "artifacts kept in $E2E_ARTIFACTS" >&2
  fi
  return "$rc"
}

# Waits for what should come end as soon as it comes: a generous limit costs
# nothing, and a busy machine fails a short one. Every wait below gives at
# least this many seconds, whatever its caller asked; only checks that prove
# something does not happen are short (and are not waits).
E2E_PATIENCE=${E2E_PATIENCE:-60}

# patience SECONDS: SECONDS, or E2E_PATIENCE when that is longer.
patience() {
  if (($1 > E2E_PATIENCE)); then echo "$1"; else echo "$E2E_PATIENCE"; fi
}

# wait_for TIMEOUT-SECONDS COMMAND...: poll COMMAND every 50 ms until it
# succeeds, for at least E2E_PATIENCE seconds.
wait_for() {
  local deadline
  deadline=$((SECONDS + $(patience "$1")))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# fixture_rows: the package rows of tests/fixtures/packages.tsv, tab-separated:
# name version release epoch vendor summary mkrpm-options.
fixture_rows() {
  grep -v '^#' "$FIXTURES_DIR/packages.tsv"
}

# script_output NAME [LINE]...: what populate's script NAME prints when run
# with "now", both outputs joined; LINE... is the output of its --say and
# --run additions.
script_output() {
  local name=$1
  shift
  printf '%s\n' "Removing $name" "LANG=C" "$name: a line on standard error" "$@" "$name: done"
}

# log_script TITLE NAME [LINE]...: the uninstall log's part for that script
# when the product's title ("#%product") is TITLE.
log_script() {
  printf '**** %s ****\n' "$1"
  script_output "${@:2}"
  echo
}

# db_names private|system: the names of the packages in that database, sorted,
# on one line; fails when the database is gone (a query would create it) or
# rpm cannot read it.
db_names() {
  local dbpath=/opt/tarvel/rpmdb names
  [[ $1 == private ]] || dbpath=$(/usr/bin/rpm --eval '%{_dbpath}')
  [[ -s $dbpath/rpmdb.sqlite ]] || return 1
  names=$(/usr/bin/rpm --dbpath "$dbpath" -qa --qf '%{NAME}\n') || return 1
  sort <<<"$names" | paste -sd' '
}

# ---------------------------------------------------------------- the desktop's user

# reachable_copy FILE: prints the path of FILE's copy, an executable on the
# sandbox's tmpfs, for an unprivileged user to whom FILE is out of reach (a
# build tree under a private home).
reachable_copy() {
  e2e_assert_sandboxed
  install -D -m 0755 -t /opt/qtest-bin "$1"
  echo "/opt/qtest-bin/${1##*/}"
}

# desktop_user_make: a user made for this test, the desktop's own, in the
# sandbox's own copies of /etc/passwd and /etc/group (the user goes with the
# sandbox), with a uid that no process on the machine has: a program that
# refuses to run twice for one user (Orca), or a display that admits its own
# user, must not meet another test's or a developer's session. Its home and
# runtime directory are out of the scratch directory, which only root may
# enter. Sets DESKTOP_USER, DESKTOP_UID, DESKTOP_HOME and DESKTOP_RUNTIME.
desktop_user_make() {
  local uid='' tried
  e2e_assert_sandboxed
  for tried in $(shuf -i 20000-59999 -n 100); do
    if ! getent passwd "$tried" >/dev/null && ! getent group "$tried" >/dev/null &&
      ! pgrep -u "$tried" >/dev/null; then
      uid=$tried
      break
    fi
  done
  [[ -n $uid ]] || fail "no free uid for the test's desktop user"
  DESKTOP_USER=tuv-e2e-desktop
  DESKTOP_UID=$uid
  DESKTOP_HOME=$(dirname "$HOME")/$DESKTOP_USER
  DESKTOP_RUNTIME=$DESKTOP_HOME/runtime
  cp /etc/passwd "$E2E_WORK/passwd"
  cp /etc/group "$E2E_WORK/group"
  echo "$DESKTOP_USER:x:$uid:$uid:tuv e2e desktop:$DESKTOP_HOME:/usr/sbin/nologin" >>"$E2E_WORK/passwd"
  echo "$DESKTOP_USER:x:$uid:" >>"$E2E_WORK/group"
  chmod 0644 "$E2E_WORK/passwd" "$E2E_WORK/group"
  mount --bind "$E2E_WORK/passwd" /etc/passwd
  mount --bind "$E2E_WORK/group" /etc/group
  mkdir -p "$DESKTOP_RUNTIME"
  chmod 0700 "$DESKTOP_HOME" "$DESKTOP_RUNTIME"
  chown -R "$uid:$uid" "$DESKTOP_HOME"
}

# as_desktop_user CMD...: CMD as the desktop's user, with what a session
# gives its programs and nothing of the test's: HOME, the user's names,
# PATH, XDG_RUNTIME_DIR, DISPLAY when set, XAUTHORITY when DESKTOP_XAUTHORITY
# names the session's cookie file, and DESKTOP_ENV (NAME=VALUE...).
as_desktop_user() {
  desktop_user_argv
  "${DESKTOP_ARGV[@]}" "$@"
}

# desktop_user_argv: in DESKTOP_ARGV, the command that as_desktop_user puts
# before CMD, for a caller that runs it another way (prog_start).
desktop_user_argv() {
  DESKTOP_ARGV=(setpriv --reuid "$DESKTOP_UID" --regid "$DESKTOP_UID" --clear-groups --
    env -i "HOME=$DESKTOP_HOME" "USER=$DESKTOP_USER" "LOGNAME=$DESKTOP_USER"
    "PATH=/usr/local/bin:/usr/bin:/bin" "XDG_RUNTIME_DIR=$DESKTOP_RUNTIME")
  [[ -z ${DISPLAY-} ]] || DESKTOP_ARGV+=("DISPLAY=$DISPLAY")
  [[ -z ${DESKTOP_XAUTHORITY-} ]] || DESKTOP_ARGV+=("XAUTHORITY=$DESKTOP_XAUTHORITY")
  # A sanitizer run's settings (its suppressions among them) for the build's
  # programs the user runs, the launcher among them; their reports on
  # standard error, as the user may not write where root's go.
  local name value
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    value=${!name-}
    [[ -n $value ]] || continue
    value=$(sed -E 's/(^|:)log_(path|exe_name)=[^:]*//g; s/^://' <<<"$value")
    DESKTOP_ARGV+=("$name=$value")
  done
  DESKTOP_ARGV+=("${DESKTOP_ENV[@]}")
}

# private_x_sockets: /tmp/.X11-unix of the sandbox's own. An X server run by
# a user cannot take a display whose socket another user's server left
# behind (the directory is sticky), and the compositors then start no
# XWayland at all; nor may what this test's servers leave outlive it.
# Clients find a server by its abstract socket first, which stays shared,
# and so does the choice of a free display number.
private_x_sockets() {
  e2e_assert_sandboxed
  [[ -d /tmp/.X11-unix ]] || install -d -m 1777 /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tuv-x11 /tmp/.X11-unix
}

# ---------------------------------------------------------------- Xvfb

# display_start: the display E2E_DISPLAY names, DISPLAY exported once it
# answers: Xvfb under the openbox window manager, a bare Xvfb with no window
# manager at all, or XWayland under the weston compositor; or a desktop's
# own display, which belongs to the desktop's user (desktop_display_start).
display_start() {
  e2e_require_tools xdpyinfo xprop
  case $E2E_DISPLAY in
    weston) weston_start ;;
    xorg | weston-user | sway | mutter | kwin) desktop_display_start ;;
    *) xvfb_start ;;
  esac
}

# xvfb_start: start Xvfb on a free display (its screen XVFB_SCREEN) and export
# DISPLAY once it answers, then openbox unless the display is to be bare. -ac lets clients of
# any user connect (the not-root test runs the program as nobody).
xvfb_start() {
  xvfb_launch -ac
  wait_for 10 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
  [[ $E2E_DISPLAY == bare ]] || openbox_start
}

# xvfb_launch ACCESS-OPTION...: Xvfb on the first free display number
# (-displayfd), DISPLAY exported once it has one. XVFB_OPTIONS are added to
# the server's.
xvfb_launch() {
  local numfile=$E2E_WORK/xvfb.display
  e2e_require_tools Xvfb
  : >"$numfile"
  Xvfb -displayfd 3 -screen 0 "$XVFB_SCREEN" -nolisten tcp "$@" "${XVFB_OPTIONS[@]}" -noreset \
    3>"$numfile" 2>"$E2E_WORK/xvfb.log" &
  XVFB_PID=$!
  e2e_track_pid "$XVFB_PID"
  wait_for 10 grep -q '^[0-9][0-9]*$' "$numfile" || fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
  DISPLAY=:$(cat "$numfile")
  export DISPLAY
}

# openbox_start: the openbox window manager on DISPLAY, with its stock
# configuration, once it has announced itself (EWMH's check window).
openbox_start() {
  e2e_require_tools openbox
  if [[ -n $X_AS_USER ]]; then
    as_desktop_user openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
  else
    openbox --sm-disable >"$E2E_WORK/openbox.log" 2>&1 &
  fi
  e2e_track_pid $!
  wait_for 10 wm_is Openbox || fail "openbox did not start: $(cat "$E2E_WORK/openbox.log")"
}

# wm_is NAME: the EWMH window manager on DISPLAY calls itself NAME.
wm_is() {
  local check
  check=$(x_tool xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '{ print $NF }')
  [[ $check == 0x* ]] &&
    [[ $(x_tool xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null) == *"= \"$1\"" ]]
}

xvfb_stop() {
  [[ -n ${XVFB_PID-} ]] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
}

# weston_start: weston with its headless backend (no screen, no input
# devices) and XWayland, which weston starts for the first X client; exports
# DISPLAY once that server answers. Root may run weston when its runtime
# directory is private.
weston_start() {
  e2e_require_tools weston Xwayland
  export XDG_RUNTIME_DIR=$E2E_WORK/xdg-runtime
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
  X_INPUT=events
  weston --backend=headless-backend.so --xwayland --idle-time=0 --socket=tuv-e2e \
    --log="$E2E_WORK/weston.log" >"$E2E_WORK/weston.out" 2>&1 &
  e2e_track_pid $!
  wait_for 10 grep -q 'xserver listening on display :' "$E2E_WORK/weston.log" ||
    fail "weston offers no X display: $(tail -5 "$E2E_WORK/weston.log" 2>/dev/null)"
  DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$E2E_WORK/weston.log" | tail -1)
  export DISPLAY
  wait_for 20 xdpyinfo >/dev/null 2>&1 || fail "XWayland on $DISPLAY does not answer"
  grep -q 'Spawned Xwayland server' "$E2E_WORK/weston.log" || fail "$DISPLAY is not weston's XWayland"
}

# ---------------------------------------------------------------- a desktop's own display

# On a desktop's display the server admits the desktop's user alone (or who
# holds the session's cookie), so the test's own X clients run as that user
# (x_tool): root gets in only by what a test grants it.
X_AS_USER=
# How x_click and x_key reach a window: XTEST, or xprobe's events sent to
# the window where the server has no input device to move.
X_INPUT=xtest

# x_tool CMD...: one of the test's own X clients, as the desktop's user on
# the user's display. Its output is the test's; files it writes are the
# user's.
x_tool() {
  if [[ -n $X_AS_USER ]]; then as_desktop_user "$@"; else "$@"; fi
}

# desktop_display_start: the desktop's session, all of it its user's but
# the X server a display manager starts: a session bus, the display server,
# and a session program that the desktop starts as it starts its user's
# programs, where DISPLAY and XAUTHORITY come from. Software rendering, no
# input devices, one 1024x768 screen.
desktop_display_start() {
  [[ -n ${DESKTOP_USER-} ]] || desktop_user_make
  X_AS_USER=1
  private_x_sockets
  desktop_user_reaches_xprobe
  desktop_bus_start
  install -o "$DESKTOP_UID" -g "$DESKTOP_UID" -m 0755 /dev/stdin "$DESKTOP_HOME/session" <<'EOF'
#!/bin/sh
env >"$HOME/session.env.new" && mv "$HOME/session.env.new" "$HOME/session.env"
exec sleep 86400
EOF
  case $E2E_DISPLAY in
    xorg) xorg_session ;;
    weston-user) weston_user_session ;;
    sway) sway_session ;;
    mutter) mutter_session ;;
    kwin) kwin_session ;;
  esac
  desktop_session_env
}

# desktop_user_reaches_xprobe: TUV_XPROBE, and the helpers built beside it
# (pkdismiss), are ones the desktop's user can run: a build tree under a
# private home is out of their reach, and then a copy on the sandbox's
# tmpfs is.
desktop_user_reaches_xprobe() {
  [[ -n ${TUV_XPROBE-} ]] && ! as_desktop_user test -x "$TUV_XPROBE" || return 0
  if [[ -x ${TUV_XPROBE%/*}/pkdismiss ]]; then reachable_copy "${TUV_XPROBE%/*}/pkdismiss" >/dev/null; fi
  TUV_XPROBE=$(reachable_copy "$TUV_XPROBE")
}

# desktop_bus_start: the session bus, in DESKTOP_ENV for the user's programs.
desktop_bus_start() {
  e2e_require_tools dbus-daemon
  : >"$E2E_WORK/session-bus.address"
  as_desktop_user dbus-daemon --session --nofork --nopidfile --print-address=3 \
    3>"$E2E_WORK/session-bus.address" >"$E2E_WORK/session-bus.log" 2>&1 &
  e2e_track_pid $!
  wait_for 10 grep -q . "$E2E_WORK/session-bus.address" ||
    fail "no session bus: $(cat "$E2E_WORK/session-bus.log")"
  DESKTOP_ENV+=("DBUS_SESSION_BUS_ADDRESS=$(head -1 "$E2E_WORK/session-bus.address")")
}

# desktop_session_env: once the session program runs, DISPLAY and
# XAUTHORITY exported as it got them (XAUTHORITY where it is not empty), its
# WAYLAND_DISPLAY in DESKTOP_ENV, and the display answers its user.
desktop_session_env() {
  local file=$DESKTOP_HOME/session.env value
  wait_for 30 test -f "$file" ||
    fail "the $E2E_DISPLAY session did not start: $(tail -5 "$E2E_WORK/$E2E_DISPLAY.log" 2>/dev/null)"
  DISPLAY=$(sed -n 's/^DISPLAY=//p' "$file")
  [[ $DISPLAY =~ ^:[0-9]+$ ]] || fail "the $E2E_DISPLAY session has no local X display: '$DISPLAY'"
  export DISPLAY
  value=$(sed -n 's/^XAUTHORITY=//p' "$file")
  if [[ -n $value ]]; then
    export XAUTHORITY=$value DESKTOP_XAUTHORITY=$value
  else
    unset XAUTHORITY DESKTOP_XAUTHORITY
  fi
  value=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$file")
  [[ -z $value ]] || DESKTOP_ENV+=("WAYLAND_DISPLAY=$value")
  wait_for 30 x_tool xdpyinfo >/dev/null 2>&1 ||
    fail "$DISPLAY does not answer its user: $(x_tool xdpyinfo 2>&1 | tail -2)"
}

# desktop_user_clear: once the test ends, the desktop's user's processes
# stopped as a session's end stops them, killed after a grace, and the X
# servers' sockets and locks they leave in /tmp removed, which another
# server would otherwise have to step over. By the user's name, which only
# this sandbox knows: DESKTOP_UID may also name a real user, nobody. (A
# background as_desktop_user is a subshell: its pid stops the shell, not
# the command.)
desktop_user_clear() {
  local tries=0
  desktop_user_signal TERM
  until ! pgrep -u "$DESKTOP_USER" >/dev/null || ((++tries > 50)); do sleep 0.1; done
  desktop_user_signal KILL
  find /tmp/.X11-unix /tmp -maxdepth 1 -user "$DESKTOP_USER" -name '*X[0-9]*' -delete 2>/dev/null || true
}

desktop_user_signal() {
  local -a left
  read -ra left <<<"$(pgrep -u "$DESKTOP_USER" | paste -sd' ')"
  ((${#left[@]} == 0)) || kill "-$1" "${left[@]}" 2>/dev/null || true
}

# xorg_session: as a display manager starts a session: the X server with a
# cookie of its own and access control on, the same cookie in the user's
# ~/.Xauthority (XAUTHORITY), and openbox and the session program run as
# the user.
xorg_session() {
  local cookie
  e2e_require_tools xauth
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes every cookie in its file, whatever display an entry names.
  : >"$E2E_WORK/xorg.auth"
  xauth -q -f "$E2E_WORK/xorg.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
  xvfb_launch -auth "$E2E_WORK/xorg.auth"
  as_desktop_user touch "$DESKTOP_HOME/.Xauthority"
  as_desktop_user xauth -q -f "$DESKTOP_HOME/.Xauthority" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
  DESKTOP_XAUTHORITY=$DESKTOP_HOME/.Xauthority
  wait_for 10 x_tool xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer its user"
  openbox_start
  as_desktop_user "$DESKTOP_HOME/session" >"$E2E_WORK/xorg.log" 2>&1 &
}

# weston_user_session: weston run by the user, its XWayland started by it
# for the first X client, the session program its autolaunch.
weston_user_session() {
  e2e_require_tools weston Xwayland
  X_INPUT=events
  printf '[autolaunch]\npath=%s\n' "$DESKTOP_HOME/session" >"$DESKTOP_HOME/weston.ini"
  as_desktop_user weston --backend=headless-backend.so --xwayland --idle-time=0 \
    --config="$DESKTOP_HOME/weston.ini" >"$E2E_WORK/weston-user.log" 2>&1 &
  e2e_track_pid $!
}

# sway_session: sway on wlroots' headless backend, its XWayland started on
# demand, the session program an exec of its configuration.
sway_session() {
  e2e_require_tools sway Xwayland
  # sway tiles a window unless its size is fixed; the harness's stand-in
  # client is clicked where its own layout puts its buttons.
  printf '%s\n' "xwayland enable" "output HEADLESS-1 mode 1024x768" \
    'for_window [class="^Xmessage$"] floating enable' "exec $DESKTOP_HOME/session" \
    >"$DESKTOP_HOME/sway.conf"
  as_desktop_user env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$DESKTOP_HOME/sway.conf" >"$E2E_WORK/sway.log" 2>&1 &
  e2e_track_pid $!
}

# mutter_session: GNOME's compositor headless with a virtual monitor; it
# runs the session program itself, and hands it the cookie file of its
# XWayland.
mutter_session() {
  e2e_require_tools mutter Xwayland
  as_desktop_user mutter --headless --wayland --virtual-monitor 1024x768 --sm-disable \
    -- "$DESKTOP_HOME/session" >"$E2E_WORK/mutter.log" 2>&1 &
  e2e_track_pid $!
}

# kwin_session: KDE's compositor as Plasma starts it, through its wrapper,
# which makes its XWayland's sockets and cookie file and hands the session
# XAUTHORITY; on its virtual backend, painting with QPainter, the session
# program the application it starts.
kwin_session() {
  local path=/usr/local/bin:/usr/bin:/bin
  e2e_require_tools kwin_wayland kwin_wayland_wrapper Xwayland
  if ! as_desktop_user kwin_wayland --version >/dev/null 2>&1; then
    # Debian gives it cap_sys_resource, which the kernel refuses to grant
    # where the bounding set lacks it (a container): a copy has none, and
    # the wrapper finds it on PATH.
    e2e_assert_sandboxed
    mkdir -p /opt/qtest-bin
    cp "$(command -v kwin_wayland)" /opt/qtest-bin/kwin_wayland
    path=/opt/qtest-bin:$path
    as_desktop_user env PATH="$path" kwin_wayland --version >/dev/null 2>&1 ||
      fail "kwin_wayland does not run as its user"
    note "kwin_wayland's file capability cannot be granted here; running a copy without it"
  fi
  as_desktop_user env PATH="$path" KWIN_COMPOSE=Q kwin_wayland_wrapper --virtual --xwayland \
    --width 1024 --height 768 "$DESKTOP_HOME/session" >"$E2E_WORK/kwin.log" 2>&1 &
  e2e_track_pid $!
}

# ---------------------------------------------------------------- X windows

# x_watch_start: log every top-level window mapped from now on (see
# xprobe.cxx); x_mapped prints the log's lines "map ID CLASS NAME ICON-VALUES",
# tab-separated, as each window was when it was mapped.
x_watch_start() {
  [[ -x ${TUV_XPROBE-} ]] || fail "no xprobe helper (--xprobe)"
  X_WATCH_LOG=$E2E_WORK/maps.log
  # In the background, a function's pid is its subshell's: where it need
  # not be one, the helper's own pid is tracked.
  if [[ -n $X_AS_USER ]]; then
    as_desktop_user "$TUV_XPROBE" watch >"$X_WATCH_LOG" 2>&1 &
  else
    "$TUV_XPROBE" watch >"$X_WATCH_LOG" 2>&1 &
  fi
  e2e_track_pid $!
  wait_for 10 grep -qx ready "$X_WATCH_LOG" || fail "xprobe watch did not start"
}

x_mapped() {
  grep $'^map\t' "$X_WATCH_LOG" || true
}

x_viewable() {
  [[ $(x_tool xwininfo -id "$1" 2>/dev/null) == *"Map State: IsViewable"* ]]
}

x_logged() {
  grep -q $'^map\t'"$1"$'\t' "$X_WATCH_LOG"
}

# x_is_main ID: the window is the main window: its class, and not transient
# for another window. The alerts carry its title too; those shown before it
# have the toolkit's class, those shown over it its class but are transient
# for it, as the links' dialog is.
x_is_main() {
  local props
  props=$(x_tool xprop -id "$1" WM_CLASS WM_TRANSIENT_FOR 2>/dev/null) || return 1
  [[ $props == *"\"$MAIN_CLASS\""* && $props == *"WM_TRANSIENT_FOR:  not found."* ]]
}

# x_find_window NAME: the id (in hex, as the map log has it) of a viewable
# window titled NAME; for the main window's title, the main window's.
x_find_window() {
  local id
  for id in $(x_tool xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    id=$(printf '0x%x' "$id")
    if [[ $1 != "$MAIN_TITLE" ]] || x_is_main "$id"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# x_wait_window NAME [TIMEOUT]: print the id of a viewable window titled NAME
# (x_find_window) once there is one. The server shows a window before the
# watcher has written its map line, so with a watch running this also waits
# for that line.
x_wait_window() {
  local deadline id
  deadline=$((SECONDS + $(patience "${2:-15}")))
  until id=$(x_find_window "$1"); do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
  if [[ -n ${X_WATCH_LOG-} ]]; then
    wait_for 5 x_logged "$id" || return 1
  fi
  echo "$id"
}

# x_find_alert: id of a viewable top-level window other than the main window
# (x_is_main); the map log lists every candidate.
x_find_alert() {
  local id
  for id in $(x_mapped | cut -f2); do
    if x_viewable "$id" && ! x_is_main "$id"; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# x_wait_alert [TIMEOUT]: print the id of the alert box once it is shown.
x_wait_alert() {
  local deadline
  deadline=$((SECONDS + $(patience "${1:-15}")))
  until x_find_alert; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# x_screenshot FILE [WINDOW-ID]: PNG of one window, or of the whole screen.
x_screenshot() {
  x_tool import -window "${2:-root}" png:- >"$1"
}

# ocr_text PNG [SCALE-PERCENT [PSM]]: the text in the picture, read back by
# OCR (tesseract page segmentation mode PSM). Each reading is kept beside the
# picture, so several checks of one picture cost one reading.
ocr_text() {
  local scale=${2:-100} psm=${3:-3} png=$1
  local txt=${1%.png}-$scale-$psm.txt
  if [[ ! -f $txt ]]; then
    if ((scale != 100)); then
      png=${1%.png}-$scale.png
      [[ -f $png ]] || convert "$1" -resize "$scale%" "$png" || return 1
    fi
    tesseract "$png" stdout --psm "$psm" >"$txt.tmp" 2>/dev/null || return 1
    mv "$txt.tmp" "$txt"
  fi
  cat "$txt"
}

# ocr_has_text PNG TEXT [TRY]...: the picture shows TEXT, compared on letters
# and digits alone, case-folded. OCR of small GUI fonts misses now and then in
# one reading and not in another, so several are tried (each TRY is
# SCALE-PERCENT:PSM; all of OCR_TRIES by default); a match in any one of
# them cannot be produced by text that is not in the picture. OCR_SEEN keeps
# what was read.
OCR_TRIES=(100:3 100:11 300:6 300:11)
ocr_has_text() {
  local png=$1 want seen try scale psm
  want=$(printf '%s' "$2" | tr -cd '[:alnum:]' | tr '[:upper:]' '[:lower:]')
  shift 2
  (($#)) || set -- "${OCR_TRIES[@]}"
  OCR_SEEN=""
  for try in "$@"; do
    scale=${try%:*} psm=${try#*:}
    seen=$(ocr_text "$png" "$scale" "$psm") || true
    [[ $(printf '%s' "$seen" | tr -cd '[:alnum:]' | tr '[:upper:]' '[:lower:]') == *"$want"* ]] &&
      return 0
    OCR_SEEN+="[$scale% psm $psm] $(printf '%s' "$seen" | tr '\n' ' ') "
  done
  return 1
}

ocr_expect_text() {
  ocr_has_text "$1" "$2" || fail "${1##*/} does not show '$2'; OCR read: $OCR_SEEN"
}

# ocr_expect_literal PNG TEXT: a reading holds TEXT character for character,
# signs too (where ocr_expect_text compares letters and digits alone).
ocr_expect_literal() {
  local try seen=""
  for try in "${OCR_TRIES[@]}"; do
    ocr_text "$1" "${try%:*}" "${try#*:}" | grep -qF -- "$2" && return 0
    seen+="[$try] $(ocr_text "$1" "${try%:*}" "${try#*:}" | tr '\n' ' ') "
  done
  fail "${1##*/} does not show '$2' as written; OCR read: $seen"
}

# ocr_expect_no_text PNG TEXT: no reading finds TEXT. Only meaningful where
# the same picture also passes an ocr_expect_text.
ocr_expect_no_text() {
  if ocr_has_text "$1" "$2"; then fail "${1##*/} still shows '$2'"; fi
}

# x_snap NAME [WINDOW-ID]: screenshot to $E2E_WORK/NAME.png; prints the path.
x_snap() {
  x_screenshot "$E2E_WORK/$1.png" "${2-}" || fail "no screenshot of ${2:-the screen}"
  echo "$E2E_WORK/$1.png"
}

# bar_label PNG: the progress bar's label cut out of a picture of the
# window; prints the path. OCR reads the line alone, but not above the bar.
bar_label() {
  local out=${1%.png}-bar-label.png
  convert "$1" -crop "${BAR_LABEL_BOX[2]}x${BAR_LABEL_BOX[3]}+${BAR_LABEL_BOX[0]}+${BAR_LABEL_BOX[1]}" \
    +repage "$out" || fail "no bar label cut out of ${1##*/}"
  echo "$out"
}

# x_expect_text WINDOW-ID TEXT: the window shows TEXT now (see ocr_has_text).
x_expect_text() {
  local png
  ((++X_SNAPS))
  png=$(x_snap "ocr-$1-$X_SNAPS" "$1")
  ocr_expect_text "$png" "$2"
}
X_SNAPS=0

# x_wait_text WINDOW-ID TEXT [TIMEOUT]: wait until the window shows TEXT.
# One reading per picture, a different one each time, keeps the polling quick.
x_wait_text() {
  local deadline png n=0
  deadline=$((SECONDS + $(patience "${3:-15}")))
  while :; do
    x_tool xwininfo -id "$1" >/dev/null 2>&1 || fail "window $1 is gone; it never showed '$2'"
    ((++X_SNAPS))
    png=$(x_snap "ocr-$1-$X_SNAPS" "$1")
    ocr_has_text "$png" "$2" "${OCR_TRIES[n++ % ${#OCR_TRIES[@]}]}" && return 0
    if ((SECONDS >= deadline)); then
      ocr_has_text "$png" "$2" && return 0
      fail "window $1 did not come to show '$2'; OCR read: $OCR_SEEN"
    fi
    sleep 0.2
  done
}

# x_click WINDOW-ID X Y: click button 1 at window-relative X, Y.
x_click() {
  if [[ $X_INPUT == events ]]; then
    x_tool "$TUV_XPROBE" click "$1" "$2" "$3"
  else
    x_tool xdotool mousemove --window "$1" "$2" "$3" click 1
  fi
}

# x_key WINDOW-ID KEY...: focus the window and type the keys (XTEST, so the
# program sees ordinary key events).
x_key() {
  local win=$1 key
  shift
  if [[ $X_INPUT == events ]]; then
    for key in "$@"; do x_tool "$TUV_XPROBE" key "$win" "$key"; done
  else
    x_tool xdotool windowfocus --sync "$win" key "$@"
  fi
}

# x_focused WINDOW-ID: the window has the keyboard focus.
x_focused() {
  [[ $(x_tool xdotool getwindowfocus 2>/dev/null) == $(($1)) ]]
}

# x_type KEY...: type the keys to whichever window has the keyboard focus.
x_type() {
  x_tool xdotool key "$@"
}

# x_close WINDOW-ID: a close request: under openbox openbox's own (asked for
# as a taskbar does), on a bare server the WM_DELETE_WINDOW message a window
# manager sends; see xprobe.cxx.
x_close() {
  if [[ $E2E_DISPLAY == @(openbox|xorg) ]]; then
    x_tool "$TUV_XPROBE" wm-close "$1"
  else
    x_tool "$TUV_XPROBE" close "$1"
  fi
}

# ---------------------------------------------------------------- the user's accessibility bus

# A user's desktop session as a screen reader meets it (nobody's unless
# DESKTOP_UID and NOBODY name another): a session bus, the accessibility bus
# that at-spi-bus-launcher starts from it and announces on the X root window,
# and a11y-client.py run as that user.
LAUNCHER=/usr/libexec/at-spi-bus-launcher
DESKTOP_UID=65534
NOBODY=(setpriv --reuid 65534 --regid 65534 --clear-groups --)

# The user's session: its bus address in SESSION_BUS, and the environment
# its programs get in USER_ENV.
a11y_desktop_start() {
  # Out of the scratch directory, which only root may enter.
  local home
  home=$(dirname "$HOME")/nobody
  mkdir -p "$home/runtime"
  chmod 0700 "$home/runtime"
  # The checkout may be closed to other users (a clone in a private directory).
  cp "$E2E_DIR/a11y-client.py" "$home/a11y-client.py"
  CLIENT=$home/a11y-client.py
  chown -R "$DESKTOP_UID:$DESKTOP_UID" "$home"
  USER_ENV=(env -i "HOME=$home" "XDG_RUNTIME_DIR=$home/runtime" "DISPLAY=$DISPLAY" "PATH=/usr/bin:/bin")
  : >"$E2E_WORK/session.address"
  "${NOBODY[@]}" "${USER_ENV[@]}" dbus-daemon --session --nofork --nopidfile --print-address=3 \
    3>"$E2E_WORK/session.address" 2>"$E2E_WORK/session.log" &
  e2e_track_pid $!
  wait_for 10 grep -q . "$E2E_WORK/session.address" || fail "no session bus"
  SESSION_BUS=$(head -1 "$E2E_WORK/session.address")
  USER_ENV+=("DBUS_SESSION_BUS_ADDRESS=$SESSION_BUS")
  "${NOBODY[@]}" "${USER_ENV[@]}" "$LAUNCHER" --launch-immediately >"$E2E_WORK/launcher.log" 2>&1 &
  LAUNCHER_PID=$!
  e2e_track_pid "$LAUNCHER_PID"
  wait_for 10 a11y_bus_announced || fail "the accessibility bus was not announced: $(cat "$E2E_WORK/launcher.log")"
  # The launcher's own bus goes with the test, whatever the launcher does.
  local bus
  for bus in $(pgrep -P "$LAUNCHER_PID"); do e2e_track_pid "$bus"; done
}

a11y_bus_announced() {
  xprop -root AT_SPI_BUS 2>/dev/null | grep -q '= "unix:'
}

# a11y_client CASE [ARG]: the screen reader's part, as the user, with the
# program (the lines case waits for a removal of a million lines).
a11y_client() {
  local limit=90
  [[ $1 != lines ]] || limit=250
  timeout -k 5 "$limit" "${NOBODY[@]}" "${USER_ENV[@]}" /usr/bin/python3 "$CLIENT" "$PROG_PID" "$@" \
    >"$E2E_WORK/read.txt" 2>"$E2E_WORK/client.err" ||
    fail "the client failed: $(cat "$E2E_WORK/client.err"); stderr: $(cat "$E2E_WORK/prog.err")"
}

# a11y_read KEY: what the client read under KEY, one a line.
a11y_read() {
  awk -F'\t' -v key="$1" '$1 == key { sub(/^[^\t]*\t/, ""); print }' "$E2E_WORK/read.txt"
}

a11y_expect_read() {
  local got
  got=$(a11y_read "$1")
  [[ $got == "$2" ]] || fail "$1: read '$got', expected '$2'"
}

# expect_pane_words HEADING TEXT...: once the shown pane's text begins with
# HEADING, a screen reader reads each TEXT in it, as written (its lines
# joined by a blank).
expect_pane_words() {
  local text want
  a11y_client pane "$1"
  text=$(a11y_read pane-label | paste -sd' ')
  for want in "${@:2}"; do
    [[ $text == *"$want"* ]] || fail "the pane does not read '$want': $text"
  done
}

# ---------------------------------------------------------------- the program

# script_wait CONDITION: a removal script's shell command that waits until
# CONDITION (a shell command) holds, or 60 s: scripts wait there for a test
# to catch them in the act, however slow the machine.
script_wait() {
  echo "i=0; until $1 || [ \$i -ge 600 ]; do sleep 0.1; i=\$((i+1)); done"
}

# design_positions DIR: where the window's controls stand, window-relative,
# from the design file as the build read it (DIR/design.sh, beside xprobe):
# the middles of Remove, Cancel, Show Details, OK (at one place on the
# success and on the error pane) and the error pane's two links; the
# progress bar's inner row (its left end and middle) and that row's width;
# the bar's label, the line above the bar, the Show Details button and the
# detail list, each as left, top, width, height. (Used by the test scripts,
# the demo and the benchmarks.)
design_positions() {
  # shellcheck source=/dev/null
  source "$1/design.sh" || fail "no $1/design.sh: the build makes it with xprobe"
  declare -ga REMOVE_AT CANCEL_AT DETAILS_AT OK_AT ERROR_OK_AT SUPPORT_AT FORUM_AT BAR_AT BAR_SPAN \
    BAR_LABEL_BOX DETAILS_BOX LIST_BOX
  read -ra REMOVE_AT <<<"$(design_middle RemoveButton)"
  read -ra CANCEL_AT <<<"$(design_middle CancelButton)"
  read -ra DETAILS_AT <<<"$(design_middle MoreInfo)"
  read -ra OK_AT <<<"$(design_middle OKButton)"
  read -ra ERROR_OK_AT <<<"$(design_middle ErrorOKButton)"
  read -ra SUPPORT_AT <<<"$(design_middle SupportButton)"
  read -ra FORUM_AT <<<"$(design_middle ForumButton)"
  local -n bar=DESIGN_RemovePercent
  # Inside the bar's frame, two pixels each side.
  BAR_AT=($((bar[0] + 2)) $((bar[1] + bar[3] / 2)))
  BAR_SPAN=($((bar[2] - 4)))
  BAR_LABEL_BOX=("${bar[0]}" $((bar[1] - 20)) "${bar[2]}" 19)
  DETAILS_BOX=("${DESIGN_MoreInfo[@]}")
  # The list as designed; it runs cut to whole rows, a few pixels shorter.
  LIST_BOX=("${DESIGN_RemoveLog[@]}")
}

# design_middle NAME: the middle of the design's widget NAME, "x y".
design_middle() {
  local -n box=DESIGN_$1
  echo "$((box[0] + box[2] / 2)) $((box[1] + box[3] / 2))"
}
# shellcheck disable=SC2034
UNINSTALL_LOG=/var/opt/tarvel/log/uninstall.log

# make_locale [NAME...]: NAME.UTF-8 (de_DE by default) in a private directory,
# so the host's locales stay as they are.
make_locale() {
  LOCALES=$E2E_WORK/locales
  mkdir -p "$LOCALES"
  local name
  for name in "${@:-de_DE}"; do
    # localedef's status also counts warnings; the locale loading is what counts.
    localedef -i "$name" -f UTF-8 "$LOCALES/$name.UTF-8" >"$E2E_WORK/localedef.log" 2>&1 || true
    [[ $(LOCPATH=$LOCALES LC_ALL=$name.UTF-8 locale -k decimal_point 2>/dev/null) == 'decimal_point=","' ]] ||
      fail "$name.UTF-8 could not be generated: $(cat "$E2E_WORK/localedef.log")"
  done
}

# prog_start [--as-nobody] [--stdin-closed | --std-closed | --stdin FILE]
#            [--fd3 FILE] [--record-list] [--record-welcome] [--record-end] [--hold FILE]
#            [--cwd DIR] [--loginuid UID]
#            [--bare-name DIR]:
# start the program under test in the background, with the C locale so its
# texts are the English ones, standard input on /dev/null (or closed;
# --std-closed closes output and error too; or FILE), and no descriptor
# beyond 0-2 but FILE open for reading on 3 if asked. Output goes to
# $E2E_WORK/prog.out and prog.err; PROG_PID is set. PROG_ENV, an array of
# NAME=VALUE, adds to the environment; PROG_ARGS, an array, are the program's
# arguments. --record-list records every line of the detail list in
# $E2E_WORK/list.txt, --record-welcome every line of the welcome pane's list
# in $E2E_WORK/welcome.txt, --record-end every line of the success or error
# pane's list in $E2E_WORK/end.txt (listrec.cxx); --hold makes the program
# hold FILE open without close-on-exec from the welcome list on (listrec.cxx).
# --cwd starts it in DIR (/ by default). --loginuid gives it that login uid
# (4294967295: none), as a login session would. --bare-name starts it from DIR by
# its bare name, found on PATH, as root's shell would after `su` without `-`.
# Started in the background, it has INT and QUIT ignored, as bash leaves
# them; --signals OPT passes env(1) a signal option such as
# --default-signal=INT. --own-group starts it in a process group (and
# session) of its own, --pty with a pseudo-terminal as its controlling
# terminal (xprobe pty). --opens FILE records every file it opens (strace),
# with the flags and the mode it asked for; --slow-stat DIR makes each look
# at an entry of DIR take 20 ms (strace); --slow-connect makes each connect
# of the main thread take 300 ms more once it is made (strace).
prog_start() {
  local prog=${TUV_PROGRAM-} stdin=/dev/null fd3='' std=open cwd=/ record=0 loginuid=
  local -a run=() env=() sigopts=() lead=()
  [[ -x $prog ]] || fail "program not built: ${prog:-(no --program)}"
  while (($#)); do
    case $1 in
      --as-nobody) run=(setpriv --reuid 65534 --regid 65534 --clear-groups --) ;;
      --stdin-closed) stdin= ;;
      --stdin) stdin=$2; shift ;;
      --cwd) cwd=$2; shift ;;
      --loginuid) loginuid=$2; shift ;;
      --bare-name)
        cwd=$2
        env+=("PATH=${prog%/*}:$PATH")
        prog=${prog##*/}
        shift
        ;;
      --std-closed) stdin='' std=closed ;;
      --fd3) fd3=$2; shift ;;
      --no-args) run=("$TUV_XPROBE" exec0) ;;
      --own-group) lead=(setsid) ;;
      --pty) lead=("$TUV_XPROBE" pty) ;;
      --opens | --slow-stat | --slow-connect)
        case $1 in
          --opens) lead=(strace -D -f -qq -e trace=openat -o "$2") ;;
          --slow-stat) lead=(strace -D -f -qq -o /dev/null -P "$2" -e trace=newfstatat -e inject=newfstatat:delay_exit=20000) ;;
          --slow-connect) lead=(strace -D -qq -o /dev/null -e trace=connect -e inject=connect:delay_exit=300000) ;;
        esac
        # -D: the tracer is not the program's parent, so the program keeps
        # its place as the test's child. The leak check stops the process
        # with ptrace, which a traced process cannot have.
        env+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
        [[ $1 == --slow-connect ]] || shift
        ;;
      --signals) sigopts+=("$2"); shift ;;
      --record-list)
        : >"$E2E_WORK/list.txt"
        record=1
        env+=("TUV_E2E_LIST_FILE=$E2E_WORK/list.txt")
        ;;
      --record-welcome)
        : >"$E2E_WORK/welcome.txt"
        record=1
        env+=("TUV_E2E_WELCOME_FILE=$E2E_WORK/welcome.txt")
        ;;
      --hold)
        record=1
        env+=("TUV_E2E_HOLD_FILE=$2")
        shift
        ;;
      --record-end)
        : >"$E2E_WORK/end.txt"
        record=1
        env+=("TUV_E2E_END_FILE=$E2E_WORK/end.txt")
        ;;
      *) fail "prog_start: unknown option $1" ;;
    esac
    shift
  done
  if ((record)); then
    [[ -f ${TUV_LISTREC-} ]] || fail "no listrec library (--listrec)"
    env+=("LD_PRELOAD=$TUV_LISTREC")
  fi
  if [[ ${run[0]-} == setpriv ]]; then
    # A build tree under a private home is out of nobody's reach; the same
    # binary then runs from the sandbox's tmpfs.
    if ! "${run[@]}" test -x "$prog"; then
      prog=$(reachable_copy "$prog")
      note "nobody cannot reach $TUV_PROGRAM; running a copy at $prog"
    fi
  fi
  : >"$E2E_WORK/prog.out"
  : >"$E2E_WORK/prog.err"
  (
    # Whatever the test runner left open must not pass for something the
    # program inherited on purpose.
    for fd in "/proc/$BASHPID/fd"/*; do
      fd=${fd##*/}
      if ((fd > 2 && fd != 255)); then eval "exec $fd>&-"; fi
    done
    if [[ -n $stdin ]]; then exec <"$stdin"; else exec <&-; fi
    if [[ -n $fd3 ]]; then exec 3<"$fd3"; fi
    if [[ $std == closed ]]; then
      exec >&- 2>&-
    else
      exec >"$E2E_WORK/prog.out" 2>"$E2E_WORK/prog.err"
    fi
    cd "$cwd" || exit
    if [[ -n $loginuid ]]; then echo "$loginuid" >/proc/self/loginuid || exit; fi
    # A leading command runs before env, so that what env sets (LD_PRELOAD)
    # reaches the program and not it.
    exec "${lead[@]}" env "${sigopts[@]}" -u LANGUAGE -u LANG LC_ALL=C "${PROG_ENV[@]}" "${env[@]}" "${run[@]}" "$prog" "${PROG_ARGS[@]}"
  ) &
  PROG_PID=$!
  e2e_track_pid "$PROG_PID"
}

prog_alive() {
  kill -0 "$PROG_PID" 2>/dev/null
}

prog_gone() {
  ! prog_alive
}

# prog_wait [TIMEOUT]: wait for the program to end; sets PROG_STATUS.
prog_wait() {
  wait_for "${1:-15}" prog_gone || fail "program still running after $(patience "${1:-15}") s"
  PROG_STATUS=0
  wait "$PROG_PID" || PROG_STATUS=$?
}

# expect_status N: the program ended with status N.
expect_status() {
  ((PROG_STATUS == $1)) ||
    fail "exit status $PROG_STATUS, expected $1; stderr: $(cat "$E2E_WORK/prog.err")"
}

# prog_fds: the program's descriptors now, "FD TARGET" a line.
prog_fds() {
  local fd
  for fd in "/proc/$PROG_PID/fd"/*; do
    printf '%s %s\n' "${fd##*/}" "$(readlink "$fd")"
  done | sort -n
}

# prog_children: "PID (COMMAND) STATE" of each child process of the program.
prog_children() {
  local pid
  local -a pids=()
  read -ra pids < <(cat "/proc/$PROG_PID/task"/*/children 2>/dev/null | tr '\n' ' ') || true
  for pid in "${pids[@]}"; do
    printf '%s %s\n' "$pid" "$(cut -d' ' -f2,3 "/proc/$pid/stat" 2>/dev/null)"
  done
}

# prog_mark_fds: remember the program's descriptors, for expect_no_leftovers.
prog_mark_fds() {
  prog_fds >"$E2E_WORK/fds.start"
}

# expect_no_leftovers: no child process of the program is left, zombie or
# running, and it holds the descriptors that prog_mark_fds saw, no more.
expect_no_leftovers() {
  local children
  children=$(prog_children)
  [[ -z $children ]] || fail "the program still has children: $children"
  prog_fds >"$E2E_WORK/fds.end"
  cmp -s "$E2E_WORK/fds.start" "$E2E_WORK/fds.end" ||
    fail "the program's descriptors changed: $(diff "$E2E_WORK/fds.start" "$E2E_WORK/fds.end" | grep '^[<>]' | paste -sd' ')"
}

# ---------------------------------------------------------------- removal

# Headings of the success and the error pane; where populate's scripts leave
# their trace. (Used by the test scripts.)
# shellcheck disable=SC2034
SUCCESS_TEXT="Removing successfully completed"
# shellcheck disable=SC2034
ERROR_TEXT="Removing error"
QTEST=/var/opt/qtest
TRACE=$QTEST/removal.trace
# welcome_shown: the program's window, MAIN, shows the welcome pane (kept in
# $E2E_WORK/welcome.png); its descriptors are noted for remove_end.
welcome_shown() {
  MAIN=$(x_wait_window "$MAIN_TITLE") || fail "main window did not appear"
  x_snap welcome "$MAIN" >/dev/null
  prog_mark_fds
}

# remove_start [prog_start option]...: start the program and press Remove.
remove_start() {
  prog_start "$@"
  welcome_shown
  x_click "$MAIN" "${REMOVE_AT[@]}"
}

# remove_end TEXT [TIMEOUT]: the removal ends on the pane that shows TEXT,
# leaving no child and no descriptor behind, and there OK ends the program,
# with status 1 on the error pane and 0 on the other.
remove_end() {
  x_wait_text "$MAIN" "$1" "${2:-30}"
  prog_alive || fail "the program ended by itself: $(cat "$E2E_WORK/prog.err")"
  expect_no_leftovers
  if [[ $1 == "$ERROR_TEXT" ]]; then
    x_click "$MAIN" "${ERROR_OK_AT[@]}"
    prog_wait 15
    expect_status 1
  else
    x_click "$MAIN" "${OK_AT[@]}"
    prog_wait 15
    expect_status 0
  fi
}

# log_wait LINE [TIMEOUT]: the uninstall log has come to hold LINE.
log_wait() {
  wait_for "${2:-15}" grep -qxF -- "$1" "$UNINSTALL_LOG" ||
    fail "the uninstall log never showed '$1'"
}

# expect_bytes WHAT WANT GOT: file GOT is file WANT byte for byte; a
# difference fails with the diff, shown as text and cut, binary output too.
expect_bytes() {
  cmp -s "$2" "$3" ||
    fail "$1 differs from ${2##*/}: $(diff -a -u "$2" "$3" | head -40 | cut -c1-300)"
}

# log_body: the uninstall log without the program's own head and foot (the
# "# " lines before the first line of a child, and at the end the lines of
# what is left on the disk and the end itself), into $E2E_WORK/log.body;
# prints that path.
log_body() {
  awk 'NR == FNR { if (!/^# (Ended: |Left: |Left on this computer: |Nothing of Tarvel for Linux is left|Looked at the first )/) last = NR; next }
       !child && /^# / { next }
       { child = 1 }
       FNR > last { next }
       { print }' "$UNINSTALL_LOG" "$UNINSTALL_LOG" >"$E2E_WORK/log.body"
  echo "$E2E_WORK/log.body"
}

# expect_log FILE: the children's part of the uninstall log is FILE, byte
# for byte.
expect_log() {
  [[ -f $UNINSTALL_LOG ]] || fail "no uninstall log"
  expect_bytes "uninstall log" "$1" "$(log_body)"
}

# expect_log_start FILE: the children's part of the uninstall log begins
# with FILE.
expect_log_start() {
  [[ -f $UNINSTALL_LOG ]] || fail "no uninstall log"
  head -c "$(stat -c %s "$1")" "$(log_body)" >"$E2E_WORK/log.start"
  expect_bytes "the start of the uninstall log" "$1" "$E2E_WORK/log.start"
}

# expect_log_frame REQUESTER TO-REMOVE OUTCOME: the uninstall log's head
# names the program and its version, when the removal started, who asked
# for it and what it was to remove; its foot, when it ended and how. The
# times are ISO 8601 with a zone, in order, and within the test's run.
expect_log_frame() {
  local iso='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}'
  local -a head
  local foot started ended
  mapfile -t head < <(head -n 4 "$UNINSTALL_LOG")
  foot=$(tail -n 1 "$UNINSTALL_LOG")
  [[ ${head[0]} =~ ^'# tuv-uninstall '[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "log head, version: ${head[0]}"
  [[ ${head[1]} =~ ^'# Started: '($iso)$ ]] || fail "log head, start: ${head[1]}"
  started=${BASH_REMATCH[1]}
  [[ ${head[2]} == "# Requested by: $1" ]] || fail "log head, requester: ${head[2]}"
  [[ ${head[3]} == "# To remove: $2" ]] || fail "log head, plan: ${head[3]}"
  [[ $foot =~ ^'# Ended: '($iso)', '(.*)$ ]] || fail "log foot: $foot"
  ended=${BASH_REMATCH[1]}
  [[ ${BASH_REMATCH[2]} == "$3" ]] || fail "log foot, outcome: ${BASH_REMATCH[2]}, expected: $3"
  (($(date -d "$started" +%s) <= $(date -d "$ended" +%s) &&
    $(date -d "$ended" +%s) <= $(date +%s) &&
    $(date -d "$started" +%s) >= $(date +%s) - SECONDS)) ||
    fail "log times out of order or outside the test: $started, $ended"
}

# private_dev: a private /dev in this mount namespace, each of the machine's
# entries bound into it, so that /dev/log can be the test's own.
private_dev() {
  e2e_assert_sandboxed
  local entry name
  mkdir "$E2E_WORK/dev.host"
  mount --rbind /dev "$E2E_WORK/dev.host"
  mount -t tmpfs -o mode=0755 tuv-dev /dev
  for entry in "$E2E_WORK/dev.host"/* "$E2E_WORK/dev.host"/.[!.]*; do
    [[ -e $entry || -L $entry ]] || continue
    name=/dev/${entry##*/}
    if [[ -L $entry ]]; then
      cp -P "$entry" "$name"
    elif [[ -d $entry ]]; then
      mkdir "$name"
      mount --rbind "$entry" "$name"
    else
      : >"$name"
      mount --bind "$entry" "$name"
    fi
  done
}

# syslog_stalled: /dev/log a socket that is never read, its queue full, as
# a system logger that has stopped leaves it.
syslog_stalled() {
  private_dev
  python3 -c '
import socket, sys, time
log = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
log.bind("/dev/log")
filler = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
filler.connect("/dev/log")
filler.setblocking(False)
try:
    while True:
        filler.send(b"<13>filler")
except BlockingIOError:
    pass
open(sys.argv[1], "w").close()
time.sleep(3600)
' "$E2E_WORK/log.stalled" &
  e2e_track_pid $!
  wait_for 10 test -e "$E2E_WORK/log.stalled" || fail "the stalled /dev/log was not made"
}

# syslog_start: a system log daemon of the test's own (rsyslogd) on /dev/log,
# which a private /dev takes in this mount namespace: the machine's /dev
# stays as it was, each of its entries bound into the private one. What it
# receives goes to $E2E_WORK/syslog.txt, "FACILITY.SEVERITY TAG MESSAGE".
syslog_start() {
  e2e_require_tools rsyslogd logger
  private_dev
  mkdir "$E2E_WORK/rsyslog"
  cat >"$E2E_WORK/rsyslog.conf" <<EOF
global(workDirectory="$E2E_WORK/rsyslog")
module(load="imuxsock" SysSock.Name="/dev/log")
template(name="plain" type="string"
         string="%syslogfacility-text%.%syslogseverity-text% %syslogtag%%msg:::sp-if-no-1st-sp%%msg:::drop-last-lf%\n")
*.* action(type="omfile" file="$E2E_WORK/syslog.txt" template="plain")
EOF
  rsyslogd -n -iNONE -f "$E2E_WORK/rsyslog.conf" >"$E2E_WORK/rsyslogd.out" 2>&1 &
  e2e_track_pid $!
  e2e_keep "$E2E_WORK/syslog.txt"
  wait_for 10 test -S /dev/log || fail "rsyslogd did not start: $(cat "$E2E_WORK/rsyslogd.out")"
  syslog_probe() {
    logger -u /dev/log -t qtest-probe ready 2>/dev/null
    grep -q 'qtest-probe: ready' "$E2E_WORK/syslog.txt" 2>/dev/null
  }
  wait_for 10 syslog_probe || fail "rsyslogd does not log: $(cat "$E2E_WORK/rsyslogd.out")"
}

# expect_syslog FILE: the system log got FILE's messages from the program
# (PROG_PID), one a line as "FACILITY.SEVERITY MESSAGE", and no others.
expect_syslog() {
  syslog_program
  expect_bytes "the system log" "$1" "$E2E_WORK/syslog.program"
}

# expect_syslog_line LINE: the program's messages in the system log, as
# expect_syslog reads them, hold LINE.
expect_syslog_line() {
  syslog_program
  grep -qxF -- "$1" "$E2E_WORK/syslog.program" ||
    fail "the system log lacks '$1': $(cat "$E2E_WORK/syslog.program")"
}

# syslog_program: once the last message is in, the program's messages in
# $E2E_WORK/syslog.program, as "facility.priority text".
syslog_program() {
  wait_for 5 grep -qF "tuv-uninstall[$PROG_PID]: removal ended:" "$E2E_WORK/syslog.txt" ||
    fail "no last message in the system log: $(cat "$E2E_WORK/syslog.txt")"
  awk -v tag="tuv-uninstall[$PROG_PID]:" '$2 == tag { $2 = ""; sub(/  /, " "); print }' \
    "$E2E_WORK/syslog.txt" >"$E2E_WORK/syslog.program"
}

# expect_trace NAME...: populate's scripts ran, in this order, and no other.
expect_trace() {
  local want
  want=$(printf '%s\n' "$@")
  [[ $(cat "$TRACE" 2>/dev/null) == "$want" ]] ||
    fail "scripts run: $(paste -sd' ' "$TRACE" 2>/dev/null), expected: $*"
}

# expect_db private|system NAMES: the database holds exactly these packages.
expect_db() {
  local names
  names=$(db_names "$1") || fail "$1 database is gone or unreadable"
  [[ $names == "$2" ]] || fail "$1 database holds '$names', expected '$2'"
}

# rpm_capture WRAPPER TAG RPM...: WRAPPER runs RPM...; of an erase it keeps
# the arguments in $QTEST/TAG.args and a copy of what rpm printed in
# $QTEST/TAG.out. The real rpm still does all the work.
rpm_capture() {
  local wrapper=$1 tag=$2
  shift 2
  mkdir -p "${wrapper%/*}" "$QTEST"
  cat >"$wrapper" <<EOF
#!/bin/bash
case \$1 in -e*) ;; *) exec ${*@Q} "\$@" ;; esac
printf '%s\n' "\$*" >>$QTEST/$tag.args
set -o pipefail
${*@Q} "\$@" 2>&1 | $(command -v tee) -a $QTEST/$tag.out
EOF
  chmod 0755 "$wrapper"
}

# expect_files present|gone PACKAGE...: their files on the tmpfs.
expect_files() {
  local p
  for p in "${@:2}"; do
    if [[ $1 == present ]]; then
      [[ -f /opt/qtest/$p/file-1 ]] || fail "$p's files are gone"
    else
      [[ ! -e /opt/qtest/$p ]] || fail "$p's files are still there: $(ls "/opt/qtest/$p")"
    fi
  done
}

# sample_scripts_log: the uninstall log's part for the sample's scripts.
sample_scripts_log() {
  log_script "Tarvel Console" tarvel-console
  log_script "Tarvel Agent" tarvel-agent
  log_script "Tarvel Base" tarvel-base
}

# expect_sample_removed: the sample went, all but the other vendor's package.
expect_sample_removed() {
  expect_trace tarvel-console tarvel-agent tarvel-base
  expect_db private ""
  expect_db system acme-tools
  expect_files gone qtest-engine qtest-data qtest-agent qtest-bare
}

# populate_sample_captured: the sample, with both rpm runs captured
# (rpm_capture): the system's rpm is the one in /opt/qtest-bin.
populate_sample_captured() {
  "$E2E_DIR/populate" sample
  rpm_capture /opt/tarvel/bin/rpm private /usr/bin/rpm --dbpath /opt/tarvel/rpmdb
  rpm_capture /opt/qtest-bin/rpm system /usr/bin/rpm
  PROG_ENV=("PATH=/opt/qtest-bin:$PATH")
}
