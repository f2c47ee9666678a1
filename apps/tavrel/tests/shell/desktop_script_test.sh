#!/usr/bin/env bash
# scripts/desktop on a virtual display: after the set-up it starts the
# desktop program, whose window "Tavrel" appears; then the program is ended.
# Arguments: the checkout and the preset of the build under test. The wait
# covers a set-up that still has to build (TAVREL_DESKTOP_WAIT seconds, 280
# by default, within the test's time limit).
set -euo pipefail
root=$1
export TAVREL_PRESET=$2
wait_secs=${TAVREL_DESKTOP_WAIT:-280}
work=$(mktemp -d)
xvfb=0
app=0
cleanup() {
  # The program runs in a process group of its own: the set-up's build too.
  [ "$app" -eq 0 ] || kill -- "-$app" 2>/dev/null || true
  [ "$xvfb" -eq 0 ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The window's settings go to this run's own data folder.
export XDG_DATA_HOME="$work/data"

# The server writes its display number once it listens; the window starts
# only when that server answers a client. A server that loses its display
# number to another starting at the same moment ends at once: another is
# started. Without -noreset every poll below would reset the server when it
# ends, under the window's first connection.
display_up() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -s "$work/display" ] || return 1
  export DISPLAY=":$(head -1 "$work/display")"
  for _ in $(seq 100); do
    xwininfo -root >/dev/null 2>&1 && return 0
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
for attempt in 1 2 3; do
  display_up && break
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=0
  : >"$work/display"
  [ "$attempt" -lt 3 ] || { echo "the virtual display did not start (package xvfb)"; exit 1; }
done

setsid "$root/scripts/desktop" >"$work/log" 2>&1 &
app=$!
for _ in $(seq $((wait_secs * 10))); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Tavrel"'; then
    echo "scripts/desktop opened the window \"Tavrel\""
    exit 0
  fi
  if ! kill -0 "$app" 2>/dev/null; then
    echo "scripts/desktop ended without a window (the virtual display $DISPLAY is $(kill -0 "$xvfb" 2>/dev/null && echo running || echo gone)):"
    tail -40 "$work/log"
    exit 1
  fi
  sleep 0.1
done
echo "no window \"Tavrel\" after $wait_secs seconds:"
tail -40 "$work/log"
exit 1
