#!/usr/bin/env bash
# The real widget under Xvfb with openbox on screens too small for it, judged from the X server's
# side: on 260x190 the margins give way and the whole window is on the screen; on 200x150, smaller
# than the window (253x185), its top left is the screen's, so its title band starts on the screen and
# a drag can take hold of it.
# Usage: smallscreen_e2e.sh ZAVU_BINARY
set -euo pipefail
zavu=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }; done
  exit 1
}

export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_DATA_HOME="$work/data"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
closed=http://127.0.0.1:9 # no weather: this is about the window
services=(--ip-lookup-base-url "$closed" --forecast-base-url "$closed" --weather-base-url "$closed"
          --air-quality-base-url "$closed" --probe-urls "$closed")

passed=0
# The widget's window on a fresh WxH display with openbox: prints "x y width height" of the window
# as the X server has it, then ends the widget and the display.
window_on_screen() {
  rm -f "$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${1}x${2}x24" -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  pids+=($xvfb)
  for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.05; done
  exec 3>&-
  [ -s "$work/display" ] || fail "Xvfb did not start at ${1}x$2"
  export DISPLAY=":$(head -n1 "$work/display")"
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  local wm=$!
  pids+=($wm)
  for _ in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
  "$zavu" "${services[@]}" >>"$work/zavu.log" 2>&1 &
  local app=$!
  pids+=($app)
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name '^zavu$' 2>/dev/null | head -n1)
    [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || fail "no window at ${1}x$2"
  sleep 0.5 # the window manager's placement
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                            /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print x, y, w, h}'
  stop "$app"
  stop "$wm"
  stop "$xvfb"
}
# Ends a process: TERM, then KILL after 5 s.
stop() {
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

read -r x y w h <<<"$(window_on_screen 260 190)"
[ "$w $h" = "253 185" ] || fail "the window is ${w}x$h"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 260 ] && [ $((y + h)) -le 190 ] ||
  fail "on 260x190 the window at $x,$y ${w}x$h is not wholly on the screen"
echo "ok: on 260x190 the whole window is on the screen, at $x,$y"
passed=$((passed + 1))

read -r x y w h <<<"$(window_on_screen 200 150)"
[ "$x $y" = "0 0" ] || fail "on 200x150 the window starts at $x,$y, not at the screen's top left"
echo "ok: on 200x150 the window (${w}x$h) starts at the screen's top left"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
