#!/usr/bin/env bash
# The month view's year-and-month picker on a real desktop (Xvfb, openbox, 1024x600): a click on the
# date opens the view, a click on its title the picker, a popup over a popup; "1900", Tab and Enter
# reach February 1900, the first month, whose ‹ button is then drawn disabled; Escape closes the
# picker alone. Judged from the X server's side.
# Usage: monthpicker_e2e.sh ZAVU_BINARY SOURCE_DIR
set -euo pipefail
zavu=$1
source_dir=$2
source "$(dirname "$0")/lib.sh"

start_display 1024x600
private_session
start_openbox

# No weather: closed ports for the gateway's sources.
"$zavu" --ip-location-api-url http://127.0.0.1:9 --forecast-api-url http://127.0.0.1:9 \
  --air-quality-api-url http://127.0.0.1:9 >"$work/zavu.log" 2>&1 &
pids+=($!)
window=$(find_window '^zavu$') || fail "no window"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"

# How much white is drawn over the red title band in a region of the screen: the sum of the green
# channel, which the band has little of (a live button's frame and mark are whiter than a disabled one's).
white() { xwd -root -silent | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
f = struct.unpack(">25I", data[:100])
header, order, bpp, line, rm, gm, bm, ncolors = f[0], f[7], f[11], f[12], f[14], f[15], f[16], f[19]
x0, y0, w, h = (int(v) for v in sys.argv[1:5])
size = bpp // 8
start = header + ncolors * 12
def ch(v, m): return (v & m) >> ((m & -m).bit_length() - 1)
n = 0
for y in range(y0, y0 + h):
    for x in range(x0, x0 + w):
        o = start + y * line + x * size
        v = int.from_bytes(data[o:o + size], "little" if order == 0 else "big")
        n += ch(v, gm)
print(n)' "$@"; }

# Open the month view from the day's figure.
xdotool mousemove $((X + 60)) $((Y + 90)) click 1
view=$(find_window '^zavu 月历$') || fail "no month view"
# Where the view is once it stays put, and its ‹ button there.
settled() {
  local last= now=
  for _ in $(seq 20); do
    now=$(xdotool getwindowgeometry --shell "$view")
    [ "$now" = "$last" ] && break
    last=$now
    sleep 0.25
  done
  eval "$(sed 's/^/VIEW_/' <<<"$now")"
  previous=($((VIEW_X + VIEW_WIDTH - 88)) $((VIEW_Y + 8)) 24 24)
  next=($((VIEW_X + VIEW_WIDTH - 32)) $((VIEW_Y + 8)) 24 24)
}
settled
before=$(white "${previous[@]}")
reference=$(white "${next[@]}")
[ $((before - reference)) -gt -1500 ] || fail "‹ (white $before) is drawn dimmer than › ($reference) in today's month"
echo "ok: month view at $VIEW_X,$VIEW_Y, ‹ and › alike (white $before, $reference)"

# The title opens the picker, inside the screen.
xdotool mousemove $((VIEW_X + 40)) $((VIEW_Y + 20)) click 1
picker=$(find_window '^选择年月$') || fail "no picker"
eval "$(xdotool getwindowgeometry --shell "$picker" | sed 's/^/PICKER_/')"
[ "$PICKER_X" -ge 0 ] && [ "$PICKER_Y" -ge 0 ] && [ $((PICKER_X + PICKER_WIDTH)) -le 1024 ] &&
  [ $((PICKER_Y + PICKER_HEIGHT)) -le 600 ] || fail "picker at $PICKER_X,$PICKER_Y ${PICKER_WIDTH}x$PICKER_HEIGHT"
echo "ok: picker at $PICKER_X,$PICKER_Y, ${PICKER_WIDTH}x$PICKER_HEIGHT"

# Escape closes the picker and leaves the view.
settled
xdotool key Escape
sleep 0.5
xdotool search --onlyvisible --name '^选择年月$' >/dev/null && fail "Escape left the picker open"
xdotool search --onlyvisible --name '^zavu 月历$' >/dev/null || fail "Escape closed the month view too"
echo "ok: Escape closes the picker alone"

# Six keys to the first month: 1 9 0 0 Tab Enter (January 1900 is not offered, Tab lands on February).
xdotool mousemove $((VIEW_X + 40)) $((VIEW_Y + 20)) click 1
find_window '^选择年月$' >/dev/null || fail "no picker the second time"
sleep 0.3
xdotool type --delay 50 1900
xdotool key Tab Return
sleep 0.7
xdotool search --onlyvisible --name '^选择年月$' >/dev/null && fail "the picker stayed open"
xdotool search --onlyvisible --name '^zavu 月历$' >/dev/null || fail "the month view closed"
settled
after=$(white "${previous[@]}")
reference=$(white "${next[@]}")
[ $((reference - after)) -gt 4000 ] || fail "‹ (white $after) is as live as › ($reference): not February 1900"
echo "ok: 1900, Tab, Enter reached February 1900: ‹ disabled (white $after against ›'s $reference)"
