# Shared by the end-to-end scripts (sourced): tools, an Xvfb display of the test's own, and
# waiting for the program's windows. The script sets `app` to the program's pid once started.

# A failure shows the end of every log of the run, so that a run elsewhere can be read.
fail() {
  echo "FAIL: $*"
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  local log
  for log in "${work:-/nonexistent}"/*.log; do
    [ -s "$log" ] && { echo "--- ${log##*/}"; tail -n 20 "$log"; }
  done
  exit 1
}

need_tools() {  # need_tools <tool>...: skip the test where one is missing
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

# An Xvfb display of the test's own; sets DISPLAY and xvfb (its pid). The number is drawn at
# random from a high range rather than left to -displayfd: there a new server can take the
# number of one still shutting down, whose last act then removes the new one's socket. A number
# is passed over where its lock file exists or its abstract socket is taken (by a server in
# another mount namespace of a shared machine, which clients would reach first). The display is
# ours once its lock names our server and it takes a client; a server that cannot have the
# number ends, and another is drawn.
start_xvfb() {  # start_xvfb <work dir>
  local attempt n _
  for attempt in 1 2 3 4 5 6; do
    n=$(( 200 + (RANDOM * 32768 + RANDOM + $$) % 30000 ))
    [ -e "/tmp/.X$n-lock" ] && continue
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp 2> "$1/xvfb.log" &
    xvfb=$!
    for _ in $(seq 100); do
      kill -0 "$xvfb" 2>/dev/null || break
      if [ "$(tr -dc 0-9 < "/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb" ] &&
         DISPLAY=":$n" xwininfo -root >/dev/null 2>&1 && kill -0 "$xvfb" 2>/dev/null; then
        export DISPLAY=":$n"
        unset QT_QPA_PLATFORM
        return 0
      fi
      sleep 0.1
    done
    echo "Xvfb on :$n (try $attempt) did not answer"
    stop_xvfb
  done
  fail "Xvfb did not start"
}

# Ends our Xvfb and waits for it, so that its number is free again when the test ends.
stop_xvfb() {
  [ -n "${xvfb:-}" ] || return 0
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=""
}

# Top-level windows as "id|name|WxH" lines; names are compared exactly (xdotool ignores case).
windows() {
  xwininfo -root -children 2>/dev/null |
    sed -n 's/^ *\(0x[0-9a-f]*\) "\([^"]*\)".* \([0-9]*x[0-9]*\)+.*/\1|\2|\3/p'
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
# No window is on screen beside the given one (a capture's progress window has gone).
alone() {  # alone <id>
  local id name size
  while IFS='|' read -r id name size; do
    [ "$((id))" = "$(($1))" ] || [ "$size" = "1x1" ] || ! viewable "$id" || return 1
  done < <(windows)
}

wait_window() {  # wait_window <exact name or empty> <size or empty> <seconds>: prints its id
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

wait_gone() {  # wait_gone <id> [seconds=10]
  local deadline=$((SECONDS + ${2:-10}))
  while [ $SECONDS -lt $deadline ]; do
    viewable "$1" || return 0
    sleep 0.05
  done
  return 1
}

# Keys are typed as the keyboard does (XTEST), so they go to the window that has the input focus:
# wait until the new window has it.
wait_focus() {  # wait_focus <id> <seconds>
  local deadline=$((SECONDS + $2)) want=$(($1))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$want" ] && return 0
    sleep 0.05
  done
  return 1
}

# Runs a check until it holds, for at most the given seconds; its status is the check's last.
wait_until() {  # wait_until <seconds> <command>...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# Answers the open dialog (once it shows) with a name; a completion list may take the first
# Return, so Return goes again while the dialog stays. Fails where the dialog does not take it.
answer_open_dialog() {  # answer_open_dialog <name> [what opened it, for the message]
  local dialog tries _
  dialog=$(wait_window 'Open' '' 20) || fail "${2:-the Open button} did not open the dialog"
  wait_focus "$dialog" 20 || fail "the open dialog did not get the focus"
  xdotool type --window "$dialog" --delay 20 "$1"
  for tries in 1 2 3; do
    xdotool key --window "$dialog" Return
    for _ in $(seq 20); do viewable "$dialog" || return 0; sleep 0.1; done
  done
  wait_gone "$dialog" 10 || fail "the open dialog did not take $1"
}
# Opens a file through the main window's "Open AVI" button and the real dialog.
open_through_dialog() {  # open_through_dialog <main window id> <name>
  xdotool mousemove --window "$1" 30 24 click 1
  answer_open_dialog "$2"
}

# Ends the program with the main window's Exit button and checks it ended with 0.
exit_program() {  # exit_program <main window id>
  xdotool mousemove --window "$1" 349 24 click 1
  wait_program_end
}
wait_program_end() {
  local _
  for _ in $(seq 150); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "the program did not end"
  wait "$app"
  local code=$?
  echo "program ended with exit code $code"
  [ "$code" -eq 0 ] || { cat "$work/program.log"; fail "exit code $code"; }
}
