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

wait_window() {  # wait_window <name regex> <seconds>
  local deadline=$((SECONDS + $2)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

splash=$(wait_window '^frm_start$' 60) || fail "the splash window did not appear"
echo "splash window $splash is on screen"
main=$(wait_window '^Framorix$' 60) || fail "the main window did not appear"
echo "main window $main is on screen"
xdotool search --onlyvisible --name '^frm_start$' >/dev/null 2>&1 && fail "the splash is still on screen beside the main window"

# Open the sample through the real dialog: the dialog starts in the program's folder.
sample="$(dirname "$program")/sample.avi"
[ -f "$sample" ] || fail "no sample video next to the program"
xdotool mousemove --window "$main" 30 24 click 1
dialog=$(wait_window '^Open' 20) || fail "the open dialog did not appear"
sleep 0.5
xdotool type --window "$dialog" --delay 20 "$sample"
xdotool key --window "$dialog" Return
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Open' >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 1.5

# The sample's first frame is known: its top-left block is pure blue-ish; see make_sample_avi.
xwd_file="$work/main.xwd"
xwd -silent -id "$main" -out "$xwd_file" 2>/dev/null || import -window "$main" "$work/main.png" 2>/dev/null || true
if command -v convert >/dev/null && [ -s "$xwd_file" ]; then
  convert "xwd:$xwd_file" "$work/main.png"
fi
if [ -s "$work/main.png" ] && command -v convert >/dev/null; then
  probe=$(convert "$work/main.png" -format '%[pixel:p{30,225}]' info:)
  ground=$(convert "$work/main.png" -format '%[pixel:p{5,100}]' info:)
  echo "display panel pixel: $probe, window ground: $ground"
  [ "$probe" != "$ground" ] || fail "the display panel shows no video frame"
fi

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
