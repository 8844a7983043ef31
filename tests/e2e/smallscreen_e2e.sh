#!/usr/bin/env bash
# The real widget under Xvfb with openbox on screens too small for it, judged from the X server's
# side: on 260x190 the margins give way and the whole window is on the screen; on 200x150, smaller
# than the window (253x185), its top left is the screen's, so its title band starts on the screen and
# a drag can take hold of it.
# Usage: smallscreen_e2e.sh ZAVU_BINARY
set -euo pipefail
zavu=$1
source "$(dirname "$0")/lib.sh"

private_session
export XDG_DATA_HOME="$work/data"
# No weather: this is about the window.
services=("${closed_services[@]}")

passed=0
# The widget's window on a fresh WxH display with openbox: prints "x y width height" of the window
# as the X server has it, then ends the widget and the display.
window_on_screen() {
  start_display "${1}x${2}"
  start_openbox
  local app id attempt
  for attempt in 1 2; do
    "$zavu" "${services[@]}" >>"$work/zavu.log" 2>&1 &
    app=$!
    pids+=($app)
    id=$(find_window '^zavu$') && break
    [ "$attempt" = 2 ] && fail "no window at ${1}x$2"
    report_no_window "$app"
    stop_one "$app"
  done
  sleep 0.5 # the window manager's placement
  xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                            /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print x, y, w, h}'
  stop_one "$app"
  stop_one "$openbox_pid"
  stop_one "$display_pid"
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
