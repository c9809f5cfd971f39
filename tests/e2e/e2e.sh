#!/usr/bin/env bash
# End to end: the real program starts under Xvfb, shows its splash and then the main window,
# opens the sample video through the real dialog and shows its first frame; "Exit" ends it with 0.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
program=$1
work=$2
need_tools Xvfb xdotool xwininfo
rm -rf "$work" && mkdir -p "$work"

start_xvfb "$work"
trap stop_xvfb EXIT

"$program" > "$work/program.log" 2>&1 &
app=$!

# The splash has no caption; it is the borderless 179 x 220 window.
splash=$(wait_window '' 179x220 60) || fail "the splash window did not appear"
echo "splash window $splash is on screen"
main=$(wait_window 'Framorix' 593x514 60) || fail "the main window did not appear"
echo "main window $main is on screen"
viewable "$splash" && fail "the splash is still on screen beside the main window"

# Open the sample through the real dialog: the dialog starts in the program's folder.
sample="$(dirname "$program")/sample.avi"
[ -f "$sample" ] || fail "no sample video next to the program"
open_through_dialog "$main" "$sample"

# The sample's first frame is a colour wash: the display panel then holds many colours, an empty
# panel only its face and bevel.
for _ in $(seq 100); do
  xwd -silent -id "$main" -out "$work/main.xwd" || fail "cannot take a picture of the main window"
  convert "xwd:$work/main.xwd" "$work/main.png" || fail "cannot convert the picture"
  colours=$(convert "$work/main.png" -crop 150x110+25+220 +repage -format '%k' info:)
  [ "$colours" -gt 50 ] && break
  sleep 0.2
done
echo "the display panel shows $colours colours"
[ "$colours" -gt 50 ] || fail "the display panel shows no video frame"

exit_program "$main"
echo "e2e passed"
