#!/bin/bash
# Faults during a removal by the real program and the real rpm, in the
# sandbox, under Xvfb: whatever goes wrong, the removal ends on the pane it
# must, nothing a child printed is missing from the detail list (recorded
# whole, see listrec.cxx) or, where the log can be written, from the log,
# and no child or descriptor is left behind (remove_end).
#   faults.sh CASE --program PATH --cache DIR --xprobe PATH --listrec PATH
# CASE is a row of the table at the end.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/lib.sh"
e2e_init "$@"
CASE=${E2E_ARGS[0]-}

SOFTWARE=/etc/opt/tarvel/software
LOG_DIR=${UNINSTALL_LOG%/*}

# ---- expectations

# expect_list FILE: the detail list got exactly the lines of FILE, in order.
expect_list() {
  expect_bytes "detail list" "$1" "$E2E_WORK/list.txt"
}

# rpm_ids OUTPUT: what the detail list shows of rpm's OUTPUT: of each line
# that marks an erase, the text from column 18 up to the next space.
rpm_ids() {
  awk 'index($0, "D: ========== +++") { id = substr($0, 19); sub(/ .*/, "", id); print id }' "$1"
}

# sample_list: the detail list of a whole removal of the sample, its rpm runs
# captured by populate_sample_captured.
sample_list() {
  sample_scripts_log
  rpm_ids $QTEST/private.out
  rpm_ids $QTEST/system.out
}

# ---- the cases

# The log is a file on a full disk (a tmpfs of one page, taken): every write
# fails. The removal goes on; the list says once, where the log first fails,
# from which line the log is incomplete and why, and so does the error pane
# when the removal fails.
setup_full_disk() {
  if [[ $1 == ok ]]; then populate_sample_captured; else "$E2E_DIR/populate" sample --exit tarvel-agent 1; fi
  mount -t tmpfs -o size=4k,mode=0755 tuv-faults "$LOG_DIR"
  : >"$UNINSTALL_LOG"
  head -c 4096 /dev/zero >"$LOG_DIR/filler"
  if echo probe 2>/dev/null >>"$UNINSTALL_LOG"; then fail "the log is writable: no full disk"; fi
}
run_full_disk() {
  local gap='^The log /var/+opt/tarvel/log/uninstall\.log is incomplete from line 1 on: No space left on device$'
  local png
  remove_start --record-list
  if [[ $1 == ok ]]; then
    remove_end "$SUCCESS_TEXT"
    # The log's head is its first line.
    sed -n 1p "$E2E_WORK/list.txt" | grep -qE "$gap" ||
      fail "the list's first line does not say where the log stops: $(sed -n 1p "$E2E_WORK/list.txt")"
    {
      sed -n 1p "$E2E_WORK/list.txt"
      sample_list
    } >"$E2E_WORK/expected.list"
    expect_list "$E2E_WORK/expected.list"
    expect_sample_removed
  else
    x_wait_text "$MAIN" "$ERROR_TEXT" 30
    png=$(x_snap error "$MAIN")
    ocr_expect_text "$png" "is incomplete from line 1 on"
    ocr_expect_text "$png" "No space left on device"
    remove_end "$ERROR_TEXT"
    (($(grep -cE "$gap" "$E2E_WORK/list.txt") == 1)) || fail "the list does not say once where the log stops"
  fi
  [[ ! -s $UNINSTALL_LOG ]] || fail "the full disk took a write"
}

# What stands at the log's path is not a regular file: a symbolic link to
# another file (which must stay as it was), or a device (/dev/full bound
# over it). Nothing is written to it, the list says so once, and the
# removal goes on as without a log.
setup_log_unfit() {
  populate_sample_captured
  case $1 in
    symlink)
      echo "a file of root's" >$QTEST/precious
      cp $QTEST/precious "$E2E_WORK/precious"
      ln -s $QTEST/precious "$UNINSTALL_LOG"
      ;;
    device)
      : >"$UNINSTALL_LOG"
      mount --bind /dev/full "$UNINSTALL_LOG"
      ;;
  esac
}
run_log_unfit() {
  local why="it is a symbolic link"
  [[ $1 == symlink ]] || why="it is not a regular file"
  remove_start --record-list
  remove_end "$SUCCESS_TEXT"
  {
    echo "The log /var/opt/tarvel/log/uninstall.log was not written: $why"
    sample_list
  } >"$E2E_WORK/expected.list"
  expect_list "$E2E_WORK/expected.list"
  expect_sample_removed
  [[ ! -e $UNINSTALL_LOG.1 ]] || fail "uninstall.log.1 appeared"
  if [[ $1 == symlink ]]; then
    [[ -L $UNINSTALL_LOG ]] || fail "the link was replaced"
    expect_bytes "the link's target" "$E2E_WORK/precious" $QTEST/precious
  fi
}

# The log's directory is read-only: the old log stays as it was.
setup_log_readonly() {
  populate_sample_captured
  mount -t tmpfs -o mode=0755 tuv-faults "$LOG_DIR"
  echo "the log of an earlier removal" >"$UNINSTALL_LOG"
  cp "$UNINSTALL_LOG" "$E2E_WORK/old.log"
  mount -o remount,ro "$LOG_DIR"
  if touch "$LOG_DIR/probe" 2>/dev/null; then fail "the log directory is writable"; fi
}
run_log_readonly() {
  remove_start --record-list
  remove_end "$SUCCESS_TEXT"
  sample_list >"$E2E_WORK/expected.list"
  expect_list "$E2E_WORK/expected.list"
  expect_sample_removed
  expect_log "$E2E_WORK/old.log"
  [[ $(ls -A "$LOG_DIR") == uninstall.log ]] || fail "files appeared: $(ls -A "$LOG_DIR")"
}

# A script dies of SIGKILL halfway through a line: what it printed, the half
# line too, is in the list and the log; nothing after it runs.
setup_script_killed() {
  "$E2E_DIR/populate" script tarvel-a-killed --say "tarvel-a-killed: first" \
    --say "tarvel-a-killed: second" --run 'printf "half a li"; kill -KILL $$' \
    '#%product Tarvel Killed'
  "$E2E_DIR/populate" script tarvel-b-after '#%product Tarvel After'
  "$E2E_DIR/populate" package private qtest-engine
}
run_script_killed() {
  remove_start --record-list
  remove_end "$ERROR_TEXT"
  {
    printf '**** %s ****\n' "Tarvel Killed"
    script_output tarvel-a-killed "tarvel-a-killed: first" "tarvel-a-killed: second" | sed '$d'
    echo "half a li"
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  expect_list "$E2E_WORK/expected.log"
  expect_trace
  expect_db private qtest-engine
}

# A script closes its output and goes on: the next script starts only after
# it has ended (each appends to the trace when done), and nothing waits for
# output that cannot come.
setup_output_closed() {
  "$E2E_DIR/populate" script tarvel-a-closer --say "tarvel-a-closer: closing" \
    --run 'exec >&- 2>&-; sleep 2' '#%product Tarvel Closer'
  "$E2E_DIR/populate" script tarvel-b-next '#%product Tarvel Next'
}
run_output_closed() {
  remove_start --record-list
  remove_end "$SUCCESS_TEXT"
  expect_trace tarvel-a-closer tarvel-b-next
  {
    printf '**** %s ****\n' "Tarvel Closer"
    script_output tarvel-a-closer "tarvel-a-closer: closing" | sed '$d'
    echo
    log_script "Tarvel Next" tarvel-b-next
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  expect_list "$E2E_WORK/expected.log"
}

# Output no text file would hold: a zero byte, bytes that are not UTF-8,
# carriage returns alone, a line of 10 MiB. The log gets every byte, each
# line ended by a newline; the list shows a zero byte as the replacement
# character U+FFFD and the rest of its line after it, and a line
# longer than DETAIL_MAX bytes goes on in further entries, cut between
# characters. The list is shown
# while it holds the long line.
DETAIL_MAX=16384
# repeat TEXT BYTES: TEXT over and over, BYTES bytes of it.
repeat() {
  head -c "$2" < <(yes "$1" | tr -d '\n')
}
setup_odd_output() {
  {
    printf 'zero byte:\0after the zero byte\n'
    printf 'not UTF-8: \377\376 \303\050 \355\240\200 end\n'
    printf 'cr 1\rcr 2\rcr 3\r\n'
    printf 'long:'
    repeat é $((10 << 20))
    printf '\n'
  } >"$QTEST/odd"
  "$E2E_DIR/populate" script tarvel-odd --run "cat $QTEST/odd" \
    --run "while [ ! -e $QTEST/go ]; do sleep 0.1; done" '#%product Tarvel Odd'
}
run_odd_output() {
  remove_start --record-list
  wait_for 30 grep -qa '^long:' "$E2E_WORK/list.txt" || fail "the long line never reached the list"
  x_click "$MAIN" "${DETAILS_AT[@]}"
  x_wait_text "$MAIN" "Removing tarvel-odd"
  prog_alive || fail "the program ended showing the list: $(cat "$E2E_WORK/prog.err")"
  touch "$QTEST/go"
  remove_end "$SUCCESS_TEXT" 60
  {
    printf '**** %s ****\n' "Tarvel Odd"
    script_output tarvel-odd | sed '$d'
    cat "$QTEST/odd"
    printf '%s\n' "tarvel-odd: done" ""
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  {
    printf '**** %s ****\n' "Tarvel Odd"
    script_output tarvel-odd | sed '$d'
    printf 'zero byte:\357\277\275after the zero byte\n'
    printf 'not UTF-8: \377\376 \303\050 \355\240\200 end\n'
    printf 'cr 1\rcr 2\rcr 3\r\n'
    # The first entry ends before the character it would split; the rest
    # starts on a character, so every further cut falls between two.
    first=$(((DETAIL_MAX - 5) / 2 * 2))
    printf 'long:'
    repeat é "$first"
    echo
    repeat é $(((10 << 20) - first)) | fold -b -w "$DETAIL_MAX"
    echo
    printf '%s\n' "tarvel-odd: done" ""
  } >"$E2E_WORK/expected.list"
  expect_list "$E2E_WORK/expected.list"
}

# The system's rpm answers the scan and is gone from the search path by the
# time of the erase: that erase cannot start, a failed unit. The search path
# holds only what the query needs (env for the program, bash for rpm's own
# macros), so no other rpm stands in.
setup_rpm_not_on_path() {
  "$E2E_DIR/populate" package private qtest-engine
  "$E2E_DIR/populate" package private qtest-data
  "$E2E_DIR/populate" package system qtest-agent
  rpm_capture /opt/tarvel/bin/rpm private /usr/bin/rpm --dbpath /opt/tarvel/rpmdb
  mkdir -p /opt/qtest-bin
  ln -s "$(command -v env)" "$(command -v bash)" /opt/qtest-bin/
  cat >/opt/qtest-bin/rpm <<EOF
#!/bin/sh
$(command -v rpm) "\$@"
status=\$?
$(command -v rm) -f /opt/qtest-bin/rpm
exit \$status
EOF
  chmod 0755 /opt/qtest-bin/rpm
  PROG_ENV=(PATH=/opt/qtest-bin)
}
run_rpm_not_on_path() {
  remove_start --record-list
  remove_end "$ERROR_TEXT"
  [[ ! -e /opt/qtest-bin/rpm ]] || fail "the system's rpm was not taken away"
  # Nothing of the second run: an empty output is one empty line.
  { cat $QTEST/private.out; printf '\n\n'; } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  # No script ran before: the first marker line brings the count to 0.
  { echo "Cleaning up / removing..."; rpm_ids $QTEST/private.out; } >"$E2E_WORK/expected.list"
  expect_list "$E2E_WORK/expected.list"
  expect_db private ""
  expect_db system qtest-agent
  [[ ! -s $E2E_WORK/prog.err ]] || fail "the program wrote: $(cat "$E2E_WORK/prog.err")"
}

# The suite's rpm is there but may not be executed: the scan passes over the
# private database without a word, the rest goes as usual.
setup_suite_rpm_noexec() {
  "$E2E_DIR/populate" sample
  rpm_capture /opt/qtest-bin/rpm system /usr/bin/rpm
  PROG_ENV=("PATH=/opt/qtest-bin:$PATH")
}
run_suite_rpm_noexec() {
  remove_start --record-list
  remove_end "$SUCCESS_TEXT"
  expect_trace tarvel-console tarvel-agent tarvel-base
  {
    sample_scripts_log
    cat $QTEST/system.out
    echo
  } >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  {
    sample_scripts_log
    rpm_ids $QTEST/system.out
  } >"$E2E_WORK/expected.list"
  expect_list "$E2E_WORK/expected.list"
  expect_db private "qtest-data qtest-engine"
  expect_files present qtest-data qtest-engine
  expect_db system acme-tools
  [[ ! -s $E2E_WORK/prog.err ]] || fail "the program wrote: $(cat "$E2E_WORK/prog.err")"
}

# 10 000 entries in the software directory, 2 000 of them removal scripts,
# three of those with 100 000 header lines each (the last product line
# wins), the rest near misses that must not run. The log, in product order,
# shows that exactly the scripts ran, each under its own header.
MANY=2000
BIG=(tarvel-7 tarvel-1000 tarvel-1999)
setup_many_entries() {
  local n name
  for ((n = 1; n <= MANY; n++)); do
    name=tarvel-$n
    printf '#!/bin/sh\n#%%product Product %s\necho "gone %s"\n' "$n" "$name" >"$SOFTWARE/$name.remove"
    : >"$SOFTWARE/$name.auto"
    printf '#!/bin/sh\necho "ran %s"\n' "$name.remove.bak" >"$SOFTWARE/$name.remove.bak"
    printf '#!/bin/sh\necho "ran %s"\n' "$name.REMOVE" >"$SOFTWARE/$name.REMOVE"
    mkdir "$SOFTWARE/dir-$n.remove"
  done
  for name in "${BIG[@]}"; do
    awk -v name="$name" 'BEGIN {
      for (i = 1; i < 100000; i++) {
        if (i % 4 == 0) print "#%version " i ".0 " i ".0-1"
        else if (i % 4 == 1) print "#%rootsize " i
        else if (i % 4 == 2) print "#%unknown " i
        else print "#%product Decoy " i
      }
      print "#%product Big " name
    }' >>"$SOFTWARE/$name.remove"
  done
  chmod 0755 "$SOFTWARE"/*.remove "$SOFTWARE"/*.remove.bak "$SOFTWARE"/*.REMOVE
  (($(find "$SOFTWARE" -mindepth 1 -maxdepth 1 | wc -l) == 5 * MANY)) || fail "not $((5 * MANY)) entries"
}
run_many_entries() {
  local n name title
  remove_start --record-list
  remove_end "$SUCCESS_TEXT" 300
  for ((n = 1; n <= MANY; n++)); do
    echo "tarvel-$n"
  done | LC_ALL=C sort | while read -r name; do
    title="Product ${name#tarvel-}"
    [[ " ${BIG[*]} " == *" $name "* ]] && title="Big $name"
    printf '**** %s ****\ngone %s\n\n' "$title" "$name"
  done >"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  expect_list "$E2E_WORK/expected.log"
}

# Started with standard input, output and error closed, the program still
# waits for each child's output to end and records all of it, and a script
# reads from /dev/null, nothing of the program's.
setup_std_closed() {
  "$E2E_DIR/populate" script tarvel-first --run "readlink /proc/\$\$/fd/0 >$QTEST/stdin.first" \
    --run 'sleep 1' --say 'tarvel-first: awake' '#%product Tarvel First'
  "$E2E_DIR/populate" script tarvel-second '#%product Tarvel Second'
  "$E2E_DIR/populate" package private qtest-engine
  rpm_capture /opt/tarvel/bin/rpm private /usr/bin/rpm --dbpath /opt/tarvel/rpmdb
}
run_std_closed() {
  remove_start --std-closed --record-list
  [[ $(prog_fds | awk '$1 <= 2 { print $2 }' | sort -u) == /dev/null ]] ||
    fail "standard descriptors are not on /dev/null: $(prog_fds | paste -sd,)"
  remove_end "$SUCCESS_TEXT"
  expect_trace tarvel-first tarvel-second
  {
    log_script "Tarvel First" tarvel-first "tarvel-first: awake"
    log_script "Tarvel Second" tarvel-second
  } >"$E2E_WORK/expected.log"
  { cat "$E2E_WORK/expected.log"; rpm_ids $QTEST/private.out; } >"$E2E_WORK/expected.list"
  { cat $QTEST/private.out; echo; } >>"$E2E_WORK/expected.log"
  expect_log "$E2E_WORK/expected.log"
  expect_list "$E2E_WORK/expected.list"
  expect_db private ""
  [[ $(cat $QTEST/stdin.first) == /dev/null ]] ||
    fail "the script's standard input is $(cat $QTEST/stdin.first)"
}

# case              sandbox options      setup / run       argument
CASES="
full-disk           -                    full_disk         ok
full-disk-fails     -                    full_disk         fails
log-symlink         -                    log_unfit         symlink
log-device          -                    log_unfit         device
log-readonly        -                    log_readonly
script-killed       -                    script_killed
output-closed       -                    output_closed
odd-output          -                    odd_output
rpm-not-on-path     -                    rpm_not_on_path
suite-rpm-noexec    --suite-rpm-noexec   suite_rpm_noexec
many-entries        -                    many_entries
std-closed          -                    std_closed
"
e2e_case_row
read -r _ sandbox_opt name arg <<<"$ROW"

e2e_require_tools unshare mount Xvfb xdpyinfo xdotool xwininfo import convert tesseract rpm rpmbuild
if [[ $sandbox_opt == - ]]; then e2e_enter_sandbox; else e2e_enter_sandbox "$sandbox_opt"; fi
e2e_keep /var/opt/tarvel/log "$QTEST"
mkdir -p "$QTEST"
"setup_$name" ${arg:+"$arg"}
display_start
x_watch_start
"run_$name" ${arg:+"$arg"}
echo "PASS: faults $CASE"
