#!/usr/bin/env bash
# End to end: under Xvfb the real program samples every fifth frame of the sample video, and the
# mouse wheel over the frame list scrolls it three items a notch, down and back up.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
program=$1
work=$2
need_tools Xvfb xdotool xwininfo xwd convert compare
rm -rf "$work" && mkdir -p "$work"

start_xvfb "$work"
trap stop_xvfb EXIT

"$program" > "$work/program.log" 2>&1 &
app=$!

# The frame list's items as the main window shows them (inside the list's 2-pixel border, left
# of its scroll bar): 200 x 376 pixels, four items of 94.
shoot_list() {  # shoot_list <name>
  xwd -silent -id "$main" -out "$work/$1.xwd" || fail "cannot take a picture of the main window"
  convert "xwd:$work/$1.xwd" -crop 200x376+360+74 +repage "$work/$1.png" || fail "cannot convert the picture"
}
same() {  # same <a.png> <b.png>: no pixel differs
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1)
  [ "$n" = "0" ]
}

main=$(wait_window 'Framorix' '' 60) || fail "the main window did not appear"
echo "main window $main is on screen"
wait_focus "$main" 20 || fail "the main window did not get the focus"

sample="$(dirname "$program")/sample.avi"
[ -f "$sample" ] || fail "no sample video next to the program"
open_through_dialog "$main" "$sample"
# The sample's first frame is a colour wash: the display panel then holds many colours.
panel_shows_frame() {
  xwd -silent -id "$main" -out "$work/main.xwd" || fail "cannot take a picture of the main window"
  [ "$(convert "xwd:$work/main.xwd" -crop 150x110+25+220 +repage -format '%k' info:)" -gt 50 ]
}
wait_until 30 panel_shows_frame || fail "the display panel shows no video frame"

# Every fifth frame: 20 pictures, more than the list shows at once.
xdotool mousemove --window "$main" 520 474 click --repeat 3 1
xdotool key --window "$main" ctrl+a
xdotool type --window "$main" --delay 30 "5"
xdotool key --window "$main" Tab
shoot_list empty
xdotool mousemove --window "$main" 91 24 click 1
for _ in $(seq 150); do
  sleep 0.2
  shoot_list sampled
  same "$work/empty.png" "$work/sampled.png" || break
done
# The thumbnails are all painted once the list shows pictures and two of its pictures agree (a
# slow capture keeps it blank meanwhile, behind its progress window).
list_settled() {
  shoot_list before
  sleep 0.2
  shoot_list again
  same "$work/before.png" "$work/again.png" &&
    [ "$(convert "$work/before.png" -format '%k' info:)" -gt 20 ]
}
wait_until 60 alone "$main" || fail "the capture did not end"
wait_until 60 list_settled
colours=$(convert "$work/before.png" -format '%k' info:)
echo "the frame list shows $colours colours"
[ "$colours" -gt 20 ] || fail "the frame list shows no pictures after sampling"

# One notch down over the items: the fourth item (at 282) comes to the top.
xdotool mousemove --window "$main" 420 200
xdotool click 5
convert "$work/before.png" -crop 200x94+0+282 +repage "$work/item3_before.png"
fourth_on_top() {
  shoot_list after
  convert "$work/after.png" -crop 200x94+0+0 +repage "$work/item3_after.png"
  same "$work/item3_before.png" "$work/item3_after.png"
}
wait_until 20 fourth_on_top
same "$work/before.png" "$work/after.png" && fail "the wheel did not scroll the frame list"
same "$work/item3_before.png" "$work/item3_after.png" || fail "one notch did not move the list by three items"
echo "one notch down moved the frame list by three items"

# Back up: the list looks as before.
xdotool click 4
as_before() {
  shoot_list back
  same "$work/before.png" "$work/back.png"
}
wait_until 20 as_before || fail "one notch up did not bring the list back"
echo "one notch up brought it back"

exit_program "$main"
echo "e2e wheel passed"
