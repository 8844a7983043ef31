#!/usr/bin/env bash
# The user's dates in the real widget, on a real desktop (Xvfb, openbox, 1024x600) with a real
# notification server (dunst on a private session bus), on a clock libfaketime sets to 08:59:50 on
# 农历八月十五 2026 (25 September):
#  - 妈妈生日's reminder at nine arrives as one notification, and a start at noon does not show it again;
#  - a right click on a day in the month view, 添加事件…, a name and Enter write the new date to the
#    events file, keeping what the file held; the dialog is inside the work area.
# Judged from the bus, the X server and the file.
# Usage: events_e2e.sh ZAVU_BINARY
set -euo pipefail
zavu=$1
source "$(dirname "$0")/lib.sh"

command -v faketime >/dev/null || fail "faketime is not installed"
private_session
export TZ=Asia/Shanghai XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
# The sanitizers' runtimes want to be loaded first; libfaketime is preloaded before them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}verify_asan_link_order=0"
start_display 1024x600
start_openbox
start_notifications

events="$XDG_DATA_HOME/zavu/events.ics"
mkdir -p "$(dirname "$events")"
cat >"$events" <<'ICS'
BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//zavu test//EN
BEGIN:VEVENT
UID:mother@test
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:20000912
RRULE:RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=8;BYMONTHDAY=15
SUMMARY:妈妈生日
CATEGORIES:生日
X-OTHER-APP:kept
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:妈妈生日
TRIGGER:PT9H
END:VALARM
END:VEVENT
BEGIN:VTODO
UID:todo@test
DTSTAMP:20260101T000000Z
SUMMARY:买蛋糕
END:VTODO
END:VCALENDAR
ICS

# The widget on the faked clock, which then runs on from FROM; faketime runs it as its child.
start_widget() {
  FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "@$1" "$zavu" "${closed_services[@]}" >>"$work/zavu.log" 2>&1 &
  widget=$!
  pids+=($widget)
  window=$(find_window '^zavu$') || fail "no window"
}
stop_widget() {
  for child in $(cat /proc/"$widget"/task/*/children 2>/dev/null); do stop_one "$child"; done
  stop_one "$widget"
}
notified() { grep -c "string \"$1\"" "$work/monitor.txt" || true; }

# 1. Started ten seconds before nine: one notification at nine (or, on a machine so slow that the
#    window came after nine, one at the start for the reminder just missed).
start_widget "2026-09-25 08:59:50"
for _ in $(seq 800); do [ "$(notified 妈妈生日)" -ge 1 ] && break; sleep 0.05; done
[ "$(notified 妈妈生日)" = 1 ] || fail "妈妈生日 notified $(notified 妈妈生日) times by 40 s after nine"

# 2. The month view, a right click on a day of its grid, 添加事件…, a name, Enter. The notification
#    stays until closed, at the screen's top right, over the widget: it is closed first.
dunstctl close-all
# The day's figure opens it; the window is read again before each try, as the window manager may
# still be placing it on a loaded machine.
view=
for _ in 1 2 3; do
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + 60)) $((Y + 90)) click 1
  for _ in $(seq 200); do
    view=$(xdotool search --onlyvisible --name '^zavu 月历$' 2>/dev/null | head -n1) || true
    [ -n "$view" ] && break 2
    sleep 0.05
  done
done
[ -n "$view" ] || fail "no month view after three clicks on the day's figure"
eval "$(xdotool getwindowgeometry --shell "$view")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
sleep 0.5
xdotool key Down Return
dialog=$(find_window '^添加事件$') || fail "no event dialog after the right click"
sleep 0.5
read -r dx dy dw dh < <(xwininfo -id "$(xdotool search --onlyvisible --name '^添加事件$' | head -n1)" -frame 2>/dev/null |
  awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /^ *Width:/{w=$2} /^ *Height:/{h=$2} END{print x, y, w, h}')
[ "$dx" -ge 0 ] && [ "$dy" -ge 0 ] && [ $((dx + dw)) -le 1024 ] && [ $((dy + dh)) -le 600 ] ||
  fail "the event dialog at $dx,$dy ${dw}x$dh is not inside 1024x600"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 20 "Grandma"
xdotool key Return
for _ in $(seq 200); do grep -q '^SUMMARY:Grandma' "$events" && break; sleep 0.05; done
grep -q '^SUMMARY:Grandma' "$events" || fail "the new date is not in the file: $(cat "$events")"
for kept in 'X-OTHER-APP:kept' 'BEGIN:VTODO' 'SUMMARY:妈妈生日' 'TRIGGER:PT9H'; do
  grep -q "^$kept" "$events" || fail "the file lost $kept"
done
grep -q '^RRULE:RSCALE=CHINESE;FREQ=YEARLY' <(grep -A12 'SUMMARY:Grandma' "$events"; grep -B12 'SUMMARY:Grandma' "$events") ||
  fail "the new date is not a lunar yearly one: $(cat "$events")"
[ -s "$XDG_DATA_HOME/zavu/subscription.ics" ] || fail "no calendar for subscriptions"
grep -q 'SUMMARY:Grandma' "$XDG_DATA_HOME/zavu/subscription.ics" || fail "the subscription lacks the new date"
stop_widget

# 3. A start at noon the same day: shown already, not again.
start_widget "2026-09-25 12:00:00"
sleep 3
dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null
[ "$(notified 妈妈生日)" = 1 ] || fail "妈妈生日 notified again at noon's start"
stop_widget
echo "events_e2e: ok (dialog frame ${dw}x$dh at $dx,$dy)"
