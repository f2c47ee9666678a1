#!/usr/bin/env bash
# scripts/desktop on a virtual display: after the set-up it starts the
# desktop program, whose window "Tavrel" appears; then the window is closed.
# Arguments: the checkout and the preset of the build under test.
set -euo pipefail
root=$1
export TAVREL_PRESET=$2
work=$(mktemp -d)
xvfb=0
app=0
cleanup() {
  [ "$app" -eq 0 ] || kill "$app" 2>/dev/null || true
  [ "$xvfb" -eq 0 ] || kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The settings and data folders of this run only.
export HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

# The server writes its display number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "the virtual display did not start (package xvfb)"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

"$root/scripts/desktop" >"$work/log" 2>&1 &
app=$!
# The set-up finds everything built; the window follows.
for _ in $(seq 1200); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Tavrel"'; then
    echo "scripts/desktop opened the window \"Tavrel\""
    exit 0
  fi
  if ! kill -0 "$app" 2>/dev/null; then
    echo "scripts/desktop ended without a window:"
    cat "$work/log"
    exit 1
  fi
  sleep 0.1
done
echo "no window \"Tavrel\" after two minutes:"
cat "$work/log"
exit 1
