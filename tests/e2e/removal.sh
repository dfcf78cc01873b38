#!/bin/bash
# Removal by the real program and the real rpm, in the sandbox, under Xvfb.
#   removal.sh CASE --program PATH --cache DIR --xprobe PATH
# CASE is a row of the table at the end.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/lib.sh"
e2e_init "$@"
CASE=${E2E_ARGS[0]-}

SAMPLE_PACKAGES=(qtest-engine qtest-data qtest-agent qtest-bare acme-tools)

# ---- steps shared by the cases

# fds_of LISTING: "fd target" per line from the output of ls -l /proc/PID/fd.
fds_of() {
  awk '$(NF-1) == "->" { print $(NF-2), $NF }' "$1"
}

# expect_own_fds LISTING SCRIPT: the process saw /dev/null as its standard
# input (not the program's), one pipe as standard output and error, and the
# file the test handed to the program as 3; beyond that only the shell's own
# descriptor on SCRIPT, the file it reads commands from.
expect_own_fds() {
  local fds pipe fd target
  fds=$(fds_of "$1")
  [[ -n $fds ]] || fail "no descriptor listing in $1"
  pipe=$(awk '$1 == 1 { print $2 }' <<<"$fds")
  [[ $pipe == pipe:* ]] || fail "standard output is not a pipe: $fds"
  while read -r fd target; do
    case $fd in
      0) [[ $target == /dev/null ]] ;;
      1 | 2) [[ $target == "$pipe" ]] ;;
      3) [[ $target == "$E2E_WORK/inherited" ]] ;;
      *) [[ $target == "$2" ]] ;;
    esac || fail "${1##*/}: descriptor $fd is $target; all: $(tr '\n' ',' <<<"$fds")"
  done <<<"$fds"
  [[ $(cut -d' ' -f1 <<<"$fds" | sort -n | head -4 | paste -sd,) == 0,1,2,3 ]] ||
    fail "${1##*/}: not all of 0-3 open: $(tr '\n' ',' <<<"$fds")"
  (($(wc -l <<<"$fds") <= 5)) || fail "${1##*/}: more than one descriptor of the shell: $fds"
}

# expect_failure_shown HEADING TEXT...: the error pane, titled HEADING, comes;
# it is drawn legibly (OCR reads where the log is: the path from "opt" on,
# as OCR takes the doubled slash for a letter now and then), and a screen
# reader reads each TEXT on it as written: what failed and how, what to do
# next. The row starts the user's accessibility bus before the program.
expect_failure_shown() {
  local png
  x_wait_text "$MAIN" "$1" 30
  png=$(x_snap error "$MAIN")
  ocr_expect_text "$png" "opt/tarvel/log/uninstall.log"
  expect_pane_words "$1" "${@:2}"
}
NEXT_STEP="Close the programs of Tarvel for Linux or restart the computer, then run the uninstaller \
again. If it fails again, contact Technical Support and send them the log."

# left_record: the system log's record of what is left, as the log's foot
# counts it.
left_record() {
  sed -n 's/^# Left on this computer: \([0-9]* files, [0-9]* bytes\), in .*/left on this computer: \1/p' \
    "$UNINSTALL_LOG"
}

# end_split HEADING: the recorded end list in two, the units above the list
# of what is left (end.units) and that list's paths without their sizes
# (end.left), which depend on the package databases' files.
end_split() {
  awk -v h="@b@.$1" -v u="$E2E_WORK/end.units" -v l="$E2E_WORK/end.left" \
    '$0 == h { left = 1; next } !left { print > u } left { sub(/  \([^)]*\)$/, ""); print > l }' \
    "$E2E_WORK/end.txt"
  sed -i '${/^$/d}' "$E2E_WORK/end.units"
  touch "$E2E_WORK/end.left"
  # The database's size changes with each run of rpm; its count does not.
  sed -Ei 's/^(@\..*: \/opt\/tarvel\/rpmdb \([0-9]+ [^,]*), [^)]*\)$/\1, SIZE)/' "$E2E_WORK/end.left"
}

# ---- the cases

# The system log has stopped reading: the removal goes on and ends, and the
# log's head says once that the system log did not take the messages.
setup_stalled_log() {
  "$E2E_DIR/populate" sample
  syslog_stalled
}
run_stalled_log() {
  remove_start
  remove_end "$SUCCESS_TEXT" 60
  expect_sample_removed
  local note="# The system log did not take a message (Resource temporarily unavailable); the messages it does not take are not recorded there."
  [[ $(sed -n 5p "$UNINSTALL_LOG") == "$note" ]] ||
    fail "the head's fifth line is not the note: $(head -n 6 "$UNINSTALL_LOG")"
  (($(grep -cxF "$note" "$UNINSTALL_LOG") == 1)) || fail "the note is not there once: $(cat "$UNINSTALL_LOG")"
  [[ $(tail -n 1 "$UNINSTALL_LOG") == '# Ended: '*', success' ]] || fail "log foot: $(tail -n 1 "$UNINSTALL_LOG")"
}

# A script prints lines that look like the program's own, the foot among
# them, and fails: the log shows them behind a backslash, and its one foot
# is the real one.
FORGED_FOOT="# Ended: 2026-01-01T00:00:00+00:00, success"
setup_forged_foot() {
  "$E2E_DIR/populate" script tarvel-forger --say "$FORGED_FOOT" --say '\ahead' --say '#plain' \
    --exit 1 '#%product Tarvel Forger'
}
run_forged_foot() {
  remove_start
  remove_end "$ERROR_TEXT"
  log_script "Tarvel Forger" tarvel-forger "\\$FORGED_FOOT" '\\ahead' '#plain' >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  [[ $(grep '^# Ended:' "$UNINSTALL_LOG") == '# Ended: '*', failed: Tarvel Forger: exit status 1' ]] ||
    fail "not one foot, the real one: $(grep '^# Ended:' "$UNINSTALL_LOG")"
  [[ $(tail -n 1 "$UNINSTALL_LOG") == '# Ended: '* ]] || fail "the foot is not last"
}

# A script leaves a process behind that prints two million lines once the
# removal has ended: the log says once that what it prints is not recorded,
# and it is read, so it does not wait on a full pipe.
setup_after_end() {
  "$E2E_DIR/populate" script tarvel-chatter \
    --run "sh -c 'trap \"\" TERM; echo \$\$ >$QTEST/chatter.pid; $(gate_cmd chatter); seq 2000000; touch $QTEST/chatter.done; exec sleep 120' &" \
    '#%product Tarvel Chatter'
}
stop_chatter() {
  if [[ -s $QTEST/chatter.pid ]]; then kill -KILL "$(cat "$QTEST/chatter.pid")" 2>/dev/null || true; fi
}
run_after_end() {
  trap 'rc=$?; stop_chatter; (exit "$rc"); e2e_cleanup' EXIT
  remove_start
  x_wait_text "$MAIN" "$SUCCESS_TEXT" 60
  touch $QTEST/gate.chatter
  wait_for 120 test -e $QTEST/chatter.done || fail "the process left behind never got its lines out"
  x_click "$MAIN" "${OK_AT[@]}"
  prog_wait 15
  expect_status 0
  stop_chatter
  local note="# A process left behind by a removal script still holds its output: what it prints from here on is not recorded."
  [[ $(tail -n 2 "$UNINSTALL_LOG" | head -n 1) == "$note" ]] ||
    fail "the note is not before the foot: $(tail -n 3 "$UNINSTALL_LOG")"
  (($(grep -cxF "$note" "$UNINSTALL_LOG") == 1)) || fail "the note is not there once"
  ! grep -qx '[0-9][0-9]*' "$UNINSTALL_LOG" || fail "a line printed after the end was logged"
}

# Everything goes: scripts in dependency order, then one erase per database.
# Asked for through pkexec (and sudo before it), the log's head names the
# user pkexec ran the program for, and the system log says what went. An
# empty log left open to everyone is written and closed to all but root.
PLAN="3 products, 2 packages of the Tarvel database, 2 Quendrasol packages of the system database"
setup_full() {
  populate_sample_captured
  PROG_ENV+=(PKEXEC_UID=65534 SUDO_UID=1)
  install -m 0666 /dev/null "$UNINSTALL_LOG"
  syslog_start
}
run_full() {
  local png
  remove_start --record-end
  x_wait_text "$MAIN" "$SUCCESS_TEXT" 30
  png=$(x_snap success "$MAIN")
  remove_end "$SUCCESS_TEXT"
  # Above the list, the welcome pane said what would go, and that it is final.
  ocr_expect_text "$E2E_WORK/welcome.png" "To be removed: 3 products and 4 packages.
Disk space to be freed"
  ocr_expect_text "$E2E_WORK/welcome.png" "This cannot be undone."
  # The success pane says what went, the space, the time and where the log is.
  ocr_expect_text "$png" "Products removed: 3"
  ocr_expect_text "$png" "Packages removed: 4"
  ocr_expect_text "$png" "Disk space freed"
  ocr_expect_text "$png" "Time taken"
  ocr_expect_text "$png" "Log: /var/opt/tarvel/log/uninstall.log"
  ocr_expect_text "$png" "Tarvel Console 3.0.0"
  cat >"$E2E_WORK/end.want" <<'EOF'
@b@.Removed products:
@.Tarvel Console 3.0.0
@.Tarvel Agent 2.1
@.Tarvel Base 1.0.2

@b@.Removed from the Tarvel package database:
@.Quendrasol signature data (qtest-data 1.0)
@.Quendrasol scanning engine (qtest-engine 4.2.0)

@b@.Removed packages of Quendrasol, the maker of Tarvel,
@b@.from the system's package database:
@.Quendrasol system agent (qtest-agent 5.0.1)
@.Vendor is exactly the prefix (qtest-bare 0.9)
EOF
  end_split "Kept on this computer:"
  expect_bytes "the success pane's list" "$E2E_WORK/end.want" "$E2E_WORK/end.units"
  # Kept: the suite's own rpm and its database, each said for what it is,
  # and the sample's scripts, which do not remove their own files; the pane
  # says why they are kept.
  ocr_expect_text "$png" "Kept on this computer: 8 files"
  ocr_expect_text "$png" "Tarvel for Linux keeps its own package program and package database."
  ocr_expect_text "$png" "They may hold settings that a later installation uses."
  cat >"$E2E_WORK/left.want" <<'EOF'
@.The package program of Tarvel for Linux: /opt/tarvel/bin/rpm
@.Its package database: /opt/tarvel/rpmdb (4 files, SIZE)
@./etc/opt/tarvel/software/tarvel-console.remove
@./etc/opt/tarvel/software/tarvel-agent.remove
@./etc/opt/tarvel/software/tarvel-base.remove
EOF
  expect_bytes "the success pane's list of what is left" "$E2E_WORK/left.want" "$E2E_WORK/end.left"
  expect_sample_removed
  [[ $(cat $QTEST/private.args) == "-evv qtest-data-2:1.0-3 qtest-engine-4.2.0-1" ]] ||
    fail "private erase arguments: $(cat $QTEST/private.args)"
  [[ $(cat $QTEST/system.args) == "-evv qtest-agent-5.0.1-2 qtest-bare-0.9-1" ]] ||
    fail "system erase arguments: $(cat $QTEST/system.args)"
  grep -qxF "D: ========== +++ qtest-engine-4.2.0-1 noarch-linux 0x0" $QTEST/private.out ||
    fail "rpm's output has no marker line"
  {
    sample_scripts_log
    cat $QTEST/private.out
    echo
    cat $QTEST/system.out
    echo
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  expect_files present acme-tools
  expect_log_frame "uid 65534 (nobody), from PKEXEC_UID" "$PLAN" success
  [[ $(stat -c %a "$UNINSTALL_LOG") == 644 ]] ||
    fail "the log is left mode $(stat -c %a "$UNINSTALL_LOG"), not 644"
  cat >"$E2E_WORK/expected.syslog" <<EOF
authpriv.notice removal started, requested by uid 65534 (nobody), from PKEXEC_UID; to remove: $PLAN
authpriv.notice removed Tarvel Console 3.0.0
authpriv.notice removed Tarvel Agent 2.1
authpriv.notice removed Tarvel Base 1.0.2
authpriv.notice removed the packages of the Tarvel database: qtest-data-2:1.0-3 qtest-engine-4.2.0-1
authpriv.notice removed the Quendrasol packages of the system database: qtest-agent-5.0.1-2 qtest-bare-0.9-1
authpriv.notice $(left_record)
authpriv.notice removal ended: success
EOF
  expect_syslog "$E2E_WORK/expected.syslog"
}

# The middle script fails: nothing after it runs.
# Asked for through sudo, the log's head names the user sudo ran the program
# for (a PKEXEC_UID that would wrap round to root is no user); its foot and
# the system log say what failed and how.
setup_script_fails() {
  "$E2E_DIR/populate" sample --exit tarvel-agent 1
  PROG_ENV=(PKEXEC_UID=4294967296 SUDO_UID=1)
  syslog_start
}
run_script_fails() {
  # The screen reader is the requesting user's: daemon's, by SUDO_UID.
  DESKTOP_UID=1
  NOBODY=(setpriv --reuid 1 --regid 1 --clear-groups --)
  a11y_desktop_start
  remove_start
  expect_failure_shown "$ERROR_TEXT" "Tarvel Agent ended with error code 1." "$NEXT_STEP"
  remove_end "$ERROR_TEXT"
  expect_trace tarvel-console tarvel-agent
  {
    log_script "Tarvel Console" tarvel-console
    log_script "Tarvel Agent" tarvel-agent
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  expect_db private "qtest-data qtest-engine"
  expect_db system "acme-tools qtest-agent qtest-bare"
  expect_files present "${SAMPLE_PACKAGES[@]}"
  expect_log_frame "uid 1 (daemon), from SUDO_UID" "$PLAN" "failed: Tarvel Agent 2.1: exit status 1"
  cat >"$E2E_WORK/expected.syslog" <<EOF
authpriv.notice removal started, requested by uid 1 (daemon), from SUDO_UID; to remove: $PLAN
authpriv.notice removed Tarvel Console 3.0.0
authpriv.err failed to remove Tarvel Agent 2.1: exit status 1
authpriv.notice $(left_record)
authpriv.err removal ended: failed: Tarvel Agent 2.1: exit status 1
EOF
  expect_syslog "$E2E_WORK/expected.syslog"
}

# In German, with a product name of 90 characters and no log directory, the
# error pane reads cleanly: what failed, the script's last line, the log
# that was not written, the list of what went and what is left, and the two
# links under it all. A click on a link shows its address and puts it on the
# clipboard.
LONG_NAME="Tarvel Endpoint Protection Management Console and Reporting Server for Linux Desktops 2024"
setup_error_pane() {
  # It ends with its reason, on standard error, as a script that gives up does.
  "$E2E_DIR/populate" script tarvel-hooks \
    --run "echo tarvel-hooks >>$TRACE; echo 'cannot unload the file hooks: Device or resource busy' >&2; exit 1" \
    "#%product $LONG_NAME" '#%version 7.1 7.1-1' '#%requires tarvel-base'
  "$E2E_DIR/populate" script tarvel-base '#%product Tarvel Base' '#%version 1.0.2 1.0.2-7'
  "$E2E_DIR/populate" script tarvel-first '#%product Tarvel First' '#%version 2.0 2.0-1' \
    '#%requires tarvel-hooks'
  "$E2E_DIR/populate" package private qtest-engine
  make_locale
  PROG_ENV=(LC_ALL= LANG=de_DE.UTF-8 LOCPATH="$LOCALES")
}
# In French, the longest of the shipped languages, with the log's directory
# gone (its longest text), a script's last line of output and three products
# gone before, what is left shows on the pane as it opens, unscrolled: the
# product whose script failed as partly removed, then the first of what is
# still installed.
setup_error_pane_fr() {
  local name
  for name in First Second Third; do
    "$E2E_DIR/populate" script "tarvel-${name,,}" "#%product Tarvel $name" '#%version 2.0 2.0-1' \
      '#%requires tarvel-agent'
  done
  "$E2E_DIR/populate" script tarvel-agent \
    --run "echo 'cannot unload the file hooks of the agent: Device or resource busy' >&2; exit 1" \
    '#%product Tarvel Agent' '#%version 2.1 2.1-1' '#%requires tarvel-base'
  "$E2E_DIR/populate" script tarvel-base '#%product Tarvel Base' '#%version 1.0.2 1.0.2-7'
  make_locale fr_FR
  PROG_ENV=(LC_ALL= LANG=fr_FR.UTF-8 LOCPATH="$LOCALES")
}
run_error_pane_fr() {
  local png
  remove_start
  x_wait_text "$MAIN" "Erreur de suppression" 30
  png=$(x_snap error "$MAIN")
  # Tarvel Base is named nowhere else on the pane.
  ocr_expect_text "$png" "Partiellement"
  # What to do next, without a log to send.
  ocr_expect_text "$png" "Fermez les programmes de Tarvel for Linux ou"
  ocr_expect_text "$png" "contactez l'assistance technique."
  ocr_expect_text "$png" "Tarvel Base 1.0.2"
  expect_no_leftovers
  x_click "$MAIN" "${ERROR_OK_AT[@]}"
  prog_wait 15
  expect_status 1
}
clipboard_holds() { [[ $(xclip -o -selection clipboard 2>/dev/null) == "$1" ]]; }
dialog_gone() { ! x_viewable "$1"; }
# click_link X Y TITLE ADDRESS: the link at X, Y opens a dialog titled TITLE
# that shows ADDRESS, which is on the clipboard; once something else has
# taken the clipboard, its Copy puts the address back; Escape closes it.
click_link() {
  local dialog png
  x_click "$MAIN" "$1" "$2"
  dialog=$(x_wait_window "$3") || fail "no dialog titled '$3' after a click on the link"
  wait_for 10 clipboard_holds "$4" ||
    fail "the clipboard holds '$(xclip -o -selection clipboard 2>&1)', not '$4'"
  png=$(x_snap "link-${4//[^a-z]/}" "$dialog")
  ocr_expect_text "$png" "$4"
  printf %s "copied elsewhere" | xclip -selection clipboard
  wait_for 10 clipboard_holds "copied elsewhere" || fail "the clipboard could not be taken over"
  x_click "$dialog" 255 106
  wait_for 10 clipboard_holds "$4" ||
    fail "after Copy the clipboard holds '$(xclip -o -selection clipboard 2>&1)', not '$4'"
  x_key "$dialog" Escape
  wait_for 5 dialog_gone "$dialog" || fail "Escape left the link's dialog open"
}
# The address the error pane's link copied is still on the clipboard after
# OK ended the program, when the desktop has a clipboard manager: the program
# hands the clipboard over as it ends. Without one it ends as before, and
# the address goes with it. A manager that never answers (stopped) costs
# the end no more than the hand-off's limit.
setup_handoff() {
  "$E2E_DIR/populate" sample --exit tarvel-agent 1
}
manager_running() { "$TUV_XPROBE" owned CLIPBOARD_MANAGER; }
run_handoff() {
  local dialog kept= started ended
  if [[ $1 != none ]]; then
    e2e_require_tools csd-clipboard
    csd-clipboard >"$E2E_WORK/manager.log" 2>&1 &
    MANAGER=$!
    e2e_track_pid "$MANAGER"
    wait_for 10 manager_running || fail "no clipboard manager: $(cat "$E2E_WORK/manager.log")"
  fi
  if [[ $1 == stopped ]]; then
    # A stopped process keeps the TERM of the cleanup pending: wake it first.
    trap 'rc=$?; kill -CONT "$MANAGER" 2>/dev/null; (exit "$rc"); e2e_cleanup' EXIT
    kill -STOP "$MANAGER"
  fi
  remove_start
  x_wait_text "$MAIN" "$ERROR_TEXT" 30
  x_click "$MAIN" "${SUPPORT_AT[@]}"
  dialog=$(x_wait_window "Technical Support") || fail "no dialog after a click on the link"
  wait_for 10 clipboard_holds "$TUV_SUPPORT_URL" || fail "the address is not on the clipboard"
  x_click "$dialog" 375 106
  wait_for 5 dialog_gone "$dialog" || fail "Close left the link's dialog open"
  started=$(date +%s%N)
  x_click "$MAIN" "${ERROR_OK_AT[@]}"
  prog_wait 15
  ended=$(date +%s%N)
  expect_status 1
  if [[ $1 == stopped ]]; then
    (((ended - started) / 1000000 < 3500)) ||
      fail "a manager that never answers held the end $(((ended - started) / 1000000)) ms"
    return
  fi
  kept=$(timeout 5 xclip -o -selection clipboard 2>/dev/null) || true
  if [[ $1 == manager ]]; then
    [[ $kept == "$TUV_SUPPORT_URL" ]] || fail "after the end the clipboard holds '$kept'"
  else
    [[ -z $kept ]] || fail "with no manager the clipboard still holds '$kept'"
  fi
}
run_error_pane() {
  local png
  [[ ${#LONG_NAME} == 90 ]] || fail "the long name has ${#LONG_NAME} characters"
  [[ -n ${TUV_SUPPORT_URL-} && -n ${TUV_FORUM_URL-} ]] || fail "the links' addresses are not given"
  remove_start --record-end
  x_wait_text "$MAIN" "Fehler beim Entfernen" 30
  png=$(x_snap error "$MAIN")
  ocr_expect_text "$png" "$LONG_NAME endete mit Fehlercode 1."
  # What to do next, without a log to send.
  ocr_expect_text "$png" "oder starten Sie den Computer neu und deinstallieren Sie dann erneut."
  ocr_expect_text "$png" "wenden Sie sich an den Technischen Support."
  ocr_expect_text "$png" "cannot unload the file hooks: Device or resource busy"
  ocr_expect_text "$png" "Das Protokoll /var/opt/tarvel/log/uninstall.log wurde nicht geschrieben"
  ocr_expect_text "$png" "Technischer Support"
  ocr_expect_text "$png" "Offizielles Tarvel-Forum"
  cat >"$E2E_WORK/end.want" <<EOF
@b@.Teilweise entfernt:
@.$LONG_NAME 7.1

@b@.Noch installiert:
@.Tarvel Base 1.0.2
@.Quendrasol scanning engine (qtest-engine 4.2.0)

@b@.Vor dem Fehler entfernt:
@.Tarvel First 2.0
EOF
  end_split "Auf diesem Computer behalten:"
  expect_bytes "the error pane's list" "$E2E_WORK/end.want" "$E2E_WORK/end.units"
  grep -qxF "@.Das Paketprogramm von Tarvel for Linux: /opt/tarvel/bin/rpm" "$E2E_WORK/end.left" ||
    fail "the error pane's list does not say, in German, what is left: $(cat "$E2E_WORK/end.txt")"
  click_link "${SUPPORT_AT[@]}" "Technischer Support" "$TUV_SUPPORT_URL"
  click_link "${FORUM_AT[@]}" "Offizielles Tarvel-Forum" "$TUV_FORUM_URL"
  # As remove_end, for the German pane: OK after a failure ends with status 1.
  expect_no_leftovers
  x_click "$MAIN" "${ERROR_OK_AT[@]}"
  prog_wait 15
  expect_status 1
  expect_trace tarvel-first tarvel-hooks
  expect_db private qtest-engine
}

# The erase of the private database fails, and the system database stays as
# it was. How it fails: stuck, a package's %preun refuses, so rpm exits
# non-zero; killed, the run dies of a signal; missing, the suite's rpm is gone
# by the time of the erase (the scan still found it), so it cannot start.
# stuck-de and stuck-fr: stuck, the pane in German and French.
setup_erase_fails() {
  "$E2E_DIR/populate" sample
  case $1 in
    stuck)
      "$E2E_DIR/populate" package private qtest-stuck
      syslog_start
      ;;
    stuck-de | stuck-fr)
      "$E2E_DIR/populate" package private qtest-stuck
      local lang=${1#stuck-}
      make_locale "${lang}_${lang^^}"
      PROG_ENV=(LC_ALL= LANG="${lang}_${lang^^}.UTF-8" LOCPATH="$LOCALES")
      ;;
    killed)
      # The query after the failed erase dies too: rpm cannot tell what is
      # left, so every package counts as still there.
      cat >/opt/tarvel/bin/rpm <<'EOF'
#!/bin/sh
case $1 in -e* | -q) kill -KILL $$ ;; esac
exec /usr/bin/rpm --dbpath /opt/tarvel/rpmdb "$@"
EOF
      ;;
    missing)
      cat >/opt/tarvel/bin/rpm <<'EOF'
#!/bin/sh
/usr/bin/rpm --dbpath /opt/tarvel/rpmdb "$@"
status=$?
rm -f /opt/tarvel/bin/rpm
exit $status
EOF
      ;;
  esac
}
run_erase_fails() {
  local failed="The packages of the Tarvel package database could not be removed"
  a11y_desktop_start
  PROG_ENV+=(PKEXEC_UID="$DESKTOP_UID")
  remove_start --record-end
  case $1 in
    stuck) expect_failure_shown "$ERROR_TEXT" \
      "$failed (the package program ended with error code 3)." "$NEXT_STEP" ;;
    killed) expect_failure_shown "$ERROR_TEXT" \
      "$failed (the package program was stopped by signal 9)." "$NEXT_STEP" ;;
    missing) expect_failure_shown "$ERROR_TEXT" \
      "$failed (the package program could not be started: No such file or directory)." \
      "$NEXT_STEP" ;;
    stuck-de) expect_failure_shown "Fehler beim Entfernen" \
      "Die Pakete der Paketdatenbank von Tarvel konnten nicht entfernt werden (das Paketprogramm \
endete mit Fehlercode 3)." "Schließen Sie die Programme von Tarvel for Linux oder starten Sie den \
Computer neu und deinstallieren Sie dann erneut. Schlägt es erneut fehl, wenden Sie sich an den \
Technischen Support und senden Sie ihm das Protokoll." ;;
    stuck-fr) expect_failure_shown "Erreur de suppression" \
      "Les paquets de la base de données de Tarvel n’ont pas pu être supprimés (le gestionnaire \
de paquets s’est terminé avec le code d’erreur 3)." "Fermez les programmes de Tarvel for Linux ou \
redémarrez l’ordinateur, puis relancez la désinstallation. En cas de nouvel échec, contactez \
l’assistance technique et envoyez-lui le journal." ;;
  esac
  if [[ $1 == stuck-* ]]; then
    # As remove_end, for the translated pane: OK after a failure ends with status 1.
    expect_no_leftovers
    x_click "$MAIN" "${ERROR_OK_AT[@]}"
    prog_wait 15
    expect_status 1
    expect_db private qtest-stuck
    return
  fi
  remove_end "$ERROR_TEXT"
  expect_trace tarvel-console tarvel-agent tarvel-base
  {
    sample_scripts_log
  } >"$E2E_WORK/expected.log"
  expect_log_start "$E2E_WORK/expected.log"
  if [[ $1 == stuck ]]; then
    grep -qxF "qtest-stuck refuses to go" "$UNINSTALL_LOG" || fail "the log lacks the failing %preun's output"
    [[ $(db_names private) == *qtest-stuck* ]] || fail "qtest-stuck was erased"
    expect_files present qtest-stuck
    # rpm went on with the others: only the refusing package is left of the
    # private database, and the record says the erase failed.
    cat >"$E2E_WORK/end.want" <<'EOF'
@b@.Still installed:
@.Refuses to be erased (qtest-stuck 1.0)
@.Quendrasol system agent (qtest-agent 5.0.1)
@.Vendor is exactly the prefix (qtest-bare 0.9)

@b@.Removed before the failure:
@.Tarvel Console 3.0.0
@.Tarvel Agent 2.1
@.Tarvel Base 1.0.2
@.Quendrasol signature data (qtest-data 1.0)
@.Quendrasol scanning engine (qtest-engine 4.2.0)
EOF
    end_split "Kept on this computer:"
    expect_bytes "the error pane's list" "$E2E_WORK/end.want" "$E2E_WORK/end.units"
    ! grep -q "qtest-stuck/file" "$E2E_WORK/end.left" ||
      fail "the list of what is left names a file outside the suite's trees"
    grep -qxF "@.Its package database: /opt/tarvel/rpmdb (4 files, SIZE)" "$E2E_WORK/end.left" ||
      fail "the error pane's list does not say what is left: $(cat "$E2E_WORK/end.txt")"
    expect_syslog_line "authpriv.err failed to remove the packages of the Tarvel database: \
qtest-data-2:1.0-3 qtest-engine-4.2.0-1 qtest-stuck-1.0-1: exit status 3"
  elif [[ $1 == killed ]]; then
    end_split "Kept on this computer:"
    sed -n '/^@b@.Still installed:$/,/^$/p' "$E2E_WORK/end.units" >"$E2E_WORK/still.txt"
    printf '%s\n' "@b@.Still installed:" "@.Quendrasol signature data (qtest-data 1.0)" "@.Quendrasol scanning engine (qtest-engine 4.2.0)" \
      "@.Quendrasol system agent (qtest-agent 5.0.1)" "@.Vendor is exactly the prefix (qtest-bare 0.9)" "" >"$E2E_WORK/still.want"
    expect_bytes "still installed when rpm cannot tell" "$E2E_WORK/still.want" "$E2E_WORK/still.txt"
  fi
  if [[ $1 != stuck ]]; then
    [[ ! -e /opt/tarvel/bin/rpm || $1 != missing ]] || fail "the suite's rpm came back"
    expect_db private "qtest-data qtest-engine"
    expect_files present qtest-data qtest-engine
  fi
  if grep -q 'qtest-agent' "$UNINSTALL_LOG"; then fail "the system erase ran"; fi
  expect_db system "acme-tools qtest-agent qtest-bare"
  expect_files present qtest-agent qtest-bare acme-tools
}

# Close requests while a script runs are ignored, and the window says so;
# afterwards they end it.
setup_busy() {
  # shellcheck disable=SC2016
  "$E2E_DIR/populate" script tarvel-busy \
    --run 'for i in 1 2 3 4 5; do echo "tick $i"; sleep 0.4; done' \
    --run "while [ ! -e $QTEST/go ]; do sleep 0.1; done" '#%product Tarvel Busy'
}
request_close() { x_close "$MAIN"; }
request_escape() { x_key "$MAIN" Escape; }
run_busy() {
  remove_start
  log_wait "tick 1"
  "request_$1"
  log_wait "tick 3"
  prog_alive || fail "a close request ($1) ended the program during the removal"
  # The window says why it stays; the script waits for the go meanwhile.
  x_wait_text "$MAIN" "The removal cannot be interrupted. The window can be closed once it is done." 30
  touch "$QTEST/go"
  x_wait_text "$MAIN" "$SUCCESS_TEXT" 30
  log_script "Tarvel Busy" tarvel-busy "tick 1" "tick 2" "tick 3" "tick 4" "tick 5" >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  prog_alive || fail "the program ended by itself"
  expect_no_leftovers
  "request_$1"
  prog_wait
  expect_status 0
}

# What the end pane reports as done is on disk: the log is synced at the end
# of each unit (three scripts, two erases), after its lines, and once more at
# the end of the removal, after the last line (the log's foot).
traced() {
  [[ $(awk '/^TracerPid:/ { print $2 }' "/proc/$PROG_PID/status") != 0 ]]
}
run_synced() {
  local tracer events
  # The leak check cannot run in a traced process.
  [[ -z ${ASAN_OPTIONS-} ]] || PROG_ENV+=("ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0")
  prog_start
  welcome_shown
  strace -qq -y -s 0 -e trace=write,writev,fdatasync,fsync -e signal=none -p "$PROG_PID" \
    -o "$E2E_WORK/strace.out" &
  tracer=$!
  wait_for 10 traced || fail "strace did not attach"
  x_click "$MAIN" "${REMOVE_AT[@]}"
  remove_end "$SUCCESS_TEXT"
  wait "$tracer" || fail "strace failed: $(tail -3 "$E2E_WORK/strace.out")"
  e2e_keep "$E2E_WORK/strace.out"
  # W for a write to the log, S for a sync of it; runs of writes as one.
  events=$(awk '/uninstall\.log>/ { print /^(fdatasync|fsync)/ ? "S" : "W" }' "$E2E_WORK/strace.out" |
    paste -sd '' | tr -s W)
  [[ $events =~ ^(WS+){6,}$ ]] ||
    fail "the log's writes (W, a run as one) and syncs (S): $events"
  expect_sample_removed
}

# bar_fill PNG: the share (0 to 1) of the progress bar's inner row that is
# filled: up to the last pixel of the fill's colour, read a few pixels in
# (the ends of the fill are shaded).
bar_fill() {
  convert "$1" -crop "${BAR_SPAN[0]}x1+${BAR_AT[0]}+${BAR_AT[1]}" +repage txt:- |
    awk 'NR > 1 { c[NR - 2] = $3 } END {
      last = 0; for (x = 0; x < NR - 1; x++) if (c[x] == c[5]) last = x
      printf "%.4f\n", (last + 1) / (NR - 1) }'
}

# A package whose %preun waits: while it waits, the bar shows no more than
# the units finished (the scripts and the packages erased before it), though
# rpm announced every package before the first erase; afterwards the list
# names each package once.
setup_slow_erase() {
  populate_sample_captured
  "$E2E_DIR/populate" package private qtest-slow
}
run_slow_erase() {
  local before fill done_share id
  remove_start --record-list
  log_wait "qtest-slow: paused" 20
  fill=$(bar_fill "$(x_snap waiting "$MAIN")")
  # The three scripts and the private packages whose erase started before.
  before=$(grep -c '^D: ========== +++ ' $QTEST/private.out)
  done_share=$(awk -v d=$((3 + before - 1)) 'BEGIN { printf "%.4f", d / 8 }')
  awk -v f="$fill" -v d="$done_share" 'BEGIN { exit !(f > 0 && f <= d + 0.01) }' ||
    fail "while qtest-slow waits the bar is at $fill, more than the units done ($done_share)"
  remove_end "$SUCCESS_TEXT" 40
  for id in qtest-engine-4.2.0-1 qtest-data-2:1.0-3 qtest-slow-1.0-1 qtest-agent-5.0.1-2 \
    qtest-bare-0.9-1; do
    (($(grep -cxF "$id" "$E2E_WORK/list.txt") == 1)) ||
      fail "the list does not name $id once: $(grep -cxF "$id" "$E2E_WORK/list.txt")"
  done
}

# Leaving the error pane by Escape or the close button tells a launcher that
# the removal failed, as OK does.
run_error_leave() {
  remove_start
  x_wait_text "$MAIN" "$ERROR_TEXT" 30
  prog_alive || fail "the program ended by itself: $(cat "$E2E_WORK/prog.err")"
  expect_no_leftovers
  "request_$1"
  prog_wait 15
  expect_status 1
}

# The keyboard alone, with no click, where openbox put the focus or, on a
# bare server, the program itself: Space on the welcome pane
# presses nothing, Tab reaches Remove and Space presses it; on the success
# pane Return presses OK.
setup_keyboard() {
  "$E2E_DIR/populate" sample
}
run_keyboard() {
  prog_start
  MAIN=$(x_wait_window "$MAIN_TITLE") || fail "main window did not appear"
  wait_for 10 x_focused "$MAIN" || fail "the window did not get the keyboard focus"
  prog_mark_fds
  x_type space Tab space
  x_wait_text "$MAIN" "$SUCCESS_TEXT" 30
  prog_alive || fail "the program ended by itself: $(cat "$E2E_WORK/prog.err")"
  expect_no_leftovers
  expect_sample_removed
  x_type Return
  prog_wait
  expect_status 0
}

# "Show Details" shows the list in place of the button: script lines as
# printed, then the identifiers of the packages.
setup_details() {
  "$E2E_DIR/populate" script tarvel-talk --say '@bold stays text' --say '' --say '' --say '' \
    --run 'sleep 0.3' --say 'tarvel-talk: waiting' --run "$(gate_cmd talk)" \
    '#%product Tarvel Talk' '#%version 4.4-lingering 4.4-1'
  "$E2E_DIR/populate" package private qtest-engine
  "$E2E_DIR/populate" package system qtest-slow
}
run_details() {
  local before script rpm
  remove_start
  # Pictures first, while the removal holds still; reading them takes longer.
  # The script waits at a gate until both are taken, however slow the machine.
  log_wait "tarvel-talk: waiting"
  before=$(x_snap removing "$MAIN")
  x_click "$MAIN" "${DETAILS_AT[@]}"
  sleep 0.3
  script=$(x_snap details-script "$MAIN")
  touch "$QTEST/gate.talk"
  log_wait "qtest-slow: pausing" 20
  rpm=$(x_snap details-rpm "$MAIN")
  remove_end "$SUCCESS_TEXT"
  [[ ! -e $QTEST/gate.timeout ]] || fail "the gate timed out"

  ocr_expect_text "$before" "Show Details"
  # The bar's label: the product's name and the step among all three
  # units, not its internal id.
  ocr_expect_text "$(bar_label "$before")" "Removing Tarvel Talk (1 of 3)..."
  ocr_expect_text "$script" "Removing tarvel-talk"
  # Shown as printed: no format codes, and empty lines empty.
  ocr_expect_text "$script" "@bold stays text

tarvel-talk: waiting"
  ocr_expect_no_text "$script" "Show Details"
  ocr_expect_text "$script" "Hide Details"
  # The script's output ends with a newline: an empty entry, then the
  # identifiers as rpm announces them.
  ocr_expect_text "$rpm" "tarvel-talk: done
qtest-engine-4.2.0-1"
  ocr_expect_text "$rpm" "qtest-slow-1.0-1"
  # The bar's label: the packages' one, with nothing left of the longer
  # label of the script before it.
  ocr_expect_text "$(bar_label "$rpm")" "Removing packages…"
  ocr_expect_no_text "$(bar_label "$rpm")" "Tarvel Talk (1 of 3)"
  log_script "Tarvel Talk" tarvel-talk "@bold stays text" "" "" "" "tarvel-talk: waiting" >"$E2E_WORK/expected.log"
  expect_log_start "$E2E_WORK/expected.log"
  expect_db private ""
  expect_db system ""
}

# Without the log directory the removal goes on and leaves no log.
setup_no_log_dir() {
  "$E2E_DIR/populate" sample
}
run_no_log_dir() {
  remove_start
  remove_end "$SUCCESS_TEXT"
  [[ ! -e /var/opt/tarvel/log ]] || fail "log directory appeared: $(ls -la /var/opt/tarvel/log)"
  expect_sample_removed
}

# Started with standard input closed, the program still waits for each
# script's output, and no script gets one of its own descriptors as input.
setup_stdin_closed() {
  "$E2E_DIR/populate" script tarvel-first --run "readlink /proc/\$\$/fd/0 >$QTEST/stdin.first" \
    --run 'sleep 1' --say 'tarvel-first: awake' '#%product Tarvel First'
  "$E2E_DIR/populate" script tarvel-second '#%product Tarvel Second'
}
run_stdin_closed() {
  remove_start --stdin-closed
  remove_end "$SUCCESS_TEXT"
  expect_trace tarvel-first tarvel-second
  {
    log_script "Tarvel First" tarvel-first "tarvel-first: awake"
    log_script "Tarvel Second" tarvel-second
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  [[ -f $QTEST/stdin.first && $(cat $QTEST/stdin.first) != socket:* ]] ||
    fail "the script's standard input is a socket: $(cat $QTEST/stdin.first)"
}

# A script and rpm get /dev/null as standard input, the output pipe and
# what the program inherited (3 here), nothing of the program's own: not its
# standard input (a FIFO nobody writes), not a descriptor it holds without
# close-on-exec (as a library might). Both list their descriptors on
# standard output, with no redirection that would make the shell open
# descriptors of its own.
setup_own_fds() {
  : >"$E2E_WORK/inherited"
  : >"$E2E_WORK/held"
  mkfifo "$E2E_WORK/stdin"
  exec 7<>"$E2E_WORK/stdin"
  "$E2E_DIR/populate" script tarvel-fds --say "fds of script:" --run 'ls -l /proc/$$/fd' \
    '#%product Tarvel Fds'
  "$E2E_DIR/populate" package private qtest-engine
  cat >/opt/tarvel/bin/rpm <<'EOF'
#!/bin/sh
case $1 in -e*) echo "fds of rpm:"; ls -l /proc/$$/fd ;; esac
exec /usr/bin/rpm --dbpath /opt/tarvel/rpmdb "$@"
EOF
}
# fds_listed WHO: the listing that followed "fds of WHO:" in the log.
fds_listed() {
  awk -v head="fds of $1:" '
    $0 == head { on = 1; next }
    on && /^total / { next }
    on && /^l/ { print; next }
    { on = 0 }' "$UNINSTALL_LOG" >"$E2E_WORK/fds.$1"
  echo "$E2E_WORK/fds.$1"
}
# held_fd: the program's descriptor on the held file, when it is not
# close-on-exec.
held_fd() {
  local fd flags
  fd=$(prog_fds | awk -v f="$E2E_WORK/held" '$2 == f { print $1 }')
  [[ -n $fd ]] || return 1
  flags=$(awk '$1 == "flags:" { print "0" $2 }' "/proc/$PROG_PID/fdinfo/$fd")
  ((!(flags & 02000000)))
}
run_own_fds() {
  remove_start --fd3 "$E2E_WORK/inherited" --stdin "$E2E_WORK/stdin" --hold "$E2E_WORK/held"
  held_fd || fail "the program holds no descriptor without close-on-exec: $(prog_fds | paste -sd,)"
  remove_end "$SUCCESS_TEXT"
  expect_own_fds "$(fds_listed script)" /etc/opt/tarvel/software/tarvel-fds.remove
  expect_own_fds "$(fds_listed rpm)" /opt/tarvel/bin/rpm
  expect_db private ""
}

# b.c.remove is the product "b", and its own file is what runs; the label
# names it as a person knows it.
setup_dotted() {
  "$E2E_DIR/populate" script b.c --say 'b.c: pausing' --run 'sleep 0.3' --say 'b.c: paused' \
    --run 'sleep 1.5' '#%product Dotted B' '#%version 1.5 1.5-1'
}
run_dotted() {
  local png
  remove_start
  log_wait "b.c: paused"
  png=$(x_snap label "$MAIN")
  ocr_expect_text "$(bar_label "$png")" "Removing Dotted B (1 of 1)..."
  remove_end "$SUCCESS_TEXT"
  expect_trace b.c
  log_script "Dotted B" b.c "b.c: pausing" "b.c: paused" >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
}

# Text from a script's header is shown as written: the label draws an "@"
# of the product's name, not one of the toolkit's symbols.
setup_at_sign() {
  "$E2E_DIR/populate" script tarvel-mail --say 'tarvel-mail: pausing' --run 'sleep 0.3' \
    --say 'tarvel-mail: paused' --run 'sleep 1.5' '#%product Tarvel Mail@Home' \
    '#%version 2.0@rc1 2.0@rc1-1'
}
run_at_sign() {
  local png
  remove_start
  log_wait "tarvel-mail: paused"
  png=$(x_snap label "$MAIN")
  ocr_expect_text "$(bar_label "$png")" "Removing Tarvel Mail@Home (1 of 1)..."
  ocr_expect_literal "$(bar_label "$png")" "Mail@Home"
  remove_end "$SUCCESS_TEXT"
  expect_trace tarvel-mail
}

# System packages whose vendor holds "|" and a line feed: the first reads,
# split at line feeds and bars, as the other vendor's acme-tools (in the
# old line layout on its first line, in one with the vendor last on its
# second); the second only has a "|" in it. Both are listed by their own
# names and erased by their own identifiers, and the other vendor's
# acme-tools stays.
setup_pushy_vendor() {
  "$E2E_DIR/populate" package system acme-tools
  local fake='acme-tools|(none)|11.1.0|2|0|' name vendor rpmfile
  # The summary, shown first on the list, holds bars, a quote, an escape
  # sequence and non-ASCII too.
  local summary="Quendrasol|$fake"$' it\'s \e[2J Signatur\xC3\xA4nderungen'
  while IFS=$'\t' read -r name vendor; do
    rpmfile=$("$FIXTURES_DIR/mkrpm" "$name" 1.0 1 - "$(printf '%b' "$vendor")" "$summary")
    rpm -i --nodeps "$rpmfile" >"$HOME/rpm-install.log" 2>&1 ||
      fail "installing $name: $(cat "$HOME/rpm-install.log")"
  done <<EOF
qtest-pushy	Quendrasol|$fake\n${fake}Quendrasol Systems
qtest-labs	Quendrasol Systems | Labs
EOF
  expect_db system "acme-tools qtest-labs qtest-pushy"
}
run_pushy_vendor() {
  remove_start --record-welcome
  sed -n "/^@b@\\.in the system's package database:\$/,/^\$/p" "$E2E_WORK/welcome.txt" \
    >"$E2E_WORK/welcome.system"
  local shown=$'Quendrasol|acme-tools|(none)|11.1.0|2|0| it\'s \\033[2J Signatur\xC3\xA4nderungen'
  printf '%s\n' "@b@.in the system's package database:" "@.$shown (qtest-labs 1.0)" \
    "@.$shown (qtest-pushy 1.0)" >"$E2E_WORK/welcome.want"
  expect_bytes "the welcome list's system packages" "$E2E_WORK/welcome.want" \
    "$E2E_WORK/welcome.system"
  remove_end "$SUCCESS_TEXT"
  expect_db system "acme-tools"
  expect_files present acme-tools
  expect_files gone qtest-labs qtest-pushy
}

# A process a script leaves behind holds the output pipe: the next script
# starts only when it lets go.
setup_background() {
  "$E2E_DIR/populate" script tarvel-daemon \
    --run '( sleep 2; echo "tarvel-daemon: late line" ) &' '#%product Tarvel Daemon'
  "$E2E_DIR/populate" script tarvel-next '#%product Tarvel Next'
}
run_background() {
  remove_start
  remove_end "$SUCCESS_TEXT"
  expect_trace tarvel-daemon tarvel-next
  {
    printf '**** %s ****\n' "Tarvel Daemon"
    script_output tarvel-daemon
    printf '%s\n\n' "tarvel-daemon: late line"
    log_script "Tarvel Next" tarvel-next
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
}

# A script leaves a process behind that holds its output and ignores TERM:
# the removal goes on after a grace, the list and the log say why, and what
# the process prints later is still logged (here while the next script
# waits at a gate that the test opens once the line is there), behind a
# backslash where it looks like one of the program's own.
setup_holder() {
  "$E2E_DIR/populate" script tarvel-holder \
    --run "sh -c 'trap \"\" TERM; echo \$\$ >$QTEST/holder.pid; sleep 7; echo \"$FORGED_FOOT\"; echo \"holder: late line\"; exec sleep 120' &" \
    '#%product Tarvel Holder'
  "$E2E_DIR/populate" script tarvel-next --run "$(gate_cmd next)" '#%product Tarvel Next'
}
stop_holder() {
  if [[ -s $QTEST/holder.pid ]]; then kill -KILL "$(cat "$QTEST/holder.pid")" 2>/dev/null || true; fi
}
run_holder() {
  # It ignores TERM, which is all the cleanup sends.
  trap 'rc=$?; stop_holder; (exit "$rc"); e2e_cleanup' EXIT
  remove_start --record-list
  log_wait "**** Tarvel Next ****" 20
  log_wait "holder: late line" 20
  stop_holder
  touch $QTEST/gate.next
  remove_end "$SUCCESS_TEXT"
  [[ ! -e $QTEST/gate.timeout ]] || fail "a gate timed out"
  expect_trace tarvel-holder tarvel-next
  local note="A process started by Tarvel Holder still holds its output; the removal goes on."
  {
    log_script "Tarvel Holder" tarvel-holder
    echo "$note"
    printf '**** %s ****\n' "Tarvel Next"
    script_output tarvel-next | head -n 3
    echo "\\$FORGED_FOOT"
    echo "holder: late line"
    printf '%s\n\n' "tarvel-next: done"
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  grep -qxF "$note" "$E2E_WORK/list.txt" || fail "the list does not say why: $(cat "$E2E_WORK/list.txt")"
}

# A second instance, started while the first shows its welcome pane or
# while it removes: it brings the first one's window to the front and shows
# nothing of its own (an alert would only cover that window), says so in one
# line on standard error, ends with status 1 and touches nothing (no script,
# no log, no rename), and the first goes on as if alone.
setup_second() {
  "$E2E_DIR/populate" script tarvel-gate --run "$(gate_cmd first)" '#%product Tarvel Gate'
  "$E2E_DIR/populate" package private qtest-engine
  echo "the run before" >"$UNINSTALL_LOG"
}
# stacked_above A B: window A is above window B in the window manager's
# stacking order, or on a bare X server in the server's own (the root's
# children, which xwininfo lists top first).
stacked_above() {
  local -a order
  local i above=-1 below=-1
  if [[ $E2E_DISPLAY == bare ]]; then
    read -ra order < <(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }' | tac | paste -sd' ')
  else
    read -ra order < <(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  fi
  for i in "${!order[@]}"; do
    ((order[i] == $1)) && above=$i
    ((order[i] == $2)) && below=$i
  done
  ((above > below && below >= 0))
}
# new_window ID...: the id of a viewable top-level window other than the
# ones given, once there is one.
new_window() {
  local deadline id
  deadline=$((SECONDS + $(patience 15)))
  while ((SECONDS < deadline)); do
    for id in $(x_mapped | cut -f2); do
      if [[ " $* " != *" $id "* ]] && x_viewable "$id"; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.05
  done
  return 1
}
# cover_window: a window of the desktop's (xmessage) in COVER.
cover_window() {
  xmessage -geometry 600x360+0+0 "a window over the uninstaller" &
  e2e_track_pid $!
  COVER=$(x_wait_window xmessage) || fail "the covering window did not come"
}
second_refused() {
  local pid maps status=0
  # Another window over the first one's, as on a busy desktop: the second
  # instance brings the first one's window to the front.
  [[ -n ${COVER-} ]] || cover_window
  # With no window manager to activate it, the server raises it.
  xdotool windowactivate "$COVER" 2>/dev/null || xdotool windowraise "$COVER"
  wait_for 10 stacked_above "$COVER" "$MAIN" || fail "the covering window is not on top"
  maps=$(x_mapped | wc -l)
  env -u LANGUAGE -u LANG LC_ALL=C "$TUV_PROGRAM" </dev/null >"$E2E_WORK/second.out" \
    2>"$E2E_WORK/second.err" &
  pid=$!
  wait_for 15 eval "! kill -0 $pid 2>/dev/null" || fail "the second instance did not end"
  wait "$pid" || status=$?
  ((status == 1)) || fail "the second instance ended with status $status"
  wait_for 10 stacked_above "$MAIN" "$COVER" || fail "the first instance's window was not raised"
  [[ $(x_mapped | wc -l) == "$maps" ]] || fail "the second instance showed a window: $(x_mapped | tail -n +$((maps + 1)))"
  printf 'tuv: The uninstaller of Tarvel for Linux is already open (process %s); its window was brought to the front.\n' \
    "$1" >"$E2E_WORK/second.want"
  expect_bytes "the second instance's standard error" "$E2E_WORK/second.want" "$E2E_WORK/second.err"
  [[ ! -s $E2E_WORK/second.out ]] || fail "the second instance wrote to standard output: $(cat "$E2E_WORK/second.out")"
}
run_second() {
  local first
  # spoofed: the covering window, older than the program's, carries the
  # first instance's process id and the program's class, as any client of
  # the display may set them; the second instance must not take it for the
  # first one's window.
  [[ $1 != spoofed ]] || cover_window
  prog_start
  welcome_shown
  first=$PROG_PID
  if [[ $1 == spoofed ]]; then
    xprop -id "$COVER" -f _NET_WM_PID 32c -set _NET_WM_PID "$first"
    xdotool set_window --class "Tarvel for Linux" --classname "Tarvel for Linux" "$COVER"
  fi
  if [[ $1 == busy ]]; then
    x_click "$MAIN" "${REMOVE_AT[@]}"
    log_wait "tarvel-gate: a line on standard error"
  fi
  cp "$UNINSTALL_LOG" "$E2E_WORK/log.before"
  ls -l --time-style=full-iso /var/opt/tarvel/log >"$E2E_WORK/logdir.before"
  second_refused "$first"
  expect_bytes "uninstall log" "$E2E_WORK/log.before" "$UNINSTALL_LOG"
  ls -l --time-style=full-iso /var/opt/tarvel/log >"$E2E_WORK/logdir.after"
  expect_bytes "log directory" "$E2E_WORK/logdir.before" "$E2E_WORK/logdir.after"
  if [[ $1 == busy ]]; then
    expect_trace
  else
    [[ ! -e $TRACE ]] || fail "scripts ran: $(cat "$TRACE")"
    x_click "$MAIN" "${REMOVE_AT[@]}"
  fi
  touch $QTEST/gate.first
  remove_end "$SUCCESS_TEXT"
  expect_trace tarvel-gate
  expect_db private ""
  [[ $(cat "$UNINSTALL_LOG.1") == "the run before" ]] || fail "the earlier log was not kept"
}

# Output shows and is logged as it comes: a burst of lines before a pause,
# and half a line during one, which the list shows until the line ends. The
# scripts wait at gates that only the test opens (or after 60 s).
gate_cmd() {
  echo "$(script_wait "[ -e $QTEST/gate.$1 ]"); [ -e $QTEST/gate.$1 ] || touch $QTEST/gate.timeout"
}
setup_live() {
  "$E2E_DIR/populate" script tarvel-burst --run "printf 'burst 1\\nburst 2\\nburst 3\\n'" \
    --run "$(gate_cmd burst)" '#%product Tarvel Burst'
  "$E2E_DIR/populate" script tarvel-half --run "printf 'Stopping tarvel-scannerd... '" \
    --run "$(gate_cmd half)" --say done '#%product Tarvel Half'
}
list_ends_with() { [[ $(tail -n 1 "$E2E_WORK/list.txt") == "$1" ]]; }
run_live() {
  local burst half
  remove_start --record-list
  log_wait "burst 3"
  wait_for 15 list_ends_with "burst 3" || fail "the list does not end with the burst"
  x_click "$MAIN" "${DETAILS_AT[@]}"
  sleep 0.3
  burst=$(x_snap details-burst "$MAIN")
  touch $QTEST/gate.burst
  wait_for 15 list_ends_with "Stopping tarvel-scannerd... " || fail "the half line is not shown"
  if grep -q Stopping "$UNINSTALL_LOG"; then fail "half a line reached the log"; fi
  sleep 0.3
  half=$(x_snap details-half "$MAIN")
  touch $QTEST/gate.half
  remove_end "$SUCCESS_TEXT"
  [[ ! -e $QTEST/gate.timeout ]] || fail "a gate timed out"
  ocr_expect_text "$burst" "burst 1
burst 2
burst 3"
  ocr_expect_text "$half" "Stopping tarvel-scannerd..."
  ocr_expect_no_text "$half" "tarvel-half: done"
  {
    log_script "Tarvel Burst" tarvel-burst "burst 1" "burst 2" "burst 3"
    log_script "Tarvel Half" tarvel-half "Stopping tarvel-scannerd... done"
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  expect_bytes "detail list" "$E2E_WORK/expected.log" "$E2E_WORK/list.txt"
}

# A reader who scrolled the detail list up keeps their place while a script
# prints on; scrolled back to the end, the list follows again; and "Hide
# Details" hides it. The script prints a line every 50 ms until its gate.
setup_follow() {
  "$E2E_DIR/populate" script tarvel-chatty \
    --run "i=0; while [ ! -e $QTEST/gate.chatty ] && [ \$i -lt 1200 ]; do i=\$((i+1)); echo line \$i; sleep 0.05; done" \
    --run "[ -e $QTEST/gate.chatty ] || touch $QTEST/gate.timeout" '#%product Tarvel Chatty'
}
# list_lines PNG: the detail list's lines in the picture, its scrollbar (whose
# knob shrinks as lines come) left out.
list_lines() {
  local left top width height
  read -r left top width height <<<"${LIST_BOX[*]}"
  convert "$1" -crop "$((width - 20))x$((height - 4))+$((left + 2))+$((top + 2))" +repage \
    -depth 8 rgb:- | md5sum
}
# wheel_up WINDOW: the mouse wheel turned up over the detail list.
wheel_up() {
  xdotool mousemove --window "$1" "$((LIST_BOX[0] + LIST_BOX[2] / 2))" "$((LIST_BOX[1] + LIST_BOX[3] / 2))" \
    click --repeat 5 --delay 20 4
}
# page_to_end WINDOW: the button held down at the foot of the list's
# scrollbar pages on until the end (the wheel is slower than the script).
page_to_end() {
  xdotool mousemove --window "$1" "$((LIST_BOX[0] + LIST_BOX[2] - 9))" "$((LIST_BOX[1] + LIST_BOX[3] - 25))" \
    mousedown 1 sleep 3 mouseup 1
}
run_follow() {
  local up later down moved hidden
  remove_start
  log_wait "line 40"
  x_click "$MAIN" "${DETAILS_AT[@]}"
  sleep 0.5
  wheel_up "$MAIN"
  sleep 0.3
  up=$(x_snap follow-up "$MAIN")
  sleep 2
  later=$(x_snap follow-later "$MAIN")
  [[ $(list_lines "$up") == "$(list_lines "$later")" ]] ||
    fail "the list moved away from the lines scrolled up to"
  ocr_expect_text "$up" "Hide Details"
  page_to_end "$MAIN"
  sleep 0.3
  down=$(x_snap follow-down "$MAIN")
  sleep 2
  moved=$(x_snap follow-moved "$MAIN")
  [[ $(list_lines "$down") != "$(list_lines "$moved")" ]] ||
    fail "back at the end, the list no longer follows the new lines"
  x_click "$MAIN" "${DETAILS_AT[@]}"
  sleep 0.5
  hidden=$(x_snap follow-hidden "$MAIN")
  ocr_expect_text "$hidden" "Show Details"
  ocr_expect_no_text "$hidden" "line"
  touch "$QTEST/gate.chatty"
  remove_end "$SUCCESS_TEXT"
  [[ ! -e $QTEST/gate.timeout ]] || fail "the gate timed out"
}

# plant_catalog MO PROGRESS-FORMAT: a catalog that relabels the welcome
# pane's heading and gives the progress label the format PROGRESS-FORMAT.
plant_catalog() {
  mkdir -p "${1%/*}"
  {
    printf '%s\n' 'msgid ""' 'msgstr "Content-Type: text/plain; charset=UTF-8\n"' ''
    printf '%s\n' 'msgid "<h3>Removing all Tarvel products</h3>"' \
      'msgstr "<h3>Keep all Tarvel products</h3>"' ''
    printf '%s\n' 'msgid "Removing %1$s (%2$d of %3$d)..."' "msgstr \"$2\""
  } >"$E2E_WORK/planted.po"
  msgfmt -o "$1" "$E2E_WORK/planted.po"
}

setup_plain_script() {
  "$E2E_DIR/populate" script tarvel-plain --run "while [ ! -e $QTEST/go ]; do sleep 0.1; done" \
    '#%product Tarvel Plain' '#%version 1.0 1.0-1'
}

# label_span PNG X Y W H: the first and last column (in the window) of text
# in the area, or nothing when there is none: columns with two near-black
# pixels one above the other, which the dotted focus frame never has.
label_span() {
  convert "$1" -crop "${4}x$5+$2+$3" +repage -colorspace Gray -depth 8 txt:- |
    awk -F'[,:]' -v x0="$2" 'NR > 1 {
        v = $0; sub(/.*gray\(/, "", v); sub(/\).*/, "", v)
        if (v + 0 < 70) dark[$1, $2] = 1
      } END {
        for (k in dark) {
          split(k, p, SUBSEP)
          if (!((p[1], p[2] + 1) in dark)) continue
          x = p[1] + x0
          if (lo == "" || x < lo) lo = x
          if (x > hi) hi = x
        }
        if (lo != "") print lo, hi
      }'
}

# In French and Russian, the longest labels of the button, the Show Details
# label stays inside its button: its text, a few pixels in from each end,
# and nothing of it drawn beside the button.
setup_details_label() {
  setup_plain_script
  make_locale "$1"
  PROG_ENV=(LC_ALL= LANG="$1.UTF-8" LOCPATH="$LOCALES")
}
run_details_label() {
  local png span left top width height first last
  read -r left top width height <<<"${DETAILS_BOX[*]}"
  prog_start
  welcome_shown
  x_click "$MAIN" "${REMOVE_AT[@]}"
  # The script waits for the go: the button stays while it is read.
  wait_for 15 grep -q "^# To remove: " "$UNINSTALL_LOG" || fail "the removal did not start"
  sleep 0.5
  png=$(x_snap details-label "$MAIN")
  touch "$QTEST/go"
  span=$(label_span "$png" 0 "$((top + 2))" "$((left + width + 80))" "$((height - 4))")
  [[ -n $span ]] || fail "no label drawn on the Show Details button"
  read -r first last <<<"$span"
  ((first >= left + 4 && last <= left + width - 5)) ||
    fail "the label spans columns $first to $last; the button is $left to $((left + width - 1))"
  wait_for 30 grep -q "^# Ended: .*, success$" "$UNINSTALL_LOG" || fail "the removal did not end"
  sleep 0.5
  x_click "$MAIN" "${OK_AT[@]}"
  prog_wait 15
  expect_status 0
  expect_trace tarvel-plain
}

# Started by its bare name from a user's directory that holds a catalog of
# its own in ./locale, with LANGUAGE leading from the catalog directory to
# another one in that directory (../ and a path): each relabels the window
# and asks the progress label's format to write through %n. The program's
# own catalogs are the ones used.
setup_hostile_locale() {
  setup_plain_script
  make_locale
  USER_DIR=$E2E_WORK/user
  plant_catalog "$USER_DIR/locale/de/LC_MESSAGES/tuv.mo" 'Keeping %1$s %2$d %3$d%4$n'
  plant_catalog "$USER_DIR/planted/LC_MESSAGES/tuv.mo" 'Keeping %1$s %2$d %3$d%4$n'
  local up
  up=$(printf '../%.0s' {1..30})
  PROG_ENV=(LC_ALL= LANG=de_DE.UTF-8 LOCPATH="$LOCALES" LANGUAGE="${up%/}$USER_DIR/planted:de")
}
run_hostile_locale() {
  prog_start --bare-name "$USER_DIR"
  welcome_shown
  [[ $(tr '\0' '\n' <"/proc/$PROG_PID/cmdline" | head -1) == tuv-uninstall ]] ||
    fail "not started by its bare name"
  x_click "$MAIN" "${REMOVE_AT[@]}"
  # The script waits for the go, so the label stays while it is read.
  x_wait_text "$MAIN" "Tarvel Plain wird entfernt (1 von 1)" 30
  touch "$QTEST/go"
  ocr_expect_text "$E2E_WORK/welcome.png" "Entfernen aller Tarvel-Produkte"
  ocr_expect_no_text "$E2E_WORK/welcome.png" "Keep all"
  remove_end "Entfernen erfolgreich abgeschlossen"
  expect_trace tarvel-plain
}

# A copy of the program with a catalog planted beside it, where the program
# looks: its translations are used, but not a progress format that takes
# other arguments than the English one (one that writes through %n, one
# that lacks a conversion); the label is the English one.
setup_planted_format() {
  setup_plain_script
  make_locale
  mkdir -p /opt/qtest-bin
  install -m 0755 "$TUV_PROGRAM" /opt/qtest-bin/
  TUV_PROGRAM=/opt/qtest-bin/${TUV_PROGRAM##*/}
  case $1 in
    n) plant_catalog /opt/qtest-bin/locale/de/LC_MESSAGES/tuv.mo 'Keeping %1$s %2$d %3$d%4$n' ;;
    missing) plant_catalog /opt/qtest-bin/locale/de/LC_MESSAGES/tuv.mo 'Keeping %1$s...' ;;
  esac
  PROG_ENV=(LC_ALL= LANG=de_DE.UTF-8 LOCPATH="$LOCALES")
}
run_planted_format() {
  remove_start
  x_wait_text "$MAIN" "Removing Tarvel Plain (1 of 1)..." 30
  touch "$QTEST/go"
  ocr_expect_text "$E2E_WORK/welcome.png" "Keep all Tarvel products"
  remove_end "$SUCCESS_TEXT"
  expect_trace tarvel-plain
}

# Started from a root login (su, a console), neither pkexec nor sudo names
# the requester: the log's head names the user of the login session, or an
# unknown user when there is none.
setup_login() {
  setup_plain_script
  touch "$QTEST/go"
}
run_login() {
  local -A head=([65534]="uid 65534 (nobody), from the login uid" [4294967295]="an unknown user")
  remove_start --loginuid "$1"
  remove_end "$SUCCESS_TEXT"
  [[ $(sed -n 3p "$UNINSTALL_LOG") == "# Requested by: ${head[$1]}" ]] ||
    fail "log head, requester: $(sed -n 3p "$UNINSTALL_LOG"), expected ${head[$1]}"
}

# A retry after a failure: the failed run's log is kept as uninstall.log.1.
setup_retry() {
  "$E2E_DIR/populate" sample --exit tarvel-agent 1
}
run_retry() {
  remove_start
  remove_end "$ERROR_TEXT"
  cp "$UNINSTALL_LOG" "$E2E_WORK/first.log"
  grep -qxF "**** Tarvel Agent ****" "$E2E_WORK/first.log" || fail "the first run left no log"
  "$E2E_DIR/populate" script tarvel-agent '#%product Tarvel Agent' '#%version 2.1 2.1-1' \
    '#%requires tarvel-base'
  rm "$TRACE"
  remove_start --record-end
  remove_end "$SUCCESS_TEXT"
  expect_sample_removed
  expect_bytes "uninstall.log.1" "$E2E_WORK/first.log" "$UNINSTALL_LOG.1"
  # The kept log is the program's own, not something left of the suite.
  ! grep -q 'uninstall\.log\.1' "$E2E_WORK/end.txt" || fail "the pane names uninstall.log.1 as left"
  ! grep -q '^# Left: .*uninstall\.log\.1' "$UNINSTALL_LOG" || fail "the log's foot names uninstall.log.1"
  sample_scripts_log >"$E2E_WORK/expected.log"
  expect_log_start "$E2E_WORK/expected.log"
}

# Someone asking for help copies the detail list: Ctrl+A and Ctrl+C in it,
# and later the right button's "Copy all", put its lines on the clipboard
# (CLIPBOARD) as the list shows them, while the removal runs.
setup_copy() {
  "$E2E_DIR/populate" script tarvel-copy --run "printf 'name\\tsize\\n'" --say '@kept as printed' \
    --run 'sleep 3' --say 'tarvel-copy: after the first copy' --run 'sleep 3' \
    '#%product Tarvel Copy'
}
clipboard_is() {
  timeout 5 xclip -o -selection clipboard >"$E2E_WORK/clipboard" 2>/dev/null &&
    cmp -s "$1" "$E2E_WORK/clipboard"
}
run_copy() {
  local -a lines
  mapfile -t lines < <(script_output tarvel-copy $'name\tsize' '@kept as printed' \
    'tarvel-copy: after the first copy')
  remove_start
  log_wait '@kept as printed'
  x_click "$MAIN" "${DETAILS_AT[@]}"
  x_key "$MAIN" ctrl+a ctrl+c
  printf '%s\n' '**** Tarvel Copy ****' "${lines[@]:0:5}" >"$E2E_WORK/first.copy"
  wait_for 5 clipboard_is "$E2E_WORK/first.copy" ||
    fail "Ctrl+A Ctrl+C copied: $(cat -A "$E2E_WORK/clipboard")"
  log_wait 'tarvel-copy: after the first copy'
  # The menu opens with its one entry under the pointer's corner.
  xdotool mousemove --window "$MAIN" 300 250 click 3 sleep 0.3 mousemove_relative 20 10 click 1
  printf '%s\n' '**** Tarvel Copy ****' "${lines[@]:0:6}" >"$E2E_WORK/second.copy"
  wait_for 5 clipboard_is "$E2E_WORK/second.copy" ||
    fail "Copy all copied: $(cat -A "$E2E_WORK/clipboard")"
  remove_end "$SUCCESS_TEXT"
}

# A script that asks a question gets end of file, though the program's own
# standard input is like a terminal nobody types into (a FIFO that stays
# open), and runs in the C locale whatever LC_* say. The program was started
# from a user's directory with what would make a shell or an interpreter run
# code of the caller's choosing: the script runs in /, sees none of it (a
# shell it starts would run the BASH_ENV file), and the rest of its
# environment is the program's.
UNSAFE_VARS='BASH_ENV|ENV|IFS|PYTHONPATH|PERL5LIB|LD_[A-Z_]*|BASH_FUNC_[^=]*'
setup_prompt() {
  # shellcheck disable=SC2016
  "$E2E_DIR/populate" script tarvel-ask --run 'printf "Remove the settings too? "' \
    --run 'read -r answer; echo "answer: [$answer] $?"' \
    --run "env | grep -E '^(LANG|LC_[A-Z_]*|QTEST_[A-Z]*|$UNSAFE_VARS)=' | sort >$QTEST/script.env" \
    --run "pwd -P >$QTEST/script.cwd; bash -c :" \
    '#%product Tarvel Ask'
  mkfifo "$E2E_WORK/tty"
  exec 7<>"$E2E_WORK/tty"
  mkdir "$E2E_WORK/user"
  echo "touch $QTEST/bash_env.ran" >"$E2E_WORK/user/.bashrc"
  PROG_ENV=(LC_ALL=C.UTF-8 LC_TIME=C.UTF-8 LC_MESSAGES=C.UTF-8 QTEST_KEPT=yes
    BASH_ENV="$E2E_WORK/user/.bashrc" ENV="$E2E_WORK/user/.bashrc" IFS=/
    PYTHONPATH="$E2E_WORK/user" PERL5LIB="$E2E_WORK/user" LD_LIBRARY_PATH="$E2E_WORK/user"
    "BASH_FUNC_rm%%=() {  touch $QTEST/bash_func.ran; }")
}
run_prompt() {
  remove_start --stdin "$E2E_WORK/tty" --cwd "$E2E_WORK/user"
  remove_end "$SUCCESS_TEXT"
  log_script "Tarvel Ask" tarvel-ask "Remove the settings too? answer: [] 1" >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  [[ $(cat $QTEST/script.env) == $'LANG=C\nQTEST_KEPT=yes' ]] ||
    fail "the script's environment: $(paste -sd' ' $QTEST/script.env)"
  [[ $(cat $QTEST/script.cwd) == / ]] || fail "the script ran in $(cat $QTEST/script.cwd)"
  [[ ! -e $QTEST/bash_env.ran ]] || fail "the BASH_ENV file ran"
}

# Started from a terminal window nobody types into: a script that asks on
# /dev/tty gets no terminal at all, so the removal goes on.
setup_tty() {
  # shellcheck disable=SC2016
  "$E2E_DIR/populate" script tarvel-tty \
    --run 'if read -r answer </dev/tty; then echo "tty: [$answer]"; else echo "tty: none"; fi' \
    '#%product Tarvel Tty'
  "$E2E_DIR/populate" script tarvel-wrapup '#%product Tarvel Wrapup'
}
run_tty() {
  remove_start --pty
  [[ $(sed 's/.*) //' "/proc/$PROG_PID/stat" | cut -d' ' -f5) != 0 ]] ||
    fail "the program has no controlling terminal: the case proves nothing"
  remove_end "$SUCCESS_TEXT"
  expect_trace tarvel-tty tarvel-wrapup
  grep -qxF "tty: none" "$UNINSTALL_LOG" || fail "the script read its terminal: $(cat "$UNINSTALL_LOG")"
}

# ---- what is left on the disk after the removal

# leftover_tree: the sizes and times of a tree the removal never touches, so
# that a change there is the look's. By stat alone: reading a directory would
# change its access time.
leftover_tree() {
  stat -c '%n %F %s %.9Y %.9X %.9Z' /var/opt/tarvel/state /var/opt/tarvel/state/sub \
    /var/opt/tarvel/state/sub/kept "$QTEST/outside.txt"
}

# A script leaves a cache file, an empty directory and a link to a file
# outside the trees; a package's changed configuration file is kept as
# .rpmsave; a tree nobody touches is there too, its times far in the past,
# and another file system mounted inside a tree, with a file of its own.
setup_leftovers() {
  "$E2E_DIR/populate" script tarvel-cache \
    --run "mkdir -p /var/opt/tarvel/cache /var/opt/tarvel/spool/empty; head -c 5000 /dev/zero >/var/opt/tarvel/cache/index.db; ln -s $QTEST/outside.txt /etc/opt/tarvel/outside-link; rm /etc/opt/tarvel/software/tarvel-cache.remove" \
    '#%product Tarvel Cache'
  "$E2E_DIR/populate" package private qtest-config
  echo "changed by its user" >>/etc/opt/tarvel/qtest/settings.conf
  echo "outside the trees" >"$QTEST/outside.txt"
  mkdir -p /var/opt/tarvel/state/sub
  echo kept >/var/opt/tarvel/state/sub/kept
  touch -h -d 2001-01-01 /var/opt/tarvel/state/sub/kept /var/opt/tarvel/state/sub \
    /var/opt/tarvel/state "$QTEST/outside.txt"
  mkdir -p /var/opt/tarvel/media
  mount -t tmpfs -o size=1m tuv-e2e-media /var/opt/tarvel/media
  echo "on another file system" >/var/opt/tarvel/media/inside
  leftover_tree >"$E2E_WORK/tree.before"
}
run_leftovers() {
  local png line rpmsave=/etc/opt/tarvel/qtest/settings.conf.rpmsave target=$QTEST/outside.txt
  remove_start --record-end
  x_wait_text "$MAIN" "$SUCCESS_TEXT" 30
  png=$(x_snap success "$MAIN")
  remove_end "$SUCCESS_TEXT"
  ocr_expect_text "$png" "Kept on this computer"
  [[ -f $rpmsave ]] || fail "rpm kept no $rpmsave: the case proves nothing"
  for line in "/var/opt/tarvel/cache/index.db  (5.0 kB)" "$rpmsave  (less than 1 kB)" \
    "/var/opt/tarvel/spool/empty  (empty directory)" "/etc/opt/tarvel/outside-link  (less than 1 kB)" \
    "/var/opt/tarvel/state/sub/kept  (less than 1 kB)" "/var/opt/tarvel/media  (another file system)"; do
    grep -qxF "@.$line" "$E2E_WORK/end.txt" || fail "the success pane does not name $line: $(cat "$E2E_WORK/end.txt")"
  done
  for line in "# Left: /var/opt/tarvel/cache/index.db, 5000 bytes" \
    "# Left: $rpmsave, $(stat -c %s "$rpmsave") bytes" \
    "# Left: /var/opt/tarvel/spool/empty, an empty directory" \
    "# Left: /etc/opt/tarvel/outside-link, ${#target} bytes" \
    "# Left: /var/opt/tarvel/state/sub/kept, 5 bytes" \
    "# Left: /opt/tarvel/bin/rpm, $(stat -c %s /opt/tarvel/bin/rpm) bytes" \
    "# Left: /var/opt/tarvel/media, another file system, not looked into"; do
    grep -qxF "$line" "$UNINSTALL_LOG" || fail "the log's foot lacks '$line': $(grep '^# ' "$UNINSTALL_LOG")"
  done
  ! grep -q 'outside\.txt\|uninstall\.lo\|/software\|/var/opt/tarvel/state/sub  \|/var/opt/tarvel/cache  ' "$E2E_WORK/end.txt" ||
    fail "the success pane names the link's target, the program's own files or a directory that holds files: $(cat "$E2E_WORK/end.txt")"
  ! grep -q '^# Left: .*\(outside\.txt\|uninstall\.lo\)' "$UNINSTALL_LOG" ||
    fail "the log's foot names the link's target or the program's own files"
  ! grep -q 'media/inside' "$E2E_WORK/end.txt" "$UNINSTALL_LOG" ||
    fail "the look went into another file system"
  leftover_tree >"$E2E_WORK/tree.after"
  expect_bytes "the tree the look went through" "$E2E_WORK/tree.before" "$E2E_WORK/tree.after"
}

# 200 000 files: the look stops at its bound and says so.
setup_leftovers_bound() {
  "$E2E_DIR/populate" script tarvel-cache --run "rm /etc/opt/tarvel/software/tarvel-cache.remove" \
    '#%product Tarvel Cache'
  mkdir -p /var/opt/tarvel/cache
  (cd /var/opt/tarvel/cache && seq 200000 | xargs touch)
}
run_leftovers_bound() {
  local looked
  remove_start --record-end
  remove_end "$SUCCESS_TEXT" 60
  [[ $(tail -n 1 "$E2E_WORK/end.txt") =~ ^@\.Looked\ at\ the\ first\ ([0-9]+)\ entries\.$ ]] ||
    fail "the list does not say the look stopped: $(tail -n 3 "$E2E_WORK/end.txt")"
  looked=${BASH_REMATCH[1]}
  ((looked >= 1 && looked <= 100000)) || fail "looked at $looked entries"
  grep -qxF "# Looked at the first $looked entries only." "$UNINSTALL_LOG" ||
    fail "the log's foot does not say so: $(tail -n 3 "$UNINSTALL_LOG")"
  (($(grep -c '^# Left: /var/opt/tarvel/cache/' "$UNINSTALL_LOG") <= looked)) ||
    fail "the foot lists more than the look looked at"
  # The list is cut, and sends the reader to the log, which names more.
  [[ $(tail -n 2 "$E2E_WORK/end.txt" | head -n 1) == "@.The complete list is in the log." ]] ||
    fail "the list does not say where the paths it leaves out are: $(tail -n 3 "$E2E_WORK/end.txt")"
  (($(grep -c '^# Left: /var/opt/tarvel/cache/' "$UNINSTALL_LOG") > $(grep -c '^@\./var/opt/tarvel/cache/' "$E2E_WORK/end.txt"))) ||
    fail "the log names no more than the list"
}

# A slow disk: each look at an entry of a directory of 300 files takes 20 ms,
# so the look stops at its time bound, short of them all, and says so.
setup_leftovers_slow() {
  populate_self_removing
  mkdir -p /var/opt/tarvel/cache
  (cd /var/opt/tarvel/cache && seq 300 | xargs touch)
}
run_leftovers_slow() {
  local looked
  remove_start --record-end --slow-stat /var/opt/tarvel/cache
  remove_end "$SUCCESS_TEXT" 60
  [[ $(tail -n 1 "$E2E_WORK/end.txt") =~ ^@\.Looked\ at\ the\ first\ ([0-9]+)\ entries\.$ ]] ||
    fail "the list does not say the look stopped: $(tail -n 3 "$E2E_WORK/end.txt")"
  looked=${BASH_REMATCH[1]}
  ((looked < 300)) || fail "looked at $looked entries: the time bound did not stop the look"
  grep -qxF "# Looked at the first $looked entries only." "$UNINSTALL_LOG" ||
    fail "the log's foot does not say so: $(tail -n 3 "$UNINSTALL_LOG")"
}

# A script that takes only itself: what the case leaves is made beside it.
populate_self_removing() {
  "$E2E_DIR/populate" script tarvel-cache --run "rm /etc/opt/tarvel/software/tarvel-cache.remove" \
    '#%product Tarvel Cache'
}

# left_foot: the log's "# Left:" lines.
left_foot() {
  grep -a '^# Left: ' "$UNINSTALL_LOG" || true
}

# A directory only root may list holds a key, and one below it another: the
# directory is counted, its names are neither on the pane nor in the log.
setup_leftovers_private() {
  populate_self_removing
  mkdir -m 0700 /etc/opt/tarvel/private
  mkdir -m 0755 /etc/opt/tarvel/private/open
  printf license >/etc/opt/tarvel/private/customer-license.key
  printf 12345678 >/etc/opt/tarvel/private/open/second.key
}
run_leftovers_private() {
  remove_start --record-end
  remove_end "$SUCCESS_TEXT"
  grep -qxF "@./etc/opt/tarvel/private  (2 files, less than 1 kB, not listed)" "$E2E_WORK/end.txt" ||
    fail "the success pane does not count the private directory: $(cat "$E2E_WORK/end.txt")"
  left_foot | grep -qxF "# Left: /etc/opt/tarvel/private, 2 files, 15 bytes, not listed" ||
    fail "the log's foot does not count the private directory: $(left_foot)"
  ! grep -a 'customer-license\|second\.key\|private/open' "$UNINSTALL_LOG" "$E2E_WORK/end.txt" ||
    fail "a name below the private directory is named"
}

# A directory all users may write holds 14 levels of 255-byte names, and at
# the bottom 3000 files of such names: 12 MB of paths. The foot records
# about 1 MB of them and counts the rest under their directory; the look
# still sees every one.
setup_leftovers_deep() {
  populate_self_removing
  local level name
  name=$(printf '%0255d' 0)
  mkdir -m 1777 /var/opt/tarvel/spool
  (
    cd /var/opt/tarvel/spool
    for level in $(seq 14); do
      mkdir "${name:0:250}-$level"
      cd "${name:0:250}-$level"
    done
    seq -f "${name:0:245}-%05g" 3000 | xargs touch
  )
}
run_leftovers_deep() {
  local bytes files
  remove_start --record-end
  remove_end "$SUCCESS_TEXT" 60
  bytes=$(left_foot | wc -c)
  ((bytes > 512 * 1024 && bytes < 1200 * 1024)) || fail "the log's foot is $bytes bytes"
  left_foot | grep -q '^# Left: /var/opt/tarvel/spool/.*, [0-9]* files, 0 bytes, too many to name$' ||
    fail "the foot counts nothing under its directory: $(left_foot | cut -c 1-200 | tail -n 3)"
  ! grep -q '^# Looked at the first' "$UNINSTALL_LOG" || fail "the look stopped before the end"
  [[ $(grep -a '^# Left on this computer: ' "$UNINSTALL_LOG") =~ ^\#\ Left\ on\ this\ computer:\ ([0-9]+)\ files ]] ||
    fail "the foot has no count: $(grep -a '^# Left on' "$UNINSTALL_LOG")"
  files=${BASH_REMATCH[1]}
  ((files >= 3000)) || fail "the foot counts $files files, not the 3000 of the spool"
}

# A name that holds a newline, a carriage return and an escape: one line on
# the pane, as in the log's foot, its control characters written out.
NAME_LEFT=$'/var/opt/tarvel/nl\nNothing of Tarvel for Linux is left\r\e[2J'
setup_leftovers_names() {
  populate_self_removing
  printf x >"$NAME_LEFT"
}
run_leftovers_names() {
  local shown='/var/opt/tarvel/nl\012Nothing of Tarvel for Linux is left\015\033[2J'
  remove_start --record-end
  remove_end "$SUCCESS_TEXT"
  grep -qxF "@.$shown  (less than 1 kB)" "$E2E_WORK/end.txt" ||
    fail "the success pane does not show the name on one row: $(cat -A "$E2E_WORK/end.txt")"
  ! grep -q $'^Nothing\|\r\|\e' "$E2E_WORK/end.txt" ||
    fail "a control character reached the pane: $(cat -A "$E2E_WORK/end.txt")"
  left_foot | grep -qxF "# Left: $shown, 1 byte" || fail "the log's foot: $(left_foot | cat -A)"
}

# Nothing of the suite stays: its rpm left out of the sandbox, the one
# script takes itself and the suite's empty database with it.
setup_leftovers_clean() {
  "$E2E_DIR/populate" script tarvel-tidy \
    --run "rm -r /etc/opt/tarvel/software/tarvel-tidy.remove /opt/tarvel/rpmdb" \
    '#%product Tarvel Tidy'
}
run_leftovers_clean() {
  local png
  remove_start --record-end
  x_wait_text "$MAIN" "$SUCCESS_TEXT" 30
  png=$(x_snap success "$MAIN")
  remove_end "$SUCCESS_TEXT"
  ocr_expect_text "$png" "Nothing of Tarvel for Linux is left on this computer"
  ! grep -q 'Kept on this computer' "$E2E_WORK/end.txt" || fail "the list names something left"
  [[ $(tail -n 2 "$UNINSTALL_LOG" | head -n 1) == "# Nothing of Tarvel for Linux is left on this computer." ]] ||
    fail "the log's foot: $(tail -n 3 "$UNINSTALL_LOG")"
  [[ -e /var/opt/tarvel/log/uninstall.log && -e /var/opt/tarvel/uninstall.lock ]] ||
    fail "no log or lock on the disk: the case proves nothing"
}

# case              sandbox options   setup         run            argument
CASES="
full                -                 full          full
script-fails        -                 script_fails  script_fails
error-pane-de       --no-log-dir      error_pane    error_pane
error-pane-fr       --no-log-dir      error_pane_fr error_pane_fr
erase-fails         -                 erase_fails   erase_fails    stuck
erase-fails-de      -                 erase_fails   erase_fails    stuck-de
erase-fails-fr      -                 erase_fails   erase_fails    stuck-fr
erase-killed        -                 erase_fails   erase_fails    killed
erase-cannot-start  -                 erase_fails   erase_fails    missing
busy-close          -                 busy          busy           close
busy-escape         -                 busy          busy           escape
synced              -                 full          synced
slow-erase          -                 slow_erase    slow_erase
error-escape        -                 script_fails  error_leave    escape
error-close         -                 script_fails  error_leave    close
keyboard            -                 keyboard      keyboard
details             -                 details       details
details-follow      -                 follow        follow
copy                -                 copy          copy
handoff             -                 handoff       handoff        manager
handoff-no-manager  -                 handoff       handoff        none
handoff-stopped-manager -             handoff       handoff        stopped
no-log-dir          --no-log-dir      no_log_dir    no_log_dir
stdin-closed        -                 stdin_closed  stdin_closed
own-fds             -                 own_fds       own_fds
dotted-name         -                 dotted        dotted
at-sign             -                 at_sign       at_sign
pushy-vendor        -                 pushy_vendor  pushy_vendor
background          -                 background    background
live                -                 live          live
hostile-locale      -                 hostile_locale hostile_locale
details-label-fr    -                 details_label details_label fr_FR
details-label-ru    -                 details_label details_label ru_RU
planted-format-n    -                 planted_format planted_format n
planted-format-missing -              planted_format planted_format missing
retry               -                 retry         retry
login-uid           -                 login         login          65534
no-login-uid        -                 login         login          4294967295
prompt              -                 prompt        prompt
tty                 -                 tty           tty
holder              -                 holder        holder
second-welcome      -                 second        second         welcome
second-busy         -                 second        second         busy
second-spoofed      -                 second        second         spoofed
stalled-log         -                 stalled_log   stalled_log
forged-foot         -                 forged_foot   forged_foot
after-end           -                 after_end     after_end
leftovers           -                 leftovers     leftovers
leftovers-bound     -                 leftovers_bound leftovers_bound
leftovers-slow      -                 leftovers_slow leftovers_slow
leftovers-clean     --no-suite-rpm    leftovers_clean leftovers_clean
leftovers-private   -                 leftovers_private leftovers_private
leftovers-deep      -                 leftovers_deep leftovers_deep
leftovers-names     -                 leftovers_names leftovers_names
"
e2e_case_row
read -r _ sandbox_opt setup run arg <<<"$ROW"

e2e_require_tools unshare Xvfb xdpyinfo xdotool xwininfo xclip import convert tesseract rpm rpmbuild strace \
  dbus-daemon python3 "$LAUNCHER"
if [[ $sandbox_opt == - ]]; then e2e_enter_sandbox; else e2e_enter_sandbox "$sandbox_opt"; fi
e2e_keep /var/opt/tarvel/log "$QTEST"
mkdir -p "$QTEST"
"setup_$setup" ${arg:+"$arg"}
display_start
x_watch_start
"run_$run" ${arg:+"$arg"}
echo "PASS: removal $CASE"
