#!/usr/bin/env bash
# End to end: the real program starts under Xvfb, shows its splash and then the main window,
# opens the sample video through the real dialog and shows its first frame; "Exit" ends it with 0.
set -uo pipefail
program=$1
work=$2
for tool in Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work"

fail() { echo "FAIL: $*"; [ -n "${app:-}" ] && kill "$app" 2>/dev/null; exit 1; }

# Xvfb picks a free display itself and tells us which.
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM

"$program" > "$work/program.log" 2>&1 &
app=$!

# Top-level windows as "id name WxH" lines; names are compared exactly (xdotool ignores case).
windows() {
  xwininfo -root -children 2>/dev/null |
    sed -n 's/^ *\(0x[0-9a-f]*\) "\([^"]*\)".* \([0-9]*x[0-9]*\)+.*/\1|\2|\3/p'
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }

wait_window() {  # wait_window <exact name or empty> <size or empty> <seconds>
  local deadline=$((SECONDS + $3)) id name size
  while [ $SECONDS -lt $deadline ]; do
    while IFS='|' read -r id name size; do
      { [ -z "$1" ] || [ "$name" = "$1" ]; } && { [ -z "$2" ] || [ "$size" = "$2" ]; } &&
        viewable "$id" && { echo "$id"; return 0; }
    done < <(windows)
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# The splash has no caption; it is the borderless 179 x 220 window.
splash=$(wait_window '' 179x220 60) || fail "the splash window did not appear"
echo "splash window $splash is on screen"
main=$(wait_window 'Framorix' 593x514 60) || fail "the main window did not appear"
echo "main window $main is on screen"
viewable "$splash" && fail "the splash is still on screen beside the main window"

# Open the sample through the real dialog: the dialog starts in the program's folder.
sample="$(dirname "$program")/sample.avi"
[ -f "$sample" ] || fail "no sample video next to the program"
xdotool mousemove --window "$main" 30 24 click 1
dialog=$(wait_window 'Open' '' 20) || fail "the open dialog did not appear"
sleep 0.5
xdotool type --window "$dialog" --delay 20 "$sample"
xdotool key --window "$dialog" Return
for _ in $(seq 100); do
  viewable "$dialog" || break
  sleep 0.1
done
sleep 1.5

# The sample's first frame is a colour wash: the display panel then holds many colours, an empty
# panel only its face and bevel.
xwd -silent -id "$main" -out "$work/main.xwd" || fail "cannot take a picture of the main window"
convert "xwd:$work/main.xwd" "$work/main.png" || fail "cannot convert the picture"
colours=$(convert "$work/main.png" -crop 150x110+25+220 +repage -format '%k' info:)
echo "the display panel shows $colours colours"
[ "$colours" -gt 50 ] || fail "the display panel shows no video frame"

xdotool mousemove --window "$main" 349 24 click 1
for _ in $(seq 150); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
  fail "the program did not end after Exit"
fi
wait "$app"
code=$?
echo "program ended with exit code $code"
[ "$code" -eq 0 ] || { cat "$work/program.log"; exit 1; }
echo "e2e passed"
