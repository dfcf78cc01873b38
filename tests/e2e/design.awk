# Reads the window's design file (FLUID) and writes, for every named widget,
# a shell array of where it stands, window-relative: DESIGN_Name=(x y w h).
# The scripts that click and read the window take positions from here, so
# the design file stays the one place that says them.
/^[ \t]*Fl_[A-Za-z_]+ [A-Za-z_][A-Za-z0-9_]* [{]/ { name = $2; next }
/^[ \t]*Fl_[A-Za-z_]+ [{]/ { name = ""; next }
name != "" && match($0, /xywh [{][-0-9]+ [-0-9]+ [-0-9]+ [-0-9]+[}]/) {
  box = substr($0, RSTART + 6, RLENGTH - 7)
  printf "declare -ga DESIGN_%s=(%s)\n", name, box
  name = ""
}
