#!/usr/bin/env bash
# End to end: the real program under Xvfb opens an MP4 (H.264 with B frames) through the real
# dialog, lists its facts under the heading for such files and shows its frame 0.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
program=$1
maker=$2
work=$3
need_tools Xvfb xdotool xwininfo xwd convert compare
rm -rf "$work" && mkdir -p "$work"

clip="$work/clip.mp4"
if ! "$maker" "$clip" mp4 libx264 30 160 120 3 > "$work/maker.log" 2>&1; then
  if grep -q "no encoder" "$work/maker.log"; then echo "SKIP: no libx264 encoder"; exit 77; fi
  cat "$work/maker.log"
  fail "cannot write the MP4 fixture"
fi

start_xvfb "$work"
trap stop_xvfb EXIT

"$program" > "$work/program.log" 2>&1 &
app=$!

main=$(wait_window 'Framorix' 593x514 60) || fail "the main window did not appear"
echo "main window $main is on screen"

picture() {  # picture <name>: the main window as $work/<name>.png
  xwd -silent -id "$main" -out "$work/main.xwd" || fail "cannot take a picture of the main window"
  convert "xwd:$work/main.xwd" "$work/$1.png" || fail "cannot convert the picture"
}
# Opens a file and takes the window's picture once the open shows in it: the picture has
# settled (the dialog's pixels repainted), the information list holds its fact lines under a
# heading other than the one before (0: none), and the check given holds; the checks that
# follow say what is wrong where it never does.
open_file() {  # open_file <file> <picture name> <heading width before> [check...]
  local file=$1 name=$2 before=$3
  shift 3
  open_through_dialog "$main" "$file"
  shown() {
    picture "$name"
    sleep 0.2
    picture "$name-again"
    [ "$(compare -metric AE "$work/$name.png" "$work/$name-again.png" null: 2>&1 | sed 's/ .*//')" -eq 0 ] || return 1
    local lines width
    read -r lines width < <(text_lines "$name")
    [ "$lines" -eq 6 ] && [ "$width" -ne "$before" ] && { [ $# -eq 0 ] || "$@"; }
  }
  wait_until 30 shown "$@" || echo "the window did not settle on the opened file"
}

# The information list (338 x 137 at 7,52, items 19 pixels high): the width of the dark text in
# an item's row (0 for none).
text_width() {  # text_width <picture> <item> <left>
  local y=$((54 + 19 * $2)) w
  w=$(convert "$work/$1.png" -crop "$((300 - $3))x17+$3+$y" +repage -colorspace gray -threshold 50% \
      -bordercolor white -border 1 -trim -format '%w %h' info: 2>/dev/null)
  # An empty crop trims to a single pixel.
  case "$w" in "1 1"|"") echo 0 ;; *) echo "${w%% *}" ;; esac
}
text_lines() {  # the heading's width and how many of the visible fact lines hold text
  local heading lines=0 i
  heading=$(text_width "$1" 0 10)
  for i in 1 2 3 4 5 6; do [ "$(text_width "$1" "$i" 32)" -gt 20 ] && lines=$((lines + 1)); done
  echo "$lines $heading"
}
pixel() { convert "$work/$1.png" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }
near() {  # near "r,g,b" r g b
  local IFS=,; set -- $1 "$2" "$3" "$4"
  local d1=$(( $1 - $4 )) d2=$(( $2 - $5 )) d3=$(( $3 - $6 ))
  [ ${d1#-} -le 12 ] && [ ${d2#-} -le 12 ] && [ ${d3#-} -le 12 ]
}

# The AVI sample first: its heading is the shorter "AVI file info:".
# The sample's first frame is a colour wash: the display panel then holds many colours.
wash() { [ "$(convert "$work/avi.png" -crop 150x110+25+220 +repage -format '%k' info:)" -gt 50 ]; }
open_file "$(dirname "$program")/sample.avi" avi 0 wash
read -r avi_lines avi_width < <(text_lines avi)
echo "AVI: heading $avi_width pixels wide, $avi_lines fact lines on show"

frame_zero() {
  near "$(pixel mp4 100 275)" 8 8 8 && near "$(pixel mp4 25 220)" 255 255 255 && near "$(pixel mp4 175 220)" 255 0 0
}
open_file "$clip" mp4 "$avi_width" frame_zero
read -r mp4_lines mp4_width < <(text_lines mp4)
echo "MP4: heading $mp4_width pixels wide, $mp4_lines fact lines on show"
[ "$mp4_lines" -eq 6 ] || fail "the information list shows $mp4_lines lines, not the facts"
[ "$mp4_width" -gt "$avi_width" ] || fail "the heading is not the longer \"Video file info:\""
grep -q "Cannot open" "$work/program.log" && fail "the program reported a failure"

# Frame 0 at the panel's top-left (20,215), 160 x 120: centre (8,8,8), corners white and red.
centre=$(pixel mp4 100 275); top_left=$(pixel mp4 25 220); top_right=$(pixel mp4 175 220)
echo "frame shown: centre $centre, top-left $top_left, top-right $top_right"
near "$centre" 8 8 8 || fail "the panel does not show frame 0 (centre $centre)"
near "$top_left" 255 255 255 || fail "the top-left corner block is wrong ($top_left)"
near "$top_right" 255 0 0 || fail "the top-right corner block is wrong ($top_right)"

exit_program "$main"
echo "e2e containers passed"
