#!/usr/bin/env bash
# The real widget under Xvfb with a real tray host (trayer): the tray icon appears, its menu opens on a
# right click and 隐藏日历 hides the window; the icon shows the day of the month and its click brings
# the window back with the month view beside it; a drag and a restart, and the widget is where it was
# dragged; a remembered place off every screen gives way to the default place.
# Usage: tray_e2e.sh ZAVU_BINARY SOURCE_DIR
set -euo pipefail
zavu=$1
source_dir=$2
source "$(dirname "$0")/lib.sh"

start_display 1280x800
private_session
mkdir -p "$XDG_CONFIG_HOME/zavu"
# No weather: this is about the window.
services=("${closed_services[@]}")
config="$XDG_CONFIG_HOME/zavu/zavu.conf"

# A tray at the bottom left, away from the widget.
trayer --edge bottom --align left --widthtype pixel --width 120 --heighttype pixel --height 32 \
  --transparent false >"$work/trayer.log" 2>&1 &
pids+=($!)
timeout 40 xdotool search --sync --classname '^panel$' >/dev/null 2>&1 ||
  timeout 40 xdotool search --sync --name '^panel$' >/dev/null || fail "no tray host"

start_zavu() {
  "$zavu" "${services[@]}" >>"$work/zavu.log" 2>&1 &
  zavu_pid=$!
  pids+=($zavu_pid)
  window=$(find_window '^zavu$') || fail "no window"
}
stop_zavu() {
  kill -TERM "$zavu_pid"
  wait "$zavu_pid" 2>/dev/null || true
}
position() { xdotool getwindowgeometry "$window" | tr -d ' ' | sed -n 's/Position:\([0-9-]*\),\([0-9-]*\).*/\1 \2/p'; }
# The top-level windows that are mapped, as "id x y width height".
mapped_windows() {
  xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*: (.*)  *\([0-9]*\)x\([0-9]*\)+\([-0-9]*\)+\([-0-9]*\) *+.*/\1 \4 \5 \2 \3/p' |
    while read -r id x y w h; do
      if xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then echo "$id $x $y $w $h"; fi
    done
}

start_zavu

# The tray icon: a small window embedded in the tray's, found by its size.
icon=""
for _ in $(seq 100); do
  icon=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) .*: ("zavu" .*)  *\(1[6-9]\|2[0-9]\|3[0-2]\)x\(1[6-9]\|2[0-9]\|3[0-2]\)+.*/\1/p' | head -n1)
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || fail "no tray icon embedded in the tray"
read -r ix iy iw ih <<<"$(xwininfo -id "$icon" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}')"
echo "ok: the tray icon is in the tray at $ix,$iy (${iw}x$ih)"

# The day of the month in dark figures on the icon's page (the plain icon has no dark pixels there).
figures=$(xwd -root -silent | python3 "$source_dir/tests/e2e/xwd_region.py" "$ix" $((iy + ih * 2 / 5)) "$iw" $((ih / 2)) 90)
[ "$figures" -ge $((iw * ih / 40)) ] || fail "no day figures on the tray icon ($figures dark pixels)"
echo "ok: the tray icon shows the day of the month ($figures dark pixels on its page)"

# Its menu opens on a right click, above the tray; 隐藏日历 is its first item.
before=$(mapped_windows)
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) sleep 0.2 click 3
menu=""
for _ in $(seq 50); do
  menu=$(comm -13 <(echo "$before" | sort) <(mapped_windows | sort) | head -n1)
  [ -n "$menu" ] && break
  sleep 0.1
done
[ -n "$menu" ] || fail "no menu after a right click on the tray icon"
read -r _ mx my mw mh <<<"$menu"
echo "ok: the menu opened at $mx,$my (${mw}x$mh)"
xdotool mousemove $((mx + mw / 2)) $((my + 14)) sleep 0.3 click 1
for _ in $(seq 40); do xdotool search --onlyvisible --name '^zavu$' >/dev/null || break; sleep 0.05; done
xdotool search --onlyvisible --name '^zavu$' >/dev/null && fail "隐藏日历 left the window shown"
echo "ok: 隐藏日历 hid the window"

# A click on the icon brings it back with the month view beside it; a second click closes the view.
before=$(mapped_windows)
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) sleep 0.2 click 1
window=$(find_window '^zavu$') || fail "the icon did not bring the window back"
read -r x y <<<"$(position)"
view=""
for _ in $(seq 50); do
  view=$(comm -13 <(echo "$before" | sort) <(mapped_windows | sort) | grep -v "^$window " | awk '$4 > 253 && $5 > 185' | head -n1)
  [ -n "$view" ] && break
  sleep 0.1
done
[ -n "$view" ] || fail "the click on the tray icon opened no month view"
read -r _ vx vy vw vh <<<"$view"
echo "ok: the tray icon's click showed the window at $x,$y and the month view at $vx,$vy (${vw}x$vh)"
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) sleep 0.2 click 1
for _ in $(seq 40); do xwininfo -id "$(echo "$view" | cut -d' ' -f1)" 2>/dev/null | grep -q IsViewable || break; sleep 0.05; done
xwininfo -id "$(echo "$view" | cut -d' ' -f1)" 2>/dev/null | grep -q IsViewable && fail "a second click left the month view open"
echo "ok: a second click closed the month view"

# A drag moves the window, and the place is remembered.
xdotool mousemove $((x + 230)) $((y + 110)) mousedown 1 mousemove $((x + 130)) $((y + 160)) \
  mousemove $((x - 70)) $((y + 310)) mouseup 1
sleep 0.5
read -r dx dy <<<"$(position)"
[ "$dx $dy" = "$((x - 300)) $((y + 200))" ] || fail "the drag moved the window to $dx,$dy"
grep -q "^Position = $dx,$dy\$" "$config" || fail "the place was not written: $(cat "$config" 2>/dev/null)"
stop_zavu
start_zavu
read -r rx ry <<<"$(position)"
[ "$rx $ry" = "$dx $dy" ] || fail "after a restart the window is at $rx,$ry, not $dx,$dy"
echo "ok: dragged to $dx,$dy and back there after a restart"
stop_zavu

# A place that is on no screen any more: the default place, the top right.
sed -i 's/^Position = .*/Position = 1500,900/' "$config"
start_zavu
read -r rx ry <<<"$(position)"
[ "$rx $ry" = "1017 10" ] || fail "a place off the screen gave $rx,$ry, not the default 1017,10"
echo "ok: a remembered place off the screen gave way to the default place"
stop_zavu
echo "1 passed, 0 failed"
