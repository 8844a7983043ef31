#!/usr/bin/env bash
# The real widget under Xvfb with the service simulator: its place, no taskbar entry, a second start,
# the weather line after one cycle, dragging, and the close button.
# Usage: widget_e2e.sh ZAVU_BINARY SOURCE_DIR
set -euo pipefail
zavu=$1
source_dir=$2
source "$(dirname "$0")/lib.sh"

start_display 1280x800
private_session

python3 "$source_dir/tools/simulator/zavu-sim.py" --port 0 >"$work/sim.log" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/sim.log" && break; sleep 0.05; done
base=$(sed -n 's/.*listening on //p' "$work/sim.log")
services=(--ip-lookup-base-url "$base" --forecast-base-url "$base" --weather-base-url "$base"
          --air-quality-base-url "$base" --probe-urls "$base")

"$zavu" "${services[@]}" >"$work/zavu.log" 2>&1 &
zavu_pid=$!
pids+=($zavu_pid)
window=$(find_window '^zavu$') || fail "no window"

geometry() { xdotool getwindowgeometry "$window" | tr -d ' ' | sed -n 's/Position:\([0-9]*\),\([0-9]*\).*/\1 \2/p'; }
read -r x y <<<"$(geometry)"
[ "$x $y" = "1017 10" ] || fail "window at $x,$y, expected 1017,10 on a 1280-pixel screen"
xdotool getwindowgeometry "$window" | grep -q 'Geometry: 253x185' || fail "window size"
xprop -id "$window" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_UTILITY || fail "not a tool window"
echo "ok: window at 1017,10, 253 x 185, a tool window (no taskbar entry)"

# A second start shows the first one and ends.
start=$(date +%s%N)
"$zavu" "${services[@]}" >/dev/null 2>&1 || fail "second start failed"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$elapsed" -lt 1500 ] || fail "second start took $elapsed ms"
[ "$(xdotool search --onlyvisible --name '^zavu$' | wc -l)" = 1 ] || fail "more than one window"
echo "ok: second start ended after $elapsed ms, one window"

# After the first cycle the weather line shows: dark text pixels where it was empty paper.
for _ in $(seq 100); do grep -q '/?city=' "$work/sim.log" && break; sleep 0.05; done
sleep 0.5
text=$(xwd -root -silent | python3 "$source_dir/tests/e2e/xwd_region.py" $((x + 59)) $((y + 143)) 147 12)
[ "$text" -gt 20 ] || fail "no weather line on screen ($text text pixels)"
echo "ok: the weather line shows ($text text pixels)"

# A click on the day figure opens the month view below the widget, inside the screen; Escape closes
# it, and so does a second click on the figure.
view_geometry() {
  xdotool getwindowgeometry "$1" | tr -d ' ' |
    sed -n -e 's/Position:\([0-9-]*\),\([0-9-]*\).*/\1 \2/p' -e 's/Geometry:\([0-9]*\)x\([0-9]*\)/\1 \2/p' | tr '\n' ' '
}
xdotool mousemove $((x + 60)) $((y + 84)) click 1
view=$(find_window '^zavu 月历$') || fail "no month view"
read -r vx vy vw vh <<<"$(view_geometry "$view")"
[ "$vx $vy $vw" = "$((x + 253 - 324)) $((y + 185 + 4)) 324" ] || fail "month view at $vx,$vy (${vw}x$vh)"
[ $((vy + vh)) -le 800 ] || fail "month view below the screen's edge ($vy + $vh)"
echo "ok: the month view opened below the widget at $vx,$vy, ${vw}x$vh"
xdotool key Escape
for _ in $(seq 40); do xdotool search --onlyvisible --name '^zavu 月历$' >/dev/null || break; sleep 0.05; done
xdotool search --onlyvisible --name '^zavu 月历$' >/dev/null && fail "Escape left the month view open"
# Unmapped is not yet ungrabbed: a press before the closed popup lets the pointer go would be taken as
# the press that closed it.
sleep 0.3
xdotool mousemove $((x + 60)) $((y + 84)) click 1
find_window '^zavu 月历$' >/dev/null || fail "no month view the second time"
sleep 0.2
xdotool click 1
for _ in $(seq 40); do xdotool search --onlyvisible --name '^zavu 月历$' >/dev/null || break; sleep 0.05; done
sleep 0.3
xdotool search --onlyvisible --name '^zavu 月历$' >/dev/null && fail "a second click left the month view open"
echo "ok: Escape closes the month view, and so does a second click on the day figure"

# The background drags the window; a button (the logo: without a tray host there is no minimise
# button) does not.
xdotool mousemove $((x + 60)) $((y + 100)) mousedown 1 mousemove $((x - 20)) $((y + 150)) \
  mousemove $((x - 40)) $((y + 190)) mouseup 1
sleep 0.3
read -r nx ny <<<"$(geometry)"
[ "$nx $ny" = "$((x - 100)) $((y + 90))" ] || fail "drag moved the window to $nx,$ny"
xdotool mousemove $((nx + 208)) $((ny + 127)) mousedown 1 mousemove $((nx + 100)) $((ny + 60)) mouseup 1
sleep 0.3
[ "$(geometry)" = "$nx $ny" ] || fail "the logo dragged the window"
echo "ok: dragged by the background to $nx,$ny; not by a button"

# The close button ends the program.
xdotool mousemove $((nx + 231)) $((ny + 21)) sleep 0.2 click 1
for _ in $(seq 40); do kill -0 "$zavu_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$zavu_pid" 2>/dev/null && fail "still running after the close button"
wait "$zavu_pid" || fail "exit status $?"
echo "ok: the close button ended the program"

# Closing while a cycle waits for a service that never answers ends the program within a second.
python3 - "$source_dir/tools/simulator/data.json" "$work/stall.json" <<'PY'
import json, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
data["stall"] = ["/iplookup/"]
json.dump(data, open(sys.argv[2], "w", encoding="utf-8"), ensure_ascii=False)
PY
python3 "$source_dir/tools/simulator/zavu-sim.py" --port 0 --data "$work/stall.json" >"$work/stall.log" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/stall.log" && break; sleep 0.05; done
stall=$(sed -n 's/.*listening on //p' "$work/stall.log")
"$zavu" --ip-lookup-base-url "$stall" >"$work/zavu2.log" 2>&1 &
zavu_pid=$!
pids+=($zavu_pid)
window=$(find_window '^zavu$') || fail "no window"
for _ in $(seq 100); do grep -q stalled "$work/stall.log" && break; sleep 0.05; done
read -r x y <<<"$(geometry)"
start=$(date +%s%N)
xdotool mousemove $((x + 231)) $((y + 21)) sleep 0.2 click 1
for _ in $(seq 60); do kill -0 "$zavu_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$zavu_pid" 2>/dev/null && fail "still running with a cycle in flight"
wait "$zavu_pid" || fail "exit status $? with a cycle in flight"
elapsed=$(( ($(date +%s%N) - start) / 1000000 - 200 ))
[ "$elapsed" -lt 1000 ] || fail "closing with a cycle in flight took $elapsed ms"
echo "ok: closed with a cycle in flight, ended after $elapsed ms"
echo "1 passed, 0 failed"
