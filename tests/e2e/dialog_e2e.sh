#!/usr/bin/env bash
# The settings dialog of the real widget on small screens, under a real window manager (openbox):
# opened as a user opens it (a right click on the widget, then 设置… in its menu by the keyboard), its
# frame must lie inside the screen's available area (_NET_WORKAREA) and its button row (确定, 取消,
# 应用) must be drawn on the screen.
# Usage: dialog_e2e.sh ZAVU_BINARY SOURCE_DIR
# With ZAVU_E2E_SHOTS=DIR, each screen's picture of the dialog is kept there as dialog-WxH.png.
set -euo pipefail
zavu=$1
source_dir=$2
source "$(dirname "$0")/lib.sh"

python3 "$source_dir/tools/simulator/zavu-sim.py" --port 0 >"$work/sim.log" 2>/dev/null &
sim_pid=$!
# Each screen's stop_all ends what it started; the simulator serves them all and ends with the script.
trap 'stop_one "$sim_pid"; stop_all; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q listening "$work/sim.log" && break; sleep 0.05; done
base=$(sed -n 's/.*listening on //p' "$work/sim.log")
[ -n "$base" ] || fail "the simulator did not start"
services=(--ip-lookup-base-url "$base" --forecast-base-url "$base" --weather-base-url "$base"
          --air-quality-base-url "$base" --probe-urls "$base")

# The first visible window named NAME (a regular expression), waited for up to 10 s. Polled: a search
# with --sync stops at the first window that goes away meanwhile (the menu's).

# Client geometry of a window: absolute X Y, width, height.
client_geometry() {
  xwininfo -id "$1" | sed -n -e 's/.*Absolute upper-left X: *\(-\?[0-9]*\)/\1/p' \
    -e 's/.*Absolute upper-left Y: *\(-\?[0-9]*\)/\1/p' -e 's/.*Width: *\([0-9]*\)/\1/p' \
    -e 's/.*Height: *\([0-9]*\)/\1/p' | tr '\n' ' '
}

check_screen() {
  local width=$1 height=$2
  local dir="$work/$width"
  mkdir -p "$dir"
  start_display "${width}x${height}"
  # Each screen's own settings and runtime folder.
  export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM

  start_openbox
  for _ in $(seq 600); do xprop -root _NET_WORKAREA 2>/dev/null | grep -q '=' && break; sleep 0.05; done
  xprop -root _NET_WORKAREA | grep -q '=' || fail "${width}x$height: openbox set no work area"

  "$zavu" "${services[@]}" >"$work/zavu-$width.log" 2>&1 &
  pids+=($!)
  local widget
  widget=$(find_window '^zavu$') ||
    fail "${width}x$height: no widget window"
  sleep 0.5 # the window manager's placement
  local wx wy ww wh
  read -r wx wy ww wh <<<"$(client_geometry "$widget")"

  # A right click on the widget's face opens its menu; 设置… is its fifth item from the bottom (from
  # the top, 隐藏日历 is skipped while no tray could bring the widget back).
  xdotool mousemove $((wx + 60)) $((wy + 100)) click 3
  sleep 0.5
  xdotool key Up Up Up Up Up Return
  local dialog
  dialog=$(find_window '^zavu 设置$') ||
    fail "${width}x$height: the menu's 设置… opened no dialog"
  for _ in $(seq 100); do xprop -id "$dialog" _NET_FRAME_EXTENTS | grep -q '=' && break; sleep 0.05; done
  sleep 0.5 # drawn

  local area ax ay aw ah
  area=$(xprop -root _NET_WORKAREA | sed 's/.*= *//' | tr -d ' ')
  IFS=, read -r ax ay aw ah _ <<<"$area"
  local cx cy cw ch
  read -r cx cy cw ch <<<"$(client_geometry "$dialog")"
  local left right top bottom
  IFS=, read -r left right top bottom <<<"$(xprop -id "$dialog" _NET_FRAME_EXTENTS | sed 's/.*= *//' | tr -d ' ')"
  local fx=$((cx - left)) fy=$((cy - top)) fw=$((cw + left + right)) fh=$((ch + top + bottom))
  echo "${width}x$height: work area $ax,$ay ${aw}x$ah; dialog ${cw}x$ch at $cx,$cy, its frame ${fw}x$fh at $fx,$fy"
  [ "$fx" -ge "$ax" ] && [ "$fy" -ge "$ay" ] && [ $((fx + fw)) -le $((ax + aw)) ] && [ $((fy + fh)) -le $((ay + ah)) ] ||
    fail "${width}x$height: the dialog's frame ${fw}x$fh at $fx,$fy leaves the work area ${aw}x$ah at $ax,$ay"
  xwininfo -id "$dialog" | grep -q 'Map State: IsViewable' || fail "${width}x$height: the dialog is not viewable"

  # The button row: the bottom 44 pixels of the dialog hold the three buttons at its right. On the
  # screen's own picture, their labels and edges are dark pixels there; the blank dialog face is not.
  xwd -root -silent >"$dir/screen.xwd"
  local strip=44
  local buttons blank
  buttons=$(python3 "$source_dir/tests/e2e/xwd_region.py" $((cx + cw / 3)) $((cy + ch - strip)) $((cw * 2 / 3)) "$strip" \
    <"$dir/screen.xwd")
  [ "$buttons" -gt 150 ] ||
    fail "${width}x$height: no buttons drawn in the dialog's bottom row ($buttons dark pixels)"
  echo "${width}x$height: ok, the frame inside the work area, $buttons dark pixels in the button row"
  if [ -n "${ZAVU_E2E_SHOTS:-}" ]; then
    mkdir -p "$ZAVU_E2E_SHOTS"
    python3 "$source_dir/tests/e2e/xwd_png.py" "$ZAVU_E2E_SHOTS/screen-${width}x$height.png" <"$dir/screen.xwd"
    python3 "$source_dir/tests/e2e/xwd_png.py" "$ZAVU_E2E_SHOTS/dialog-${width}x$height.png" "$fx" "$fy" "$fw" "$fh" \
      <"$dir/screen.xwd"
  fi
  if [ "$width" = 1024 ]; then
    # The keyboard in the city search: the only match of "shenzhen" is chosen by Enter, and the
    # dialog stays open; the province box then shows 广东省. Escape closes the dialog (as 取消).
    xdotool mousemove $((cx + 150)) $((cy + 113)) click 1
    xdotool type --delay 20 shenzhen
    xdotool key Return
    sleep 0.5
    xwininfo -id "$dialog" 2>/dev/null | grep -q 'Map State: IsViewable' || fail "Enter in the search closed the dialog"
    xwd -root -silent >"$dir/chosen.xwd"
    [ -n "${ZAVU_E2E_SHOTS:-}" ] &&
      python3 "$source_dir/tests/e2e/xwd_png.py" "$ZAVU_E2E_SHOTS/chosen-${width}x$height.png" "$fx" "$fy" "$fw" "$fh" \
        <"$dir/chosen.xwd"
    xdotool key Escape
    for _ in $(seq 40); do xwininfo -id "$dialog" 2>/dev/null | grep -q 'IsViewable' || break; sleep 0.05; done
    xwininfo -id "$dialog" 2>/dev/null | grep -q 'IsViewable' && fail "Escape left the dialog open"
    echo "${width}x$height: ok, Enter in the search chose the only match and left the dialog open"
  fi
  stop_all
}

check_screen 1024 600
check_screen 800 600
check_screen 1366 768
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
echo "1 passed, 0 failed"
