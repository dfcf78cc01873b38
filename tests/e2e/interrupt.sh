#!/bin/bash
# A removal interrupted by a signal or by the loss of the display, by the
# real program and the real rpm, in the sandbox, under Xvfb.
#   interrupt.sh CASE --program PATH --cache DIR --xprobe PATH
# CASE is a row of the table at the end.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/lib.sh"
e2e_init "$@"
CASE=${E2E_ARGS[0]-}

TICKS=("tick 1" "tick 2" "tick 3" "tick 4" "tick 5" "tick 6")

# A script that prints over three seconds, one after it, and a package of
# each database: once the first script has begun, nothing after it may go.
setup_busy() {
  # shellcheck disable=SC2016
  "$E2E_DIR/populate" script tarvel-busy \
    --run 'for i in 1 2 3 4 5 6; do echo "tick $i"; sleep 0.5; done' '#%product Tarvel Busy'
  "$E2E_DIR/populate" script tarvel-later '#%product Tarvel Later'
  "$E2E_DIR/populate" package private qtest-engine
  "$E2E_DIR/populate" package system qtest-agent
}

# Nothing after the busy script ran, every line of it is in the log, and
# the log's foot says the removal OUTCOME.
expect_stopped_after_busy() {
  expect_trace tarvel-busy
  log_script "Tarvel Busy" tarvel-busy "${TICKS[@]}" >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  [[ $(tail -n 1 "$UNINSTALL_LOG") =~ ^'# Ended: '.*", $1"$ ]] ||
    fail "the log's foot: $(tail -n 1 "$UNINSTALL_LOG"), expected the outcome '$1'"
  expect_db private qtest-engine
  expect_db system qtest-agent
  expect_files present qtest-engine qtest-agent
  # Other tests run the same scripts in sandboxes of their own.
  local pid ours
  ours=$(readlink /proc/self/ns/mnt)
  for pid in $(pgrep -f 'tarvel-(busy|later)\.remove'); do
    [[ $(readlink "/proc/$pid/ns/mnt") != "$ours" ]] || fail "a script is still running: $pid"
  done
}

# SIG during the busy script: it runs to its end, then the program ends
# with 128 + the signal's number. Started as from a terminal: no signal
# ignored. With "group" the signal goes to the program's whole process group,
# as Ctrl-C in its terminal sends it: the script must not get it.
run_signal() {
  local sig=$1 number
  local -a start=(--record-list --signals --default-signal)
  number=$(kill -l "$sig")
  [[ ${2-} != group ]] || start+=(--own-group)
  remove_start "${start[@]}"
  log_wait "tick 1"
  if [[ ${2-} == group ]]; then
    kill -s "$sig" -- "-$PROG_PID"
  else
    kill -s "$sig" "$PROG_PID"
  fi
  log_wait "tick 3"
  prog_alive || fail "SIG$sig ended the program in the middle of a script"
  prog_wait 20
  expect_status $((128 + number))
  expect_stopped_after_busy "stopped by signal SIG$sig"
  [[ $(tail -n 1 "$E2E_WORK/list.txt") == "Removal stopped by signal SIG$sig: nothing more is removed." ]] ||
    fail "the list does not say why the removal stopped: $(tail -n 3 "$E2E_WORK/list.txt")"
}

# Started with SIG ignored (nohup): SIG during the busy script changes
# nothing, the removal runs to its end. Started with CHLD ignored: the
# program still waits for its children, and the removal is the normal one.
run_ignored() {
  local sig=$1 bit
  bit=$((1 << ($(kill -l "$sig") - 1)))
  (($(env "--ignore-signal=$sig" awk '$1 == "SigIgn:" { print "0x" $2 }' /proc/self/status) & bit)) ||
    fail "env does not start a program with SIG$sig ignored: the case proves nothing"
  remove_start --signals "--ignore-signal=$sig"
  log_wait "tick 1"
  [[ $sig == CHLD ]] || kill -s "$sig" "$PROG_PID"
  remove_end "$SUCCESS_TEXT" 60
  expect_trace tarvel-busy tarvel-later
  expect_db private ""
  expect_db system ""
}

# The X server goes away during the busy script: the script finishes with
# its output logged, and the program ends with a failure.
run_display_lost() {
  remove_start
  log_wait "tick 1"
  xvfb_stop
  prog_wait 20
  ((PROG_STATUS != 0)) || fail "the program ended with status 0 after losing its display"
  expect_stopped_after_busy "the display was lost"
}

# The X server goes away during a script that has printed nothing yet and
# stays silent for 8 s: the program waits for it without using the CPU.
cpu_ticks() {
  local -a f
  read -ra f < <(sed 's/.*) //' "/proc/$PROG_PID/stat")
  echo $((f[11] + f[12]))
}
run_display_lost_silent() {
  cat >/etc/opt/tarvel/software/tarvel-hush.remove <<EOF
#!/bin/sh
#%product Tarvel Hush
touch $QTEST/hush.started
sleep 8
echo "hush: done"
EOF
  chmod 0755 /etc/opt/tarvel/software/tarvel-hush.remove
  rm /etc/opt/tarvel/software/tarvel-busy.remove
  remove_start
  wait_for 15 test -e $QTEST/hush.started || fail "the silent script did not start"
  xvfb_stop
  sleep 1
  local before used
  before=$(cpu_ticks)
  sleep 4
  prog_alive || fail "the program ended before the script: $(cat "$E2E_WORK/prog.err")"
  used=$(($(cpu_ticks) - before))
  ((used < 50)) || fail "the program used $used clock ticks of CPU in 4 s while it waited"
  prog_wait 20
  ((PROG_STATUS != 0)) || fail "the program ended with status 0 after losing its display"
  printf '%s\n' "**** Tarvel Hush ****" "hush: done" "" >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  [[ $(tail -n 1 "$UNINSTALL_LOG") =~ ^'# Ended: '.*", the display was lost"$ ]] ||
    fail "the log's foot: $(tail -n 1 "$UNINSTALL_LOG"), expected the display lost"
  expect_trace
}

# Outside a removal a signal acts as it always did.
run_welcome_term() {
  prog_start
  x_wait_window "$MAIN_TITLE" >/dev/null || fail "main window did not appear"
  kill -TERM "$PROG_PID"
  prog_wait 5
  expect_status 143
  expect_trace
  expect_db private qtest-engine
}

# Once the removal has ended, on the success or the error pane, a signal
# acts as it always did: the held ones are released.
run_end_term() {
  local text=$SUCCESS_TEXT
  if [[ $1 == error ]]; then
    "$E2E_DIR/populate" script tarvel-later --exit 3 '#%product Tarvel Later'
    text=$ERROR_TEXT
  fi
  remove_start
  x_wait_text "$MAIN" "$text" 60
  prog_alive || fail "the program ended by itself: $(cat "$E2E_WORK/prog.err")"
  kill -TERM "$PROG_PID"
  prog_wait 20
  expect_status 143
}

# Scripts start with every signal at its default and none blocked, although
# the program, started in the background, has INT and QUIT ignored. The
# script reads its own status with builtins only: the shell blocks every
# signal around each command it starts, so a command reading the shell's
# status could see that mask.
run_child_signals() {
  "$E2E_DIR/populate" script tarvel-signals \
    --run "while read -r key value; do case \$key in Sig[BI]*) printf '%s\t%s\n' \$key \$value ;; esac; done </proc/\$\$/status >$QTEST/signals" \
    '#%product Tarvel Signals'
  rm -f /etc/opt/tarvel/software/tarvel-busy.remove
  remove_start
  grep -qE '^SigIgn:[[:space:]]+0*[1-9a-f]' "/proc/$PROG_PID/status" ||
    fail "the program ignores no signal: the case proves nothing"
  remove_end "$SUCCESS_TEXT" 60
  [[ $(cat $QTEST/signals) == $'SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000' ]] ||
    fail "a script started with signals ignored or blocked: $(cat $QTEST/signals)"
}

# case            run            argument
CASES="
term              signal         TERM
hup               signal         HUP
int               signal         INT
int-group         signal         INT        group
hup-ignored       ignored        HUP
chld-ignored      ignored        CHLD
display-lost      display_lost
display-lost-silent display_lost_silent
welcome-term      welcome_term
success-term      end_term       success
error-term        end_term       error
child-signals     child_signals
"
e2e_case_row
read -r _ run arg arg2 <<<"$ROW"

e2e_require_tools unshare Xvfb xdpyinfo xdotool xwininfo import convert tesseract rpm rpmbuild pgrep
e2e_enter_sandbox
e2e_keep /var/opt/tarvel/log "$QTEST"
mkdir -p "$QTEST"
setup_busy
display_start
x_watch_start
"run_$run" ${arg:+"$arg"} ${arg2:+"$arg2"}
echo "PASS: interrupt $CASE"
