#!/usr/bin/env bash
# End to end, the preview by keys: the real program under Xvfb opens the sample with Ctrl+O,
# samples it with Ctrl+G and opens the preview with Ctrl+P. There "+" three times shows what the
# zoom button pressed three times shows (the picture at 400 % and "Zoom: 400%"), and Right what
# the next-frame button shows; Ctrl+Q ends the program with 0.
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

# Keys as the keyboard sends them, to the window given the focus.
keys() {
  local w=$1
  shift
  xdotool windowfocus --sync "$w" 2>/dev/null
  wait_focus "$w" 20 || fail "window $w did not get the focus"
  xdotool key --delay 150 "$@"
}
shot() {  # shot <window> <name>: the picture of the window as a PNG
  xwd -silent -id "$1" -out "$work/$2.xwd" || fail "cannot take a picture of the window"
  convert "xwd:$work/$2.xwd" "$work/$2.png" || fail "cannot convert the picture"
}
crop() { convert "$work/$1.png" -crop "$2" +repage "$work/$1-$3.png"; }
differ() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | sed 's/ .*//'; }
# The window's picture once it has settled: two pictures a moment apart agree.
settled_shot() {  # settled_shot <window> <name>
  settled() {
    shot "$1" "$2"
    sleep 0.2
    shot "$1" "$2-again"
    [ "$(differ "$2" "$2-again")" -eq 0 ]
  }
  wait_until 30 settled "$@" || fail "the picture of window $1 did not settle"
}
panel_shows_frame() {
  shot "$main" main
  [ "$(convert "$work/main.png" -crop 150x110+25+220 +repage -format '%k' info:)" -gt 50 ]
}

main=$(wait_window 'Framorix' '' 60) || fail "the main window did not appear"
sample="$(dirname "$program")/sample.avi"
[ -f "$sample" ] || fail "no sample video next to the program"

keys "$main" ctrl+o
answer_open_dialog "$sample" Ctrl+O
wait_until 30 panel_shows_frame || fail "Ctrl+O did not show the sample's first frame"

keys "$main" ctrl+g
# The frame list fills with thumbnails.
for _ in $(seq 100); do
  shot "$main" main
  colours=$(convert "$work/main.png" -crop 200x300+370+80 +repage -format '%k' info:)
  [ "$colours" -gt 20 ] && break
  sleep 0.2
done
[ "$colours" -gt 20 ] || fail "Ctrl+G did not fill the frame list"
wait_until 60 alone "$main" || fail "the capture did not end"
settled_shot "$main" main
xdotool mousemove --window "$main" 420 110 click 1

# The reference: the preview's own buttons.
open_preview() {
  keys "$main" ctrl+p
  prev=$(wait_window 'Preview' '' 20) || fail "Ctrl+P did not open the preview"
  wait_focus "$prev" 20 || fail "the preview did not get the focus"
  read -r pw ph < <(xwininfo -id "$prev" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
  tools=$((pw - 13))
  # The pointer rests on the tool bar below its buttons, off the picture.
  xdotool mousemove --window "$prev" "$tools" $((ph - 60))
}
picture_and_status() {  # the scroll box and the status bar of a shot
  crop "$1" "$((pw - 30))x$((ph - 20))+0+0" box
  crop "$1" "${pw}x14+0+$((ph - 15))" status
}
# Takes the preview's picture until the check holds of it (the checks that follow say what is
# wrong where it never does).
shot_until() {  # shot_until <name> <check>...
  local name=$1
  shift
  taken() { settled_shot "$prev" "$name"; picture_and_status "$name"; "$@"; }
  wait_until 30 taken "$@" || true
}
changed() { [ "$(differ "$1" "$2")" -gt 0 ]; }
alike() { [ "$(differ "$1" "$2")" -eq 0 ]; }
open_preview
echo "preview $prev is ${pw}x${ph}"
settled_shot "$prev" at100; picture_and_status at100
for y in 10 10 10; do xdotool mousemove --window "$prev" "$tools" "$y" click 1; done
xdotool mousemove --window "$prev" "$tools" $((ph - 60))
shot_until button400 changed at100-status button400-status
xdotool mousemove --window "$prev" "$tools" 70 click 1
xdotool mousemove --window "$prev" "$tools" $((ph - 60))
shot_until buttonnext changed button400-box buttonnext-box
xdotool mousemove --window "$prev" "$tools" 90 click 1
wait_gone "$prev" || fail "Exit did not close the preview"

[ "$(differ at100-status button400-status)" -gt 0 ] || fail "the zoom button did not change the status text"
[ "$(differ at100-box button400-box)" -gt 0 ] || fail "the zoom button did not magnify the picture"
[ "$(differ button400-box buttonnext-box)" -gt 0 ] || fail "the next-frame button showed the same picture"

# The same by keys.
open_preview
settled_shot "$prev" key100; picture_and_status key100
[ "$(differ at100-status key100-status)" -eq 0 ] || fail "the preview did not start again at 100 %"
keys "$prev" plus plus plus
xdotool mousemove --window "$prev" "$tools" $((ph - 60))
shot_until key400 alike button400-box key400-box
[ "$(differ button400-status key400-status)" -eq 0 ] || fail "+ three times does not show Zoom: 400%"
[ "$(differ button400-box key400-box)" -eq 0 ] || fail "+ three times does not show the picture at 400 %"
echo "+ three times: Zoom: 400%"
keys "$prev" Right
shot_until keynext alike buttonnext-box keynext-box
[ "$(differ buttonnext-box keynext-box)" -eq 0 ] || fail "Right does not show the next frame"
[ "$(differ buttonnext-status keynext-status)" -eq 0 ] || fail "Right changed the zoom"
echo "Right: the next frame"
xdotool mousemove --window "$prev" "$tools" 90 click 1
wait_gone "$prev" || fail "Exit did not close the preview"

keys "$main" ctrl+q
wait_program_end
echo "e2e preview passed"
