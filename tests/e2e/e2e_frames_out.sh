#!/usr/bin/env bash
# End to end: `framorix FILE` starts with the file open and its frame 0 on display; "Get Frames",
# then "Save All Frames..." from the frame list's context menu writes one PNG file a frame at the
# video's own size, which ImageMagick decodes to the colours of the source frames.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
program=$1
maker=$2
work=$3
need_tools Xvfb xdotool xwininfo xwd convert identify
rm -rf "$work" && mkdir -p "$work/out" "$work/config"

start_xvfb "$work"
trap stop_xvfb EXIT
export XDG_CONFIG_HOME="$work/config"

# 12 frames of 400 x 360: larger than the 350 x 350 the window shows.
video="$work/clip.avi"
"$maker" "$video" 12 400 360 || fail "cannot write the test video"

"$program" "$video" > "$work/program.log" 2>&1 &
app=$!

# FrameColour(n) of the test writer, as ImageMagick writes a pixel: "R,G,B".
colour_of() { local m=$(($1 % 4096)); echo "$(((m & 15) * 16 + 8)),$((((m >> 4) & 15) * 16 + 8)),$((((m >> 8) & 15) * 16 + 8))"; }
pixel() {  # pixel <image> <x> <y>: "R,G,B"
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)],%[fx:int(255*p{$2,$3}.g+0.5)],%[fx:int(255*p{$2,$3}.b+0.5)]" info:
}

# Windows named after the program that are not its 1 x 1 helpers: the context menus.
viewable_popups() {
  local n=0 id name size
  while IFS='|' read -r id name size; do
    [ "$name" = "framorix" ] && [ "$size" != "1x1" ] && viewable "$id" && n=$((n + 1))
  done < <(windows)
  echo "$n"
}
popups_are() { [ "$(viewable_popups)" -eq "$1" ]; }

main=$(wait_window 'Framorix' 593x514 60) || fail "the main window did not appear"
echo "main window $main is on screen"
# The display panel (20, 215) shows frame 0 from its top-left corner: its white corner block, then
# the frame's own colour.
frame_zero_shown() {
  xwd -silent -id "$main" -out "$work/main.xwd" || fail "cannot take a picture of the main window"
  convert "xwd:$work/main.xwd" "$work/main.png" || fail "cannot convert the picture"
  corner=$(pixel "$work/main.png" 40 235)
  inside=$(pixel "$work/main.png" 160 330)
  [ "$corner" = "255,255,255" ] && [ "$inside" = "$(colour_of 0)" ]
}
wait_until 30 frame_zero_shown
echo "display panel: corner $corner, inside $inside (frame 0 is $(colour_of 0))"
[ "$corner" = "255,255,255" ] || fail "the display panel does not show the video's corner"
[ "$inside" = "$(colour_of 0)" ] || fail "the display panel does not show frame 0"

# Get Frames at rate 1: 12 pictures.
xdotool mousemove --window "$main" 90 24 click 1
for _ in $(seq 100); do
  xwd -silent -id "$main" -out "$work/list.xwd" || fail "cannot take a picture of the main window"
  [ "$(convert "xwd:$work/list.xwd" -crop 200x300+370+80 +repage -format '%k' info:)" -gt 20 ] && break
  sleep 0.2
done
wait_until 60 alone "$main" || fail "the capture did not end"
# Right click on the first item, then the menu's third item, Save All Frames...
xdotool mousemove --window "$main" 470 120 click 3
wait_until 20 popups_are 1 || fail "the frame list's menu did not open"
xdotool key Down Down Down Return
dialog=$(wait_window 'Save All Frames' '' 20) || fail "the folder dialog did not appear"
wait_focus "$dialog" 20 || fail "the folder dialog did not get the focus"
xdotool type --window "$dialog" --delay 20 "$work/out"
xdotool key --window "$dialog" Return
# Each file is written under a passing name and renamed when whole: wait for the twelve names.
all_saved() {
  local n
  for n in $(seq 0 11); do [ -f "$(printf '%s/out/clip_%06d.png' "$work" "$n")" ] || return 1; done
  [ "$(ls "$work/out" | wc -l)" -eq 12 ]
}
wait_until 60 all_saved
count=$(ls "$work/out" | wc -l)
echo "$count files written"
[ "$count" -eq 12 ] || { ls -la "$work/out"; fail "expected 12 files"; }
for n in $(seq 0 11); do
  file=$(printf '%s/out/clip_%06d.png' "$work" "$n")
  [ -f "$file" ] || fail "no $file"
  size=$(identify -format '%wx%h' "$file") || fail "ImageMagick cannot read $file"
  [ "$size" = "400x360" ] || fail "$file is $size, not 400x360"
  got=$(pixel "$file" 200 180)
  [ "$got" = "$(colour_of "$n")" ] || fail "$file shows $got at its centre, frame $n is $(colour_of "$n")"
  [ "$(pixel "$file" 10 10)" = "255,255,255" ] || fail "$file lacks the white corner"
  [ "$(pixel "$file" 390 10)" = "255,0,0" ] || fail "$file lacks the red corner"
done
echo "the saved frames are the source frames at full size"

# The Menu key opens the menu once: after Esc no menu is left on screen (a second one opened
# behind the first would stay).
xdotool mousemove --window "$main" 470 215 click 1
xdotool key Menu
wait_until 20 popups_are 1 || fail "the Menu key did not open one menu"
xdotool key Escape
wait_until 20 popups_are 0 || fail "a menu is still on screen after Esc"
echo "the Menu key opens the menu once"

# The folder of the file opened is remembered for the open dialog.
grep -q "$work/" "$work/config/framorix/framorix.ini" || fail "the folder of the file opened is not remembered"

exit_program "$main"
echo "e2e frames out passed"
