#!/bin/bash
# Start-up of the real program, in the sandbox, under Xvfb.
#   startup.sh CASE --program PATH --cache DIR --xprobe PATH
# CASE is a row of the table at the end.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/lib.sh"
e2e_init "$@"
CASE=${E2E_ARGS[0]-}

NOTHING_TEXT="No software found to remove!"
# The database expect_refusal finds as it was.
INTACT_DB=system
ROOT_TEXT="You must be logged in as root to run uninstall!"

# ---- what is installed

setup_none() { :; }

setup_sample() {
  "$E2E_DIR/populate" sample
}

# Things the inventory must pass over: the central component's script, and
# system packages of other vendors or of near misses of the vendor name.
setup_foreign() {
  "$E2E_DIR/populate" script tarvel-central '#%product Tarvel Central'
  local p
  for p in acme-tools qtest-lower qtest-short; do
    "$E2E_DIR/populate" package system "$p"
  done
}

# Three products that require each other, in an order other than their
# names', sizes declared by two of them; two private packages, a vendor's and
# another vendor's system package.
setup_welcome() {
  local p="$E2E_DIR/populate"
  "$p" script tarvel-base '#%product Tarvel Base' '#%version 1.0.2 1.0.2-7'
  "$p" script tarvel-agent '#%product Tarvel Agent' '#%version 2.1 2.1-1' \
    '#%requires tarvel-base' '#%usrsize 100'
  "$p" script tarvel-console '#%product Tarvel Console' '#%version 3.0.0 3.0.0-3' \
    '#%requires tarvel-agent' '#%requires tarvel-base' '#%rootsize 3000' '#%usrsize 400'
  "$p" package private qtest-engine
  "$p" package private qtest-data
  "$p" package system qtest-agent
  "$p" package system acme-tools
}

# Its name holds an "@", which the alert shows as written.
setup_bad_script() {
  setup_sample
  ln -s /etc/opt/tarvel/software/missing-target /etc/opt/tarvel/software/x@home.remove
}

# A FIFO where a removal script belongs: nobody will ever write to it.
setup_fifo_script() {
  setup_sample
  mkfifo /etc/opt/tarvel/software/x.remove
}

# A removal script that another user than root could have changed: open to
# everyone's writes, owned by nobody, or, where its symbolic link leads, in
# a directory that nobody owns; or root's script in root's directory,
# reached through a link in a directory that nobody owns, which nobody
# points at a script of their own while the alert is up; or the software
# directory, root's by its mode bits, open to nobody's writes through its
# ACL, where nobody links a script of their own to a root-owned program.
setup_untrusted() {
  setup_sample
  local script=/etc/opt/tarvel/software/tarvel-agent.remove
  case $CASE in
    *-acl)
      printf '#!/bin/sh\n#%%product ZZ\ntouch %s\n' $QTEST/user-script.ran >/etc/opt/tarvel/zz-real
      chmod 0755 /etc/opt/tarvel/zz-real
      setfacl -m u:nobody:rwx /etc/opt/tarvel/software
      [[ $(stat -c '%A %U %G' /etc/opt/tarvel/software) == "drwxrwxr-x root root" ]] ||
        fail "the ACL shows otherwise in the mode: the case proves nothing"
      setpriv --reuid nobody --regid nogroup --clear-groups \
        ln -s /etc/opt/tarvel/zz-real /etc/opt/tarvel/software/zz.remove
      ;;
    *-0777) chmod 0777 $script ;;
    *-nobody) chown nobody $script ;;
    *-dir)
      mkdir -p $QTEST/drop
      chown nobody $QTEST/drop
      mv $script $QTEST/drop/
      ln -s $QTEST/drop/tarvel-agent.remove $script
      ;;
    *-link)
      mkdir -p $QTEST/drop
      chown nobody $QTEST/drop
      mv $script /etc/opt/tarvel/tarvel-agent.real
      ln -s /etc/opt/tarvel/tarvel-agent.real $QTEST/drop/hop
      ln -s $QTEST/drop/hop $script
      printf '#!/bin/sh\ntouch %s\n' $QTEST/user-script.ran >$QTEST/drop/mine
      chmod 0755 $QTEST/drop/mine
      chown -h nobody $QTEST/drop/hop $QTEST/drop/mine
      ON_ALERT="setpriv --reuid nobody --regid nogroup --clear-groups ln -sfn $QTEST/drop/mine $QTEST/drop/hop"
      ;;
  esac
}

# The suite's database is damaged: its query fails.
setup_damaged_db() {
  setup_sample
  rm -f /opt/tarvel/rpmdb/rpmdb.sqlite-*
  echo "not a database" >/opt/tarvel/rpmdb/rpmdb.sqlite
}

setup_private_db_closed() {
  setup_sample
  chmod 0700 /opt/tarvel/rpmdb
}

# The system's database is damaged: its query fails.
setup_damaged_system_db() {
  setup_sample
  local db
  db=$(/usr/bin/rpm --eval '%{_dbpath}')
  rm -f "$db"/rpmdb.sqlite-*
  echo "not a database" >"$db/rpmdb.sqlite"
  INTACT_DB=private
}

# The system's rpm, first on PATH, lists the descriptors it got from the
# query's shell.
setup_query_fds() {
  setup_sample
  mkdir -p /opt/qtest-bin "$QTEST"
  cat >/opt/qtest-bin/rpm <<EOF
#!/bin/sh
ls -l /proc/\$\$/fd >$QTEST/query.fds
exec /usr/bin/rpm "\$@"
EOF
  chmod 0755 /opt/qtest-bin/rpm
  PROG_ENV=("PATH=/opt/qtest-bin:$PATH")
}

# ---- what must happen

# expect_alert_title ID: the alert carries the window's title, as the window
# manager reads it (not "Unnamed Window").
expect_alert_title() {
  local name
  name=$(xprop -id "$1" -notype _NET_WM_NAME WM_NAME)
  [[ $name == *"_NET_WM_NAME = \"$MAIN_TITLE\""* && $name == *"WM_NAME = \"$MAIN_TITLE\""* ]] ||
    fail "the alert's title: $name"
}

# expect_dialog ID: the alert is a dialog, which window managers give no
# minimise or maximise button: its type says so, and openbox allows neither.
expect_dialog() {
  local type actions
  type=$(xprop -id "$1" _NET_WM_WINDOW_TYPE)
  [[ $type == *"= _NET_WM_WINDOW_TYPE_DIALOG" ]] || fail "the alert's type: $type"
  wm_is Openbox || return 0
  actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS)
  [[ $actions == *_NET_WM_ACTION_CLOSE* ]] || fail "openbox manages no actions of the alert: $actions"
  [[ $actions != *_NET_WM_ACTION_MAXIMIZE* ]] || fail "openbox lets the alert be maximised: $actions"
  [[ $actions != *_NET_WM_ACTION_RESIZE* ]] || fail "openbox lets the alert be resized: $actions"
}

# expect_information_sign PNG: the alert's sign (48 pixels at 15, 15) is the
# blue information sign, not the red error sign: nothing found is no failure.
expect_information_sign() {
  local blue
  blue=$(convert "$1" -crop 48x48+15+15 +repage -format '%[fx:mean.b - mean.r]' info:)
  awk -v d="$blue" 'BEGIN { exit !(d > 0.2) }' ||
    fail "the alert's sign is not blue (blue less red: $blue)"
}

# The alert comes up, the main window never does; it is a dialog with the
# information sign; dismissing the alert ends the program with status 1. typed: Return typed to whichever window has the
# keyboard, with no click or focus given to the alert first.
expect_nothing_alert() {
  prog_start
  local alert
  alert=$(x_wait_alert) || fail "no alert box appeared"
  x_screenshot "$E2E_WORK/alert.png" "$alert"
  x_expect_text "$alert" "$NOTHING_TEXT"
  expect_alert_title "$alert"
  expect_dialog "$alert"
  expect_information_sign "$E2E_WORK/alert.png"
  if [[ ${1-} == typed ]]; then
    wait_for 30 x_focused "$alert" || fail "the alert did not get the keyboard focus"
    x_type Return
  else
    x_key "$alert" Return
  fi
  prog_wait
  expect_status 1
  local maps
  maps=$(x_mapped)
  [[ $(cut -f2 <<<"$maps") == "$alert" ]] || fail "windows other than the alert were shown: $maps"
}

# As nobody, with a private database nobody may read: the root alert comes
# up before any query or window (a query would fail and say so instead), and
# no other window; it says how to start the program as root. Dismissing it
# ends the program with status 1.
expect_root_alert() {
  prog_start --as-nobody
  local alert
  alert=$(x_wait_alert) || fail "no alert box appeared"
  x_screenshot "$E2E_WORK/alert.png" "$alert"
  x_expect_text "$alert" "$ROOT_TEXT"
  # And the way on, naming the program: the menu entry, or pkexec with the
  # program's path.
  x_expect_text "$alert" "Start the uninstaller of Tarvel for Linux from the desktop's menu"
  x_expect_text "$alert" "Uninstall Tarvel for Linux"
  x_expect_text "$alert" "pkexec $(readlink "/proc/$PROG_PID/exe")"
  # It comes before the window, with the program's icons all the same: the
  # five sizes, each as width, height and its pixels.
  local size icon_values=0
  for size in 16 22 48 64 96; do icon_values=$((icon_values + 2 + size * size)); done
  [[ $(x_mapped | awk -F'\t' -v id="$alert" '$2 == id { print $5 }') == "$icon_values" ]] ||
    fail "the alert lacks the program's icons: $(x_mapped)"
  expect_alert_title "$alert"
  x_key "$alert" Return
  prog_wait
  expect_status 1
  [[ $(x_mapped | cut -f2) == "$alert" ]] || fail "windows other than the alert were shown: $(x_mapped)"
}

# An alert that says TEXT... comes up, and no other window: once dismissed,
# the program ends with status 1 and nothing was removed.
expect_refusal() {
  prog_start
  local alert text png
  alert=$(x_wait_alert) || fail "no alert box appeared"
  ${ON_ALERT:-}
  png=$(x_snap alert "$alert")
  for text; do
    ocr_expect_text "$png" "$text"
  done
  expect_alert_title "$alert"
  x_key "$alert" Return
  prog_wait
  expect_status 1
  [[ $(x_mapped | cut -f2) == "$alert" ]] || fail "windows other than the alert were shown: $(x_mapped)"
  [[ ! -e $QTEST/removal.trace ]] || fail "scripts ran: $(cat "$QTEST/removal.trace")"
  if [[ $INTACT_DB == system ]]; then
    expect_db system "acme-tools qtest-agent qtest-bare"
  else
    expect_db private "qtest-data qtest-engine"
  fi
}

# A registered script that cannot be opened ends the scan, before the main
# window, with an alert that names it and the line on standard error.
expect_open_failure() {
  expect_refusal "Unable to open the removal script /etc/opt/tarvel/software/x@home.remove" \
    "No such file or directory"
  ocr_expect_literal "$E2E_WORK/alert.png" "x@home.remove"
  grep -qxF "setup: Unable to open removal script: No such file or directory" "$E2E_WORK/prog.err" ||
    fail "stderr lacks the open failure: $(cat "$E2E_WORK/prog.err")"
}

# The FIFO is refused at once, as a script that cannot be opened.
expect_not_regular() {
  expect_refusal "Unable to open the removal script /etc/opt/tarvel/software/x.remove" \
    "it is not a regular file"
  grep -qxF "setup: Unable to open removal script: it is not a regular file" "$E2E_WORK/prog.err" ||
    fail "stderr lacks the refusal: $(cat "$E2E_WORK/prog.err")"
}

# The untrusted script ends the scan, before the main window, with an alert
# that says first that nothing was removed and which script was refused,
# then who can fix it, then why; the line on standard error says the same.
expect_untrusted() {
  local why
  case $CASE in
    *-0777) why="it is writable by its group or by others" ;;
    *-nobody) why="it is not owned by root" ;;
    *-dir | *-link) why="the directory $QTEST/drop is writable by others than root" ;;
    *-acl) why="the directory /etc/opt/tarvel/software is writable by others than root" ;;
  esac
  expect_refusal "Nothing was removed: the removal script /etc/opt/tarvel/software/tarvel-agent.remove was refused" \
    "Your administrator or Tarvel support can correct its permissions" "Details: $why"
  grep -qxF "setup: Untrusted removal script /etc/opt/tarvel/software/tarvel-agent.remove: $why" \
    "$E2E_WORK/prog.err" || fail "stderr lacks the refusal: $(cat "$E2E_WORK/prog.err")"
  [[ ! -e $QTEST/user-script.ran ]] || fail "the user's script ran"
}

# The lock file as an older version left it, open to everyone's reads, held
# by nobody: the start is refused with who really holds it (the program and
# its user), not as if another removal ran, and the file is root's alone
# from then on. Once it is free, a start goes ahead, and a lock file made
# afresh is root's alone too.
LOCK=/var/opt/tarvel/uninstall.lock
setup_lock_held() {
  setup_sample
  mkdir -p /var/opt/tarvel
  : >$LOCK
  chmod 0644 $LOCK
  setpriv --reuid nobody --regid nogroup --clear-groups flock -o $LOCK sleep 600 &
  LOCK_HOLDER=$!
  e2e_track_pid $LOCK_HOLDER
  wait_for 10 grep -q "FLOCK .* $LOCK_HOLDER " /proc/locks || fail "nobody did not take the lock"
}
lock_mode() { stat -c '%a %U' $LOCK; }
expect_lock_held() {
  local text="The removal lock $LOCK is held by another program, /usr/bin/flock, run by user nobody. Nothing was removed."
  expect_refusal "is held by another program" "run by user nobody"
  grep -qxF "tuv: $text" "$E2E_WORK/prog.err" || fail "stderr lacks the refusal: $(cat "$E2E_WORK/prog.err")"
  [[ $(lock_mode) == "600 root" ]] || fail "the lock file was left $(lock_mode)"
  local child
  child=$(cat /proc/$LOCK_HOLDER/task/*/children)
  kill $LOCK_HOLDER $child
  wait_for 10 bash -c "! grep -q 'FLOCK .* $LOCK_HOLDER ' /proc/locks" || fail "the lock was not let go"
  rm $LOCK
  expect_quit escape
  [[ $(lock_mode) == "600 root" ]] || fail "the lock file was made $(lock_mode)"
}

# A lock file made afresh is root's alone from its first moment: created
# with mode 0600, not narrowed after others could open it.
expect_lock_created() {
  prog_start --opens "$E2E_WORK/opens.txt"
  local main
  main=$(x_wait_window "$MAIN_TITLE") || fail "main window did not appear"
  quit_escape "$main"
  prog_wait
  expect_status 0
  grep -E "openat\(AT_FDCWD, \"$LOCK\", [^)]*O_CREAT[^)]*, 0600\)" "$E2E_WORK/opens.txt" >/dev/null ||
    fail "the lock was not created 0600: $(grep -F "$LOCK" "$E2E_WORK/opens.txt")"
  [[ $(lock_mode) == "600 root" ]] || fail "the lock file was made $(lock_mode)"
}

# Something other than a plain file of its own at the lock's path: a
# symbolic link, a FIFO, a second name of another file. Root must not open,
# truncate or write what it leads to: the start is refused, and the file it
# points to keeps its content and mode.
setup_lock_bad() {
  setup_sample
  mkdir -p /var/opt/tarvel "$QTEST"
  echo "keep this" >"$QTEST/target"
  chmod 0644 "$QTEST/target"
  case $1 in
    symlink) ln -s "$QTEST/target" $LOCK ;;
    fifo) mkfifo -m 0644 $LOCK ;;
    hardlink) ln "$QTEST/target" $LOCK ;;
  esac
}
expect_lock_bad() {
  local why
  case $1 in
    symlink) why="Too many levels of symbolic links" ;;
    fifo) why="it is not a regular file" ;;
    hardlink) why="it has more than one name" ;;
  esac
  expect_refusal "Unable to take the removal lock $LOCK" "$why"
  [[ $(cat "$QTEST/target") == "keep this" && $(stat -c %a "$QTEST/target") == 644 ]] ||
    fail "what the lock's path led to changed: $(stat -c %a "$QTEST/target") $(cat "$QTEST/target")"
  [[ $1 != fifo || -p $LOCK ]] || fail "the FIFO was replaced"
}

# window_box ID: the window's place and size on the screen, "X Y W H".
window_box() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# A long path in German on a 1024 x 768 screen: the alert wraps its text
# (at the path's slashes and between words, never inside one) and stays on
# the screen with its button.
setup_long_alert() {
  setup_sample
  make_locale
  ln -s /etc/opt/tarvel/software/missing-target \
    /etc/opt/tarvel/software/tarvel-network-agent-legacy-compatibility-layer.remove
  PROG_ENV=(LC_ALL= LANG=de_DE.UTF-8 LOCPATH="$LOCALES")
}
expect_long_alert() {
  local alert png x y w h
  prog_start
  alert=$(x_wait_alert) || fail "no alert box appeared"
  read -r x y w h < <(window_box "$alert")
  ((x >= 0 && y >= 0 && x + w <= 1024 && y + h <= 768)) ||
    fail "the alert is off the screen: ${w}x$h+$x+$y"
  ((w <= 720)) || fail "the alert is $w pixels wide: its text did not wrap"
  png=$(x_snap alert "$alert")
  ocr_expect_text "$png" "tarvel-network-agent-legacy-compatibility-layer.remove kann"
  ocr_expect_text "$png" "Datei oder Verzeichnis nicht gefunden"
  x_key "$alert" Return
  prog_wait
  expect_status 1
}

# At the desktop's scale 2 an alert that comes before the window (the one
# for a user who is not root) has the window's scale on this screen: on
# 1024 x 768 the window fits at 150 %, not 200 %.
expect_scaled_alert() {
  local alert x y w h1 h2
  prog_start --as-nobody
  alert=$(x_wait_alert) || fail "no alert box appeared"
  read -r x y w h1 < <(window_box "$alert")
  x_key "$alert" Return
  prog_wait
  PROG_ENV=(GDK_SCALE=2)
  prog_start --as-nobody
  wait_for 30 alert_gone "$alert" || fail "the first alert stayed"
  alert=$(x_wait_alert) || fail "no alert box appeared at scale 2"
  read -r x y w h2 < <(window_box "$alert")
  x_key "$alert" Return
  prog_wait
  ((h2 * 100 >= h1 * 140 && h2 * 100 <= h1 * 160)) ||
    fail "the alert is $h2 pixels high at scale 2, $h1 at scale 1, not 150 %"
}
alert_gone() { ! x_viewable "$1"; }

# The damaged database's query fails: the alert names the database and how
# the query ended.
expect_query_failure() {
  expect_refusal "the package database of Tarvel for Linux" "ended with error code 1" "Nothing was removed"
}

# The same for the system's database, whose query ends as its rpm says.
expect_system_query_failure() {
  expect_refusal "the system package database" "ended with error code 1" "Nothing was removed"
}

# The copy of standard error kept around the system query did not reach it.
expect_query_fds() {
  expect_quit escape
  grep -q ' -> ' "$QTEST/query.fds" || fail "the query's rpm listed no descriptors"
  if grep -F "$E2E_WORK/prog.err" "$QTEST/query.fds"; then
    fail "the query inherited the program's standard error: $(cat "$QTEST/query.fds")"
  fi
}

# The welcome pane lists what Remove takes away: the products in the order
# of their removal, the private packages, the vendor's system package and not
# the other vendor's, each package by its summary, name and version, and
# above the list the space: 3500 KiB declared, a few bytes of packages, and
# "at least" for the product that declares no size.
expect_welcome_list() {
  prog_start --record-welcome
  local main
  main=$(x_wait_window "$MAIN_TITLE") || fail "main window did not appear"
  cat >"$E2E_WORK/welcome.want" <<'EOF'
@b@.Products, in the order of removal:
@.Tarvel Console 3.0.0
@.Tarvel Agent 2.1
@.Tarvel Base 1.0.2

@b@.Packages in the Tarvel package database:
@.Quendrasol signature data (qtest-data 1.0)
@.Quendrasol scanning engine (qtest-engine 4.2.0)

@b@.Packages of Quendrasol, the maker of Tarvel,
@b@.in the system's package database:
@.Quendrasol system agent (qtest-agent 5.0.1)
EOF
  expect_bytes "the welcome list" "$E2E_WORK/welcome.want" "$E2E_WORK/welcome.txt"
  x_expect_text "$main" "Products, in the order of removal"
  x_expect_text "$main" "Tarvel Console 3.0.0"
  # The space is said once, above the list.
  x_expect_text "$main" "Disk space to be freed: at least 3.6 MB"
  quit_escape "$main"
  prog_wait
  expect_status 0
}

# Ways out of the welcome pane, each ending the program with status 0.
quit_escape() { x_key "$1" Escape; }
quit_close() { x_close "$1"; }
quit_cancel() { x_click "$1" "${CANCEL_AT[@]}"; }

# The window carries the suite's class and the five icons (2 + w * h cardinals
# each), as xprop reads them, and carried them already when it was first mapped.
ICON_VALUES=$((5 * 2 + 16 * 16 + 22 * 22 + 48 * 48 + 64 * 64 + 96 * 96))
expect_class_and_icons() {
  xprop -id "$1" WM_CLASS | grep -qF '"Tarvel for Linux"' ||
    fail "window class: $(xprop -id "$1" WM_CLASS)"
  local cardinals first
  cardinals=$(xprop -id "$1" -notype -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON | tr -cd , | wc -c)
  ((cardinals + 1 == ICON_VALUES)) || fail "window icons: $((cardinals + 1)) cardinals"
  first=$(x_mapped | awk -F'\t' -v id="$1" '$2 == id' | head -1)
  [[ $first == $'map\t'"$1"$'\tTarvel for Linux\t'"$MAIN_TITLE"$'\t'"$ICON_VALUES" ]] ||
    fail "first mapped without its class or icons: $first"
}

expect_quit() {
  if [[ ${2-} == no-args ]]; then prog_start --no-args; else prog_start; fi
  local main
  main=$(x_wait_window "$MAIN_TITLE") || fail "main window did not appear"
  x_screenshot "$E2E_WORK/welcome.png" "$main"
  prog_alive || fail "program ended before the window was used"
  [[ -z $(x_find_alert) ]] || fail "an alert came up as root"
  expect_class_and_icons "$main"
  "quit_$1" "$main"
  prog_wait
  expect_status 0
}

# case           sandbox options   setup         expectation
CASES="
empty            -                 none          nothing_alert
empty-typed      -                 none          nothing_alert typed
only-foreign     --no-suite-rpm    foreign       nothing_alert
not-root         -                 private_db_closed root_alert
bad-script       -                 bad_script    open_failure
fifo-script      -                 fifo_script   not_regular
untrusted-0777   -                 untrusted     untrusted
untrusted-nobody -                 untrusted     untrusted
untrusted-dir    -                 untrusted     untrusted
untrusted-link   -                 untrusted     untrusted
untrusted-acl    -                 untrusted     untrusted
damaged-db       -                 damaged_db    query_failure
damaged-system-db -                damaged_system_db system_query_failure
query-fds        -                 query_fds     query_fds
quit-escape      -                 sample        quit escape
quit-close       -                 sample        quit close
quit-cancel      -                 sample        quit cancel
no-args          -                 sample        quit escape no-args
welcome-list     -                 welcome       welcome_list
lock-held        -                 lock_held     lock_held
lock-created     -                 sample        lock_created
long-alert       -                 long_alert    long_alert
scaled-alert     -                 private_db_closed scaled_alert
lock-symlink     -                 lock_bad      lock_bad      symlink
lock-fifo        -                 lock_bad      lock_bad      fifo
lock-hardlink    -                 lock_bad      lock_bad      hardlink
"
e2e_case_row
read -r _ sandbox_opt setup expect expect_arg expect_arg2 <<<"$ROW"
setup_arg=$expect_arg

e2e_require_tools unshare setpriv setfacl Xvfb xdpyinfo xdotool xwininfo import tesseract rpm rpmbuild strace
if [[ $sandbox_opt == - ]]; then e2e_enter_sandbox; else e2e_enter_sandbox "$sandbox_opt"; fi
"setup_$setup" ${setup_arg:+"$setup_arg"}
display_start
x_watch_start
"expect_$expect" ${expect_arg:+"$expect_arg"} ${expect_arg2:+"$expect_arg2"}
echo "PASS: startup $CASE"
