#!/bin/bash
# The installed layout: `cmake --install` into a staging directory (DESTDIR),
# then the staged program run from /opt/tarvel in the sandbox, in German.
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
[[ -d $BUILD ]] || fail "no build directory (--build)"
SOURCE=$(cd "$E2E_DIR/../.." && pwd)
PREFIX=/opt/tarvel

# ---- what is installed before the program runs

setup_none() { :; }

setup_sample() {
  "$E2E_DIR/populate" sample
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

# Nothing to remove: the alert says so in German.
expect_alert() {
  local alert
  alert=$(x_wait_alert) || fail "no alert box appeared"
  x_screenshot "$E2E_WORK/alert.png" "$alert"
  x_expect_text "$alert" "Keine zu entfernende Software gefunden"
  x_key "$alert" Return
  prog_wait
  expect_status 1
}

# ---- steps

# Exactly the program and one catalog per language, the catalogs the ones
# the build made.
install_staged() {
  STAGE=$E2E_WORK/stage
  DESTDIR=$STAGE cmake --install "$BUILD" >"$E2E_WORK/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$E2E_WORK/install.log")"
  local lang want=("$PREFIX/bin/tuv-uninstall") got
  [[ -x $STAGE$PREFIX/bin/tuv-uninstall ]] || fail "no executable $PREFIX/bin/tuv-uninstall"
  while read -r lang; do
    [[ -z $lang || $lang == \#* ]] && continue
    want+=("$PREFIX/share/locale/$lang/LC_MESSAGES/tuv.mo")
    cmp -s "$STAGE$PREFIX/share/locale/$lang/LC_MESSAGES/tuv.mo" \
      "$BUILD/locale/$lang/LC_MESSAGES/tuv.mo" ||
      fail "share/locale/$lang/LC_MESSAGES/tuv.mo is missing or not the build's catalog"
  done <"$SOURCE/po/LINGUAS"
  got=$(cd "$STAGE" && find . -type f -printf '/%P\n' | sort)
  [[ $got == "$(printf '%s\n' "${want[@]}" | sort)" ]] ||
    fail "installed files differ from the expected layout: $got"
}

# The sandbox's /opt/tarvel gets the staged tree; bin/ holds no catalogs, so
# the program must find them in share/locale.
place_installed() {
  e2e_assert_sandboxed
  cp -a "$STAGE$PREFIX/." "$PREFIX/"
  [[ ! -e $PREFIX/bin/locale ]] || fail "$PREFIX/bin/locale exists"
}

# As a user would: the installed path, and LANG with nothing overriding it.
start_installed() {
  TUV_PROGRAM=$PREFIX/bin/tuv-uninstall
  PROG_ENV=(LC_ALL= LANG="$1" LOCPATH="$LOCALES")
  prog_start
}

# case       LANG          setup    expectation
CASES="
de-window    de_DE.UTF-8   sample   window
de-nothing   de_DE.UTF-8   none     alert
"
row=$(awk -v c="$CASE" '$1 == c' <<<"$CASES")
[[ -n $CASE && -n $row ]] || fail "unknown case '$CASE'"
read -r _ lang setup expect <<<"$row"

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")
if [[ $prefix != "$PREFIX" ]]; then
  echo "SKIP: the build installs into $prefix, not $PREFIX" >&2
  exit 77
fi
e2e_require_tools unshare Xvfb xdpyinfo xdotool xwininfo import tesseract rpm rpmbuild \
  cmake localedef locale
e2e_enter_sandbox
install_staged
place_installed
make_locale
"setup_$setup"
xvfb_start
x_watch_start
start_installed "$lang"
"expect_$expect"
echo "PASS: install $CASE"
