#!/usr/bin/env bash
# The real widget under Xvfb with a real window manager (openbox), at 800x600 and 1366x768, judged
# from the X server's side: starts without a remembered place put it at the default place and a
# 10-pixel drag by real pointer events moves it by 10 pixels and remembers where the X server has it;
# the month view opens beside it inside the screen; the layer and workspace options keep the place
# and the desktop; a drag cannot take the title band off the screen, and 重置位置 brings the widget
# back; its tips show while another window is active; without a tray host it cannot be minimised away,
# and a tray host that ends brings it back.
# Usage: placement_e2e.sh ZAVU_BINARY
set -euo pipefail
zavu=$1
source "$(dirname "$0")/lib.sh"

private_session
mkdir -p "$XDG_CONFIG_HOME/zavu"
# No weather: this is about the window.
services=("${closed_services[@]}")
config="$XDG_CONFIG_HOME/zavu/zavu.conf"
band=38 # the shipped skin's title band: the year and month line and the buttons

# A display of the given size with openbox managing it.
start_desktop() {
  start_display "${1}x${2}"
  start_openbox
  screen_w=$1
  screen_h=$2
}
stop_desktop() {
  stop_one "$openbox_pid"
  stop_one "$display_pid"
}
start_zavu() {
  "$zavu" "${services[@]}" >>"$work/zavu.log" 2>&1 &
  zavu_pid=$!
  pids+=($zavu_pid)
  window=$(find_window '^zavu$') || {
    e2e_alive "$zavu_pid" && fail "no window after 40 s; the widget is still running"
    fail "no window; the widget ended"
  }
}
stop_zavu() {
  kill -TERM "$zavu_pid" 2>/dev/null || true
  wait "$zavu_pid" 2>/dev/null || true
}
# Where the X server has the widget's window (inside openbox's frame) and its frame, on the root.
position() { xdotool getwindowgeometry "$window" | tr -d ' ' | sed -n 's/Position:\([0-9-]*\),\([0-9-]*\).*/\1 \2/p'; }
frame_position() {
  local frame
  frame=$(xwininfo -id "$window" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  xwininfo -id "$frame" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}'
}
desktop() { xprop -id "$window" _NET_WM_DESKTOP | sed -n 's/.* = //p'; }
states() { xprop -id "$window" _NET_WM_STATE | sed -n 's/.* = //p'; }
viewable() { xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; }
saved() { sed -n 's/^Position = //p' "$config" 2>/dev/null; }
# Waits up to 2 s for the widget to be at x y; says where it is.
wait_position() {
  for _ in $(seq 40); do [ "$(position)" = "$1 $2" ] && break; sleep 0.05; done
  position
}
wait_saved() {
  for _ in $(seq 40); do [ "$(saved)" = "$1" ] && break; sleep 0.05; done
  saved
}
# A drag by real pointer events: press at the widget's point (px,py), move by (dx,dy) in two steps,
# the pointer stopping at the screen's edges.
on_screen() { local v=$1; [ "$v" -lt 0 ] && v=0; [ "$v" -ge "$2" ] && v=$(($2 - 1)); echo "$v"; }
drag() {
  local x y
  read -r x y <<<"$(position)"
  xdotool mousemove $((x + $1)) $((y + $2)) mousedown 1 \
    mousemove "$(on_screen $((x + $1 + $3 / 2)) "$screen_w")" "$(on_screen $((y + $2 + $4 / 2)) "$screen_h")" \
    mousemove "$(on_screen $((x + $1 + $3)) "$screen_w")" "$(on_screen $((y + $2 + $4)) "$screen_h")" mouseup 1
}
# The widget's menu (a right click on its title band), then keys: Up from the bottom, as the items at
# the top depend on the state (隐藏日历 is not offered without a tray).
menu_keys() {
  local x y
  read -r x y <<<"$(position)"
  xdotool mousemove $((x + 30)) $((y + 30)) click 3
  sleep 0.4
  xdotool key "$@"
}
# The settings dialog from the menu (设置… is the fifth item from the bottom); a click on its 窗口 tab
# (the third, 130 px right of and 24 px below the dialog's corner), then Tab pressed n times from the
# tab bar, then Space and Return (确定): a check box of the 窗口 page toggled the way a user does it.
toggle_in_settings() {
  menu_keys Up Up Up Up Up Return
  local dialog dx dy
  dialog=$(find_window '^zavu 设置$') || fail "no settings dialog"
  xdotool windowactivate --sync "$dialog"
  dx=$(xwininfo -id "$dialog" | awk '/Absolute upper-left X/{print $4}')
  dy=$(xwininfo -id "$dialog" | awk '/Absolute upper-left Y/{print $4}')
  xdotool mousemove $((dx + 130)) $((dy + 24)) click 1
  sleep 0.5
  for _ in $(seq "$1"); do xdotool key Tab; done
  xdotool key space Return
  for _ in $(seq 40); do xdotool search --onlyvisible --name '^zavu 设置$' >/dev/null || break; sleep 0.05; done
}
tabs_to_below=2
tabs_to_workspaces=3

for size in 800x600 1366x768; do
  start_desktop "${size%x*}" "${size#*x}"
  default_x=$((screen_w - 10 - 253))
  default_y=10

  # Without a remembered place, start after start: the default place, and a 10-pixel drag moves the
  # window by 10 pixels from where it really is and remembers that place.
  for run in $(seq 8); do
    rm -f "$config"
    start_zavu
    read -r x y <<<"$(position)"
    [ "$x $y" = "$default_x $default_y" ] || fail "$size start $run: window at $x,$y, not $default_x,$default_y"
    [ "$(frame_position)" = "$x $y" ] || fail "$size start $run: frame at $(frame_position), window at $x,$y"
    sleep 0.2 # the window is painted and the program has caught up with the window manager
    drag 60 110 -10 10
    read -r nx ny <<<"$(wait_position $((x - 10)) $((y + 10)))"
    [ "$nx $ny" = "$((x - 10)) $((y + 10))" ] || fail "$size start $run: a 10-pixel drag from $x,$y put the window at $nx,$ny"
    [ "$(wait_saved "$nx,$ny")" = "$nx,$ny" ] || fail "$size start $run: Position = $(saved), the window is at $nx,$ny"
    stop_zavu
  done
  echo "ok: $size, 8 starts at $default_x,$default_y; each 10-pixel drag moved the window by 10 pixels and saved its place"

  rm -f "$config"
  start_zavu
  read -r x y <<<"$(position)"
  sleep 0.2

  # The month view, from a click on the day figure: beside the widget, not over it, inside the screen.
  xdotool mousemove $((x + 60)) $((y + 84)) click 1
  view=$(find_window '^zavu 月历$') || fail "$size: no month view"
  sleep 0.2
  read -r vx vy <<<"$(xdotool getwindowgeometry "$view" | tr -d ' ' | sed -n 's/Position:\([0-9-]*\),\([0-9-]*\).*/\1 \2/p')"
  read -r vw vh <<<"$(xdotool getwindowgeometry "$view" | tr -d ' ' | sed -n 's/Geometry:\([0-9]*\)x\([0-9]*\)/\1 \2/p')"
  [ "$vx" -ge 0 ] && [ "$vy" -ge 0 ] && [ $((vx + vw)) -le "$screen_w" ] && [ $((vy + vh)) -le "$screen_h" ] ||
    fail "$size: month view at $vx,$vy (${vw}x$vh) is not inside the screen"
  # Beside: no overlap with the widget, and at most 4 pixels from one of its edges.
  gap_x=$(( vx >= x + 253 ? vx - x - 253 : (x >= vx + vw ? x - vx - vw : -1) ))
  gap_y=$(( vy >= y + 185 ? vy - y - 185 : (y >= vy + vh ? y - vy - vh : -1) ))
  { [ "$gap_x" -ge 0 ] && [ "$gap_x" -le 4 ]; } || { [ "$gap_y" -ge 0 ] && [ "$gap_y" -le 4 ]; } ||
    fail "$size: month view at $vx,$vy (${vw}x$vh) is not beside the widget at $x,$y"
  xdotool key Escape
  for _ in $(seq 40); do xdotool search --onlyvisible --name '^zavu 月历$' >/dev/null || break; sleep 0.05; done
  echo "ok: $size, the month view opened beside the widget at $vx,$vy (${vw}x$vh), inside the screen"

  # The workspace and layer options, from the settings dialog, keep the place and the desktop (on
  # the first screen: they do not depend on its size, and each dialog takes a while to make).
  if [ "$size" = 800x600 ]; then
    [ "$(desktop)" = 0 ] || fail "$size: the widget starts on desktop $(desktop)"
    toggle_in_settings $tabs_to_workspaces
    grep -q '^AllWorkspaces = true' "$config" || fail "$size: the keys did not tick 在所有工作区显示 (has the dialog's tab order changed?)"
    for _ in $(seq 40); do [ "$(desktop)" = 4294967295 ] && break; sleep 0.05; done
    [ "$(desktop)" = 4294967295 ] || fail "$size: 在所有工作区显示 left the widget on desktop $(desktop)"
    [ "$(position)" = "$x $y" ] || fail "$size: 在所有工作区显示 moved the widget to $(position)"
    toggle_in_settings $tabs_to_below
    grep -q '^StayBelow = true' "$config" || fail "$size: the keys did not tick 总在其他窗口下方 (has the dialog's tab order changed?)"
    for _ in $(seq 40); do states | grep -q _NET_WM_STATE_BELOW && break; sleep 0.05; done
    states | grep -q _NET_WM_STATE_BELOW || fail "$size: 总在其他窗口下方 did not put the widget below: $(states)"
    viewable || fail "$size: the widget is not shown after 总在其他窗口下方"
    [ "$(position)" = "$x $y" ] || fail "$size: 总在其他窗口下方 moved the widget to $(position)"
    [ "$(frame_position)" = "$x $y" ] || fail "$size: 总在其他窗口下方 moved the frame to $(frame_position)"
    [ "$(desktop)" = 4294967295 ] || fail "$size: 总在其他窗口下方 put the widget on desktop $(desktop)"
    xdotool set_desktop 2
    sleep 0.3
    viewable || fail "$size: the widget is not on the third workspace"
    xdotool set_desktop 0
    toggle_in_settings $tabs_to_below
    grep -q '^StayBelow = false' "$config" || fail "$size: the keys did not untick 总在其他窗口下方"
    for _ in $(seq 40); do states | grep -q _NET_WM_STATE_BELOW || break; sleep 0.05; done
    states | grep -q _NET_WM_STATE_BELOW && fail "$size: the widget stayed below: $(states)"
    [ "$(position) $(desktop)" = "$x $y 4294967295" ] || fail "$size: back in the layer, at $(position) on desktop $(desktop)"
    echo "ok: $size, 在所有工作区显示 and 总在其他窗口下方, on and off, kept the widget at $x,$y on every desktop"
  fi

  # Drags towards the screen's edges keep the title band on the screen: by the background to the top
  # left, by the title band to the bottom right, where the band's lower edge meets the screen's.
  drag 60 110 $((-x - 200)) $((-y - 200))
  read -r nx ny <<<"$(wait_position 0 0)"
  [ "$nx $ny" = "0 0" ] || fail "$size: a drag to the top left put the widget at $nx,$ny"
  [ "$(wait_saved 0,0)" = 0,0 ] || fail "$size: after a drag to 0,0 Position = $(saved)"
  drag 60 20 $((screen_w - 60 - 1)) $((screen_h - 20 - 1))
  read -r nx ny <<<"$(wait_position $((screen_w - 253)) $((screen_h - band)))"
  [ "$nx $ny" = "$((screen_w - 253)) $((screen_h - band))" ] || fail "$size: a drag to the bottom right put the widget at $nx,$ny"
  [ "$(wait_saved "$nx,$ny")" = "$nx,$ny" ] || fail "$size: after a drag to $nx,$ny Position = $(saved)"
  echo "ok: $size, drags to the edges stopped at 0,0 and $nx,$ny, the title band on the screen"

  # 重置位置, the fourth item from the menu's bottom: the default place, also for the next start.
  menu_keys Up Up Up Up Return
  read -r nx ny <<<"$(wait_position "$default_x" "$default_y")"
  [ "$nx $ny" = "$default_x $default_y" ] || fail "$size: 重置位置 put the widget at $nx,$ny"
  [ "$(wait_saved "$nx,$ny")" = "$nx,$ny" ] || fail "$size: after 重置位置 Position = $(saved)"
  stop_zavu
  start_zavu
  [ "$(position)" = "$default_x $default_y" ] || fail "$size: after 重置位置 the next start is at $(position)"
  echo "ok: $size, 重置位置 put the widget back at $default_x,$default_y, and the next start there"
  stop_zavu
  [ "$size" = 800x600 ] || break
  stop_desktop
done

# Tips while another window is active: an xlogo window has the focus, the pointer rests on the day
# figure, and a tip window appears.
rm -f "$config"
start_zavu
read -r x y <<<"$(position)"
xlogo -geometry 120x120+20+300 >/dev/null 2>&1 &
pids+=($!)
other=$(find_window '^xlogo$') || fail "no xlogo"
xdotool windowactivate --sync "$other"
[ "$(xdotool getactivewindow)" = "$other" ] || fail "the other window is not active"
tips() {
  xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "zavu": ("zavu" "zavu") .*/\1/p' | while read -r id; do
    xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && xwininfo -id "$id" | grep -q IsViewable && echo "$id"
  done
}
tip=""
# Qt waits 700 ms before a tip; under ThreadSanitizer drawing it takes seconds more. A loaded machine
# may still be placing the window when its position is first read, so each try reads it again and
# hovers afresh.
for _ in 1 2 3; do
  read -r x y <<<"$(position)"
  xdotool mousemove 400 $((screen_h - 5)) sleep 0.2
  xdotool mousemove $((x + 60)) $((y + 84)) sleep 0.1 mousemove $((x + 62)) $((y + 86))
  for _ in $(seq 150); do tip=$(tips | head -n1); [ -n "$tip" ] && break; sleep 0.1; done
  [ -n "$tip" ] && break
done
[ -n "$tip" ] || fail "no tip over the date lines while another window is active"
[ "$(xdotool getactivewindow)" = "$other" ] || fail "the tip took the focus"
echo "ok: the date lines' tip shows while another window is active"
xdotool mousemove 400 $((screen_h - 5))

# No tray host: the minimise button is not offered (a click there leaves the widget shown), and a
# minimise asked of the window manager leaves it shown too.
sleep 0.5 # the tray is looked for after the first paint
xdotool mousemove $((x + 205)) $((y + 21)) sleep 0.2 click 1
sleep 0.4
viewable || fail "without a tray the minimise button hid the widget"
xdotool windowminimize "$window"
sleep 0.5
viewable || fail "without a tray a minimise from the window manager hid the widget"
echo "ok: without a tray host the widget stays shown"

# A tray host comes: the widget minimises into it. The host ends while the widget is hidden: the
# widget comes back, where it was, on all workspaces as set.
stop_zavu
printf '[window]\nAllWorkspaces = true\n' >"$config"
start_zavu
read -r x y <<<"$(position)"
trayer --edge bottom --align left --widthtype pixel --width 120 --heighttype pixel --height 32 \
  --transparent false >"$work/trayer.log" 2>&1 &
trayer_pid=$!
pids+=($trayer_pid)
icon=""
for _ in $(seq 100); do
  icon=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) .*: ("zavu" .*)  *\(1[6-9]\|2[0-9]\|3[0-2]\)x\(1[6-9]\|2[0-9]\|3[0-2]\)+.*/\1/p' | head -n1)
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || fail "no tray icon after the tray host started"
sleep 0.5
xdotool mousemove $((x + 205)) $((y + 21)) sleep 0.2 click 1
for _ in $(seq 40); do viewable || break; sleep 0.05; done
viewable && fail "with a tray the minimise button left the widget shown"
kill "$trayer_pid"
for _ in $(seq 60); do viewable && break; sleep 0.05; done
viewable || fail "the tray host ended and the widget stayed hidden"
[ "$(position) $(desktop)" = "$x $y 4294967295" ] || fail "back from the tray at $(position) on desktop $(desktop)"
echo "ok: with a tray host the widget minimised into it, and came back at $x,$y when the host ended"
stop_zavu
echo "1 passed, 0 failed"
