#!/usr/bin/env bash
# End to end: under Xvfb the about and preview windows are dialogs of the main window (transient
# for it, with the caption buttons their layouts give), Alt+O and Esc close the about window and
# Esc closes the preview.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
program=$1
work=$2
need_tools Xvfb xdotool xwininfo xprop
rm -rf "$work" && mkdir -p "$work"

start_xvfb "$work"
trap stop_xvfb EXIT

"$program" > "$work/program.log" 2>&1 &
app=$!

# The window-manager functions a window allows (_MOTIF_WM_HINTS: flags, functions, ...).
functions() {
  xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= *\(0x[0-9a-f]*\), *\(0x[0-9a-f]*\),.*/\1 \2/p'
}
transient_for() { xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*# *\(0x[0-9a-f]*\).*/\1/p'; }

main=$(wait_window 'Framorix' '' 60) || fail "the main window did not appear"
echo "main window $main is on screen"
wait_focus "$main" 20 || fail "the main window did not get the focus"

open_about() {
  xdotool mousemove --window "$main" 263 24 click 1
  about=$(wait_window 'About ...' '' 20) || fail "the about window did not appear"
  wait_focus "$about" 20 || fail "the about window did not get the focus"
}

open_about
[ "$(transient_for "$about")" = "$main" ] || fail "the about window is not transient for the main window"
read -r flags funcs < <(functions "$about")
echo "about window: motif flags $flags, functions $funcs"
# Functions given (flag 1) and none of close (0x20), minimise (0x08), maximise (0x10).
[ $((flags & 1)) -eq 1 ] && [ $((funcs & 0x39)) -eq 0 ] || fail "the about window allows caption buttons"
xdotool key alt+o
wait_gone "$about" 10 || fail "Alt+O did not close the about window"
echo "Alt+O pressed OK"

open_about
wait_focus "$about" 20 || fail "the about window did not get the focus"
xdotool key Escape
wait_gone "$about" 10 || fail "Esc did not close the about window"
echo "Esc closed the about window"

xdotool mousemove --window "$main" 177 24 click 1
preview=$(wait_window 'Preview' '' 20) || fail "the preview did not appear"
wait_focus "$preview" 20 || fail "the preview did not get the focus"
[ "$(transient_for "$preview")" = "$main" ] || fail "the preview is not transient for the main window"
read -r flags funcs < <(functions "$preview")
echo "preview: motif flags $flags, functions $funcs"
# Close only: no minimise or maximise.
[ $((flags & 1)) -eq 1 ] && [ $((funcs & 0x20)) -ne 0 ] && [ $((funcs & 0x18)) -eq 0 ] ||
  fail "the preview's caption buttons are not its close box alone"
xdotool key Escape
wait_gone "$preview" 10 || fail "Esc did not close the preview"
echo "Esc closed the preview"

exit_program "$main"
echo "e2e keys passed"
