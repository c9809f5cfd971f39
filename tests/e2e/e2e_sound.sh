#!/usr/bin/env bash
# End to end, sound: a PulseAudio server of the test's own with a null sink stands in for the
# desktop's sound server. The real program under Xvfb opens a tone video through the real dialog
# and plays it with the player's Play button; the tone recorded from the sink's monitor must be
# 1 kHz and about as long as the played frames. A sound-only file does the same with its display
# panel left empty.
set -uo pipefail
source "$(dirname "$0")/e2e_lib.sh"
program=$1
tone_tool=$2
work=$3
need_tools pulseaudio parec pactl
need_tools Xvfb xdotool xwininfo xwd convert compare
rm -rf "$work" && mkdir -p "$work"
runtime=$(mktemp -d /tmp/framorix-sound.XXXXXX)
chmod 700 "$runtime"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT

# The sound server: ours alone, reached only through the variables below.
export XDG_RUNTIME_DIR=$runtime
export HOME=$runtime
export PULSE_SERVER=unix:$runtime/pulse/native
mkdir -p "$runtime/pulse"
pulseaudio --system=false --daemonize=no --exit-idle-time=-1 -n --use-pid-file=false \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$runtime/pulse/native" \
  --load="module-null-sink sink_name=framorix_null rate=48000 channels=1" \
  --log-target=stderr > "$work/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "pulseaudio did not start"
pactl set-default-sink framorix_null >/dev/null 2>&1

# 50 frames at 25 fps: two seconds of tone.
"$tone_tool" write "$work/tone.avi" 50 25 || fail "cannot write the tone video"
"$tone_tool" write "$work/voice.avi" 50 25 audio-only || fail "cannot write the sound-only file"

start_xvfb "$work"
pids+=($xvfb)

"$program" > "$work/program.log" 2>&1 &
app=$!
pids+=($app)


main=$(wait_window 'Framorix' 593x514 60) || fail "the main window did not appear"

shot() {  # shot <name>: the main window as $work/<name>.png
  xwd -silent -id "$main" -out "$work/main.xwd" || fail "cannot take a picture of the main window"
  convert "xwd:$work/main.xwd" "$work/$1.png" || fail "cannot convert the picture"
}
differ() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | sed 's/ .*//'; }
# Opens a file and waits until the window shows it: its picture has changed, and settled (two
# pictures a moment apart agree).
open_file() {
  shot before
  open_through_dialog "$main" "$1"
  opened() {
    shot after
    sleep 0.2
    shot again
    [ "$(differ before after)" -gt 0 ] && [ "$(differ after again)" -eq 0 ]
  }
  wait_until 30 opened || fail "the window did not show $1"
}

panel_colours() {
  shot main
  convert "$work/main.png" -crop 300x260+26+221 +repage -format '%k' info:
}

# The player's buttons, 28 pixels each from the player's left edge: Play, Pause, ...
play_button() { xdotool mousemove --window "$main" 372 498 click 1; }
pause_button() { xdotool mousemove --window "$main" 400 498 click 1; }

# Records the sink's monitor while the given commands run, then measures the tone.
record() {  # record <name> <command>...
  local name=$1
  shift
  recording="$work/$name.raw"
  parec -d framorix_null.monitor --latency-msec=20 --format=s16le --rate=48000 --channels=1 --raw \
    > "$recording" 2> "$work/$name.parec.log" &
  local rec=$!
  # The monitor gives silence until the tone comes: the recording runs once samples arrive.
  wait_until 20 test -s "$recording" || fail "$name: nothing is recorded from the sink's monitor"
  "$@"
  kill "$rec" 2>/dev/null
  wait "$rec" 2>/dev/null
  read -r span loud hz _ < <("$tone_tool" measure "$recording" 48000)
  echo "$name: tone from first to last ${span} ms, sounding ${loud} ms, at ${hz} Hz"
  awk -v f="${hz:-0}" 'BEGIN { exit !(f > 990 && f < 1010) }' || fail "$name: the tone is ${hz} Hz, not 1000"
}
about() {  # about <what> <value> <expected ms>
  [ "${2:-0}" -ge $(($3 - 150)) ] && [ "${2:-0}" -le $(($3 + 150)) ] || fail "$1 is $2 ms, not about $3"
}

# The tone has been heard for at least the given time, and half a second of quiet follows it.
tone_over() {  # tone_over <loud ms>
  local span loud hz quiet
  read -r span loud hz quiet < <("$tone_tool" measure "$recording" 48000)
  [ "${loud:-0}" -ge "$1" ] && [ "${quiet:-0}" -ge 500 ]
}
play_until_quiet() {
  play_button
  wait_until 20 tone_over 10 || echo "the tone did not end"
}
# The whole file with the Play button: its 50 frames, two seconds of tone.
play_and_record() {  # play_and_record <name>
  record "$1" play_until_quiet
  about "$1: the tone's length" "$span" 2000
  about "$1: the sounding time" "$loud" 2000
}

open_file "$work/tone.avi"
colours=$(panel_colours)
[ "$colours" -gt 3 ] || fail "the display panel shows no frame of the tone video"
play_and_record tone
# Pause silences at once and Play goes on where it was: the same two seconds, with a gap. The
# server may take a moment to start a stream, so the pause waits until the tone is heard.
loud_ms() { "$tone_tool" measure "$recording" 48000 | cut -d' ' -f2; }
heard() { [ "$(loud_ms)" -ge "$1" ]; }
pause_when_heard() {
  play_button
  wait_until 20 heard 600
  pause_button
  # The pause itself: the gap the recording is to show.
  sleep 1.5
  local before
  before=$(loud_ms)
  play_button
  # Heard on past what came before the pause, then ended.
  wait_until 20 tone_over $((before + 200)) || echo "the tone did not end"
}
record paused pause_when_heard
about "paused: the sounding time" "$loud" 2000
[ "${span:-0}" -ge $((loud + 1200)) ] || fail "paused: the tone went on through the pause (${span} ms in all)"

open_file "$work/voice.avi"
colours=$(panel_colours)
echo "the display panel shows $colours colours for the sound-only file"
[ "$colours" -le 3 ] || fail "the display panel is not empty for the sound-only file"
play_and_record voice

grep -q "cannot be played" "$work/program.log" && fail "the program said the sound cannot be played"

exit_program "$main"
echo "e2e sound passed"
