# Shared helpers of the end-to-end tests. Source it, then call e2e_init "$@".
#
# Common test arguments (the CMake registration passes them):
#   --program PATH   the tuv-uninstall binary under test
#   --cache DIR      persistent cache (fixture packages, artifacts)
#   --xprobe PATH    the xprobe helper built from xprobe.cxx
# Whatever follows is left in the array E2E_ARGS.
#
# A test re-executes itself inside the sandbox with e2e_enter_sandbox; all X,
# fixture and program helpers below are meant to run there.

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
FIXTURES_DIR=$(cd "$E2E_DIR/../fixtures" && pwd)
MAIN_TITLE="Tarvel for Linux"
E2E_PIDS=()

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
      *) E2E_ARGS+=("$1") ;;
    esac
    shift
  done
  [[ -n ${TUV_TEST_CACHE-} ]] || fail "no --cache given"
  export TUV_PROGRAM TUV_TEST_CACHE TUV_XPROBE
  E2E_NAME=$(basename "$0" .sh)${E2E_ARGS[0]+-${E2E_ARGS[0]}}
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

e2e_cleanup() {
  local rc=$? pid
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if ((rc != 0 && rc != 77)) && [[ -n ${E2E_ARTIFACTS-} && -d ${E2E_ARTIFACTS} ]]; then
    [[ -n ${E2E_WORK-} ]] && cp -r "$E2E_WORK"/. "$E2E_ARTIFACTS"/ 2>/dev/null
    echo "artifacts kept in $E2E_ARTIFACTS" >&2
  fi
  return "$rc"
}

# wait_for TIMEOUT-SECONDS COMMAND...: poll COMMAND every 50 ms until it succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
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

# ---------------------------------------------------------------- Xvfb

# xvfb_start: start Xvfb on a free display and export DISPLAY once it
# answers. -ac lets clients of any user connect (the not-root test runs the
# program as nobody); -displayfd picks the first free display number.
xvfb_start() {
  local numfile=$E2E_WORK/xvfb.display
  : >"$numfile"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac -noreset \
    3>"$numfile" 2>"$E2E_WORK/xvfb.log" &
  XVFB_PID=$!
  e2e_track_pid "$XVFB_PID"
  wait_for 10 grep -q '^[0-9][0-9]*$' "$numfile" || fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
  DISPLAY=:$(cat "$numfile")
  export DISPLAY
  wait_for 10 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
}

xvfb_stop() {
  [[ -n ${XVFB_PID-} ]] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
}

# ---------------------------------------------------------------- X windows

# x_watch_start: log every top-level window mapped from now on (see
# xprobe.cxx); x_mapped prints the log's lines "map ID CLASS NAME", tab-separated.
x_watch_start() {
  [[ -x ${TUV_XPROBE-} ]] || fail "no xprobe helper (--xprobe)"
  X_WATCH_LOG=$E2E_WORK/maps.log
  "$TUV_XPROBE" watch >"$X_WATCH_LOG" 2>&1 &
  e2e_track_pid $!
  wait_for 10 grep -qx ready "$X_WATCH_LOG" || fail "xprobe watch did not start"
}

x_mapped() {
  grep $'^map\t' "$X_WATCH_LOG" || true
}

x_viewable() {
  [[ $(xwininfo -id "$1" 2>/dev/null) == *"Map State: IsViewable"* ]]
}

# x_wait_window NAME [TIMEOUT]: print the id (in hex, as the map log has it)
# of a viewable window titled NAME.
x_wait_window() {
  local ids
  ids=$(timeout "${2:-15}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null) ||
    return 1
  printf '0x%x\n' "${ids%%$'\n'*}"
}

# x_find_alert: id of a viewable top-level window other than the main window.
# FLTK's message boxes carry no title, so they are told apart from the main
# window by title; the map log lists every candidate.
x_find_alert() {
  local id
  for id in $(x_mapped | cut -f2); do
    if x_viewable "$id" && [[ $(xdotool getwindowname "$id" 2>/dev/null) != "$MAIN_TITLE" ]]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# x_wait_alert [TIMEOUT]: print the id of the alert box once it is shown.
x_wait_alert() {
  local deadline=$((SECONDS + ${1:-15}))
  until x_find_alert; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# x_screenshot FILE [WINDOW-ID]: PNG of one window, or of the whole screen.
x_screenshot() {
  import -window "${2:-root}" "$1"
}

# x_window_text WINDOW-ID [SCALE-PERCENT [PSM]]: the text shown in the window,
# read back by OCR from a screenshot (tesseract page segmentation mode PSM).
x_window_text() {
  local png=$E2E_WORK/ocr-$1-${2:-100}.png
  import -window "$1" -resize "${2:-100}%" "$png" || return 1
  tesseract "$png" stdout --psm "${3:-3}" 2>/dev/null
}

# x_expect_text WINDOW-ID TEXT: the window shows TEXT, compared on letters and
# digits alone, case-folded. OCR of small GUI fonts misses now and then in one
# reading and not in another, so several are tried; a match in any one of
# them cannot be produced by text that is not on the screen.
x_expect_text() {
  local want seen all="" try scale psm
  want=$(printf '%s' "$2" | tr -cd '[:alnum:]' | tr '[:upper:]' '[:lower:]')
  for try in 100:3 100:11 300:6 300:11; do
    scale=${try%:*} psm=${try#*:}
    seen=$(x_window_text "$1" "$scale" "$psm") || true
    [[ $(printf '%s' "$seen" | tr -cd '[:alnum:]' | tr '[:upper:]' '[:lower:]') == *"$want"* ]] &&
      return 0
    all+="[$scale% psm $psm] $seen "
  done
  fail "window $1 does not show '$2'; OCR read: $(printf '%s' "$all" | tr '\n' ' ')"
}

# x_click WINDOW-ID X Y: click button 1 at window-relative X, Y.
x_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# x_key WINDOW-ID KEY...: focus the window and type the keys (XTEST, so the
# program sees ordinary key events).
x_key() {
  local win=$1
  shift
  xdotool windowfocus --sync "$win" key "$@"
}

# x_close WINDOW-ID: the close request a window manager sends
# (WM_DELETE_WINDOW); see xprobe.cxx.
x_close() {
  "$TUV_XPROBE" close "$1"
}

# ---------------------------------------------------------------- the program

# prog_start [--as-nobody]: start the program under test in the background,
# with the C locale so its texts are the English ones. Output goes to
# $E2E_WORK/prog.out and prog.err; PROG_PID is set.
prog_start() {
  local prog=${TUV_PROGRAM-}
  local -a run=()
  [[ -x $prog ]] || fail "program not built: ${prog:-(no --program)}"
  if [[ ${1-} == --as-nobody ]]; then
    run=(setpriv --reuid 65534 --regid 65534 --clear-groups --)
    # A build tree under a private home is out of nobody's reach; the same
    # binary then runs from the sandbox's tmpfs.
    if ! "${run[@]}" test -x "$prog"; then
      e2e_assert_sandboxed
      mkdir -p /opt/qtest-bin
      install -m 0755 "$prog" /opt/qtest-bin/
      prog=/opt/qtest-bin/${prog##*/}
      note "nobody cannot reach $TUV_PROGRAM; running a copy at $prog"
    fi
  fi
  env -u LANGUAGE -u LANG LC_ALL=C "${run[@]}" "$prog" \
    >"$E2E_WORK/prog.out" 2>"$E2E_WORK/prog.err" </dev/null &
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
  wait_for "${1:-15}" prog_gone || fail "program still running after ${1:-15} s"
  PROG_STATUS=0
  wait "$PROG_PID" || PROG_STATUS=$?
}

# expect_status N: the program ended with status N.
expect_status() {
  ((PROG_STATUS == $1)) ||
    fail "exit status $PROG_STATUS, expected $1; stderr: $(cat "$E2E_WORK/prog.err")"
}
