#!/bin/bash
# The window at the desktop's scale: the real program on Xvfb under openbox, the
# scale set as desktops set it (the Xft.dpi resource, loaded by xrdb before the
# program starts, or GDK_SCALE), in the sandbox.
#   scale.sh CASE --program PATH --cache DIR --xprobe PATH
# CASE is a row of the table at the end.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/lib.sh"
e2e_init "$@"
CASE=${E2E_ARGS[0]-}
ART_DIR=$(cd "$E2E_DIR/../../art" && pwd)

# at V: V pixels of the design at PERCENT, as the program rounds them.
at() {
  echo $((($1 * PERCENT + 50) / 100))
}

expect_window_size() {
  local info width height hints bound
  info=$(xwininfo -id "$MAIN")
  width=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
  height=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
  [[ $width == "$(at 610)" && $height == "$(at 365)" ]] ||
    fail "the window is ${width}x$height, expected $(at 610)x$(at 365)"
  hints=$(xprop -id "$MAIN" WM_NORMAL_HINTS)
  for bound in minimum maximum; do
    grep -qx "[[:space:]]*program specified $bound size: $(at 610) by $(at 365)" <<<"$hints" ||
      fail "the size range is not the window's size: $hints"
  done
}

# expect_icons: the window offers its icons at the design's sizes and, on a
# scaled desktop, at those sizes scaled, each size once.
expect_icons() {
  local want=(16 22 48 64 96) size got
  if ((PERCENT > 100)); then
    for size in 16 22 48 64 96; do
      [[ " ${want[*]} " == *" $(at "$size") "* ]] || want+=("$(at "$size")")
    done
  fi
  got=$(xprop -len 4000000 -id "$MAIN" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' |
    tr -d '()' | awk '$2 == $4 { print $2 }' | sort -n | paste -sd' ')
  [[ $got == "$(printf '%s\n' "${want[@]}" | sort -n | paste -sd' ')" ]] ||
    fail "the window's icons are $got pixels, expected ${want[*]}"
}

# rmse A B: the root mean square difference of two pictures of one size, 0 to 1.
rmse() {
  local out
  out=$(compare -metric RMSE "$1" "$2" null: 2>&1) || true
  sed -n 's/.*(\(.*\))/\1/p' <<<"$out"
}

# expect_sharp_picture: the welcome picture in the window is the SVG source
# rendered at the scaled size (on the pane's white), and much nearer to it
# than the 90 pixel picture enlarged. It stands in the middle of its box
# (35, 30, 95 x 90), as every pane's picture does.
expect_sharp_picture() {
  local size left top shown=$E2E_WORK/picture-shown.png want=$E2E_WORK/picture-render.png
  local blown=$E2E_WORK/picture-enlarged.png near far
  size=$(at 90)
  left=$(($(at 35) + ($(at 130) - $(at 35) - size) / 2))
  top=$(($(at 30) + ($(at 120) - $(at 30) - size) / 2))
  convert "$E2E_WORK/welcome.png" -crop "${size}x$size+$left+$top" +repage "$shown"
  rsvg-convert --width "$size" --height "$size" "$ART_DIR/emblem.svg" |
    convert - -background white -flatten "$want"
  near=$(rmse "$shown" "$want")
  awk -v d="$near" 'BEGIN { exit !(d < 0.02) }' ||
    fail "the picture differs from a render at $size pixels by $near (RMSE)"
  ((PERCENT > 100)) || return 0
  rsvg-convert --width 90 --height 90 "$ART_DIR/emblem.svg" |
    convert - -background white -flatten -resize "${size}x$size!" "$blown"
  far=$(rmse "$shown" "$blown")
  awk -v n="$near" -v f="$far" 'BEGIN { exit !(n * 2 < f) }' ||
    fail "the picture is as near to the 90 pixel one enlarged ($far) as to a render at $size ($near)"
}

run_case() {
  local dpi=$1 gdk=$2 removes=$3
  "$E2E_DIR/populate" sample
  display_start
  [[ $dpi == - ]] || printf 'Xft.dpi:\t%s\n' "$dpi" | xrdb -nocpp -merge
  [[ $gdk == - ]] || PROG_ENV+=("GDK_SCALE=$gdk")
  prog_start
  welcome_shown
  expect_window_size
  expect_icons
  ocr_expect_text "$E2E_WORK/welcome.png" "Removing all Tarvel products"
  expect_sharp_picture
  [[ $removes == yes ]] || return 0
  x_click "$MAIN" "$(at "${REMOVE_AT[0]}")" "$(at "${REMOVE_AT[1]}")"
  OK_AT=("$(at "${OK_AT[0]}")" "$(at "${OK_AT[1]}")")
  remove_end "$SUCCESS_TEXT"
  expect_sample_removed
}

# root_windows: the viewable children of the root window, one id a line.
root_windows() {
  xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | sort
}

# expect_scaled_menu X Y: a right click at the window's X, Y (design pixels)
# opens the list's "Copy all" menu at the scale: one item, its text at the
# scaled size (the menu is some 25 pixels tall for a 14 pixel text, 40 for 28:
# the text's line and a frame and spacing that do not grow).
expect_scaled_menu() {
  local before menu="" deadline height want
  before=$(root_windows)
  xdotool mousemove --window "$MAIN" "$(at "$1")" "$(at "$2")" click 3
  deadline=$((SECONDS + $(patience 15)))
  while [[ -z $menu ]]; do
    ((SECONDS < deadline)) || fail "no menu opened at a right click on the list"
    menu=$(comm -13 <(echo "$before") <(root_windows) | head -n 1)
    sleep 0.1
  done
  height=$(xwininfo -id "$menu" | awk '/^ *Height:/ { print $2 }')
  ocr_expect_text "$(x_snap menu "$menu")" "Copy all"
  xdotool key Escape
  want=$(at 14)
  ((height * 10 >= want * 13 && height <= want * 3)) ||
    fail "the menu is $height pixels tall, for a $want pixel text"
}

# The error pane at the scale: the list's menu, and the dialog of the
# "Technical Support" link, whose address stands in a field as wide as the
# scaled dialog.
run_error_case() {
  local dpi=$1 dialog info width height
  "$E2E_DIR/populate" sample --exit tarvel-agent 1
  display_start
  printf 'Xft.dpi:\t%s\n' "$dpi" | xrdb -nocpp -merge
  prog_start
  welcome_shown
  x_click "$MAIN" "$(at "${REMOVE_AT[0]}")" "$(at "${REMOVE_AT[1]}")"
  x_wait_text "$MAIN" "$ERROR_TEXT" 30
  expect_scaled_menu 380 230
  x_click "$MAIN" "$(at "${SUPPORT_AT[0]}")" "$(at "${SUPPORT_AT[1]}")"
  dialog=$(x_wait_window "Technical Support") || fail "the link's dialog did not appear"
  info=$(xwininfo -id "$dialog")
  width=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
  height=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
  [[ $width == "$(at 440)" && $height == "$(at 130)" ]] ||
    fail "the link's dialog is ${width}x$height, expected $(at 440)x$(at 130)"
  ocr_expect_text "$(x_snap link-dialog "$dialog")" "paste it into your web browser"
  x_key "$dialog" Return
  x_click "$MAIN" "$(at "${ERROR_OK_AT[0]}")" "$(at "${ERROR_OK_AT[1]}")"
  prog_wait 15
  expect_status 1
}

# case          Xft.dpi  GDK_SCALE  screen     scale%  Remove clicked
CASES="
dpi-96          96       -          1600x1000  100     yes
dpi-144         144      -          1600x1000  150     yes
dpi-192         192      -          1600x1000  200     yes
gdk-scale       -        2          1600x1000  200     no
small-screen    192      -          1024x768   150     no
error-dpi-96    96       -          1600x1000  100     error
error-dpi-192   192      -          1600x1000  200     error
"
e2e_case_row
read -r _ dpi gdk screen PERCENT removes <<<"$ROW"

e2e_require_tools unshare Xvfb xdpyinfo xdotool xwininfo xrdb import convert compare \
  rsvg-convert tesseract rpm rpmbuild
e2e_enter_sandbox
XVFB_SCREEN=${screen}x24
if [[ $removes == error ]]; then run_error_case "$dpi"; else run_case "$dpi" "$gdk" "$removes"; fi
echo "PASS: scale $CASE"
