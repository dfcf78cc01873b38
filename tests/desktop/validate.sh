#!/bin/bash
# The menu entry (which runs the launcher) and the polkit action (the
# program it starts through pkexec) as the build made them: their own
# validators, what they must say, and every language of po/LINGUAS with the
# texts of its catalog.
#   validate.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$1 source=$2
desktop=$build/data/tuv-uninstall.desktop
policy=$build/data/com.tarvel.uninstall.policy
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
program=$prefix/bin/tuv-uninstall
status=0

fail() {
  echo "FAIL: $*" >&2
  status=1
}

# expect WHAT GOT WANT
expect() {
  [[ $2 == "$3" ]] || fail "$1 is '$2', expected '$3'"
}

entry() {
  sed -n "s/^$1=//p" "$desktop"
}

action() {
  xmllint --xpath "string(//action/$1)" "$policy"
}

# The catalog's translation of KEY into LANG, as the program would get it.
translated() {
  LC_ALL=C.UTF-8 LANGUAGE=$1 TEXTDOMAINDIR=$build/locale gettext -d tuv -- "$2"
}

[[ -f $desktop && -f $policy ]] || { fail "not built: $desktop $policy"; exit 1; }
# A hint is a flaw too.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate: $out"
out=$(xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" 2>&1) ||
  fail "xmllint against polkit's DTD: $out"

expect Exec "$(entry Exec)" "$prefix/bin/tuv-uninstall-launcher"
expect Icon "$(entry Icon)" tuv-uninstall
expect Terminal "$(entry Terminal)" false
expect "the action" "$(action @id)" com.tarvel.uninstall
for who in any inactive active; do
  expect "allow_$who" "$(action "defaults/allow_$who")" auth_admin
done
expect exec.path "$(action 'annotate[@key="org.freedesktop.policykit.exec.path"]')" "$program"
expect allow_gui "$(action 'annotate[@key="org.freedesktop.policykit.exec.allow_gui"]')" true

while read -r lang; do
  [[ -z $lang || $lang == \#* ]] && continue
  for key in Name Comment; do
    english=$(entry "$key")
    want=$(translated "$lang" "$english")
    expect "${key}[$lang]" "$(entry "${key}\[$lang\]")" "$want"
  done
  for element in description message; do
    english=$(action "${element}[not(@xml:lang)]")
    want=$(translated "$lang" "$english")
    expect "${element}[$lang]" "$(action "${element}[@xml:lang='$lang']")" "$want"
  done
done <"$source/po/LINGUAS"
((status == 0)) && echo "PASS: menu entry and polkit action"
exit "$status"
