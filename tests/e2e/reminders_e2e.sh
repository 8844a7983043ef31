#!/usr/bin/env bash
# Reminders as desktop notifications, end to end: dunst serves org.freedesktop.Notifications on a
# private session bus under Xvfb, the reminders run in reminder-driver (the widget's scheduler and
# notifier, without its window) on a clock libfaketime sets. Judged from the bus (a monitor of the
# Notify calls) and from dunst's own count:
#  - a reminder at 09:00 arrives when the clock reaches 09:00, not before, once;
#  - a start later that day does not show it again;
#  - a reminder missed while nothing ran is shown at the next start within a day, once, and not at the
#    start after; one missed more than a day before is never shown.
# Usage: reminders_e2e.sh REMINDER_DRIVER
set -euo pipefail
driver=$1
source "$(dirname "$0")/lib.sh"

libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n1) || true
[ -n "$libfaketime" ] || fail "libfaketime is not installed"

private_session
export TZ=Asia/Shanghai
# The sanitizers' runtimes want to be loaded first; libfaketime is preloaded before them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}verify_asan_link_order=0"
start_display 1024x600
start_openbox

start_notifications

# 妈妈生日 on 农历八月十五 (2026-09-25) at nine; a Gregorian birthday on 26 September at nine; one on
# 20 September, long past at every start here.
events="$work/events.ics"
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
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:妈妈生日
TRIGGER:PT9H
END:VALARM
END:VEVENT
BEGIN:VEVENT
UID:friend@test
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:20000926
RRULE:FREQ=YEARLY
SUMMARY:老王生日
CATEGORIES:生日
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:老王生日
TRIGGER:PT9H
END:VALARM
END:VEVENT
BEGIN:VEVENT
UID:old@test
DTSTAMP:20260101T000000Z
DTSTART;VALUE=DATE:20000920
RRULE:FREQ=YEARLY
SUMMARY:旧日子
CATEGORIES:纪念日
BEGIN:VALARM
ACTION:DISPLAY
DESCRIPTION:旧日子
TRIGGER:PT9H
END:VALARM
END:VEVENT
END:VCALENDAR
ICS
state="$work/state/zavu/reminders"

# Runs the driver from the faked instant given until its log has the lines it waits for: "started"
# (missed reminders are said before it), and a "sent" or "failed" for each reminder. Then ends it;
# its log is $log and what it printed $out.
run=0
run_driver() {
  local from=$1 expect_reminders=$2
  run=$((run + 1))
  log="$work/driver$run.log"
  LD_PRELOAD=$libfaketime FAKETIME="@$from" "$driver" "$events" "$state" >"$log" 2>&1 &
  local pid=$!
  pids+=($pid)
  for _ in $(seq 400); do
    if grep -q '^started' "$log" && [ "$(grep -c '^reminded' "$log")" -ge "$expect_reminders" ] &&
       [ "$(grep -cE '^(sent|failed)' "$log")" -ge "$(grep -c '^reminded' "$log")" ]; then
      break
    fi
    e2e_alive "$pid" || break
    sleep 0.05
  done
  # Anything it would send after what was awaited is on the bus by the time a round trip returns.
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId >/dev/null
  stop_one "$pid"
  out=$(cat "$log")
}
notified() { grep -c "string \"$1\"" "$work/monitor.txt" || true; }
in_dunst() {
  echo $(( $(dunstctl count displayed) + $(dunstctl count waiting) + $(dunstctl count history) ))
}

# 1. Started four seconds before nine: nothing at the start, 妈妈生日 at nine by the timer, once.
run_driver "2026-09-25 08:59:56" 1
echo "$out" | head -n1 | grep -q '^started 2026-09-25T08:59:5[6-9] next 2026-09-25T09:00:00' ||
  fail "the first start did not aim at 09:00: $out"
grep -c '^reminded' "$log" | grep -qx 1 || fail "not exactly one reminder at nine: $out"
line=$(grep '^reminded' "$log")
[[ $line == "reminded 2026-09-25T09:00:0"[0-1]*" 妈妈生日 | 今天 · 农历八月十五" ]] ||
  fail "the reminder came at the wrong time or with other words: $line"
grep -q '^sent [0-9]' "$log" || fail "dunst did not take the notification: $out"
[ "$(notified 妈妈生日)" = 1 ] || fail "Notify for 妈妈生日 $(notified 妈妈生日) times on the bus"
[ "$(in_dunst)" = 1 ] || fail "dunst holds $(in_dunst) notifications"

# 2. A start at noon the same day: shown already, not again.
run_driver "2026-09-25 12:00:00" 0
grep -q '^reminded' "$log" && fail "shown again at noon: $out"
[ "$(notified 妈妈生日)" = 1 ] || fail "Notify for 妈妈生日 $(notified 妈妈生日) times after noon's start"

# 3. Nothing ran on the 26th until the evening: 老王生日 (09:00) is shown at the start, once; the
#    older ones are not.
run_driver "2026-09-26 20:00:00" 1
[ "$(grep -c '^reminded' "$log")" = 1 ] || fail "not one missed reminder at the evening's start: $out"
grep -q '^reminded 2026-09-26T20:00:0[0-9].* 老王生日 | 今天 · 公历9月26日' "$log" ||
  fail "the missed reminder was not 老王生日's: $out"
run_driver "2026-09-26 20:05:00" 0
grep -q '^reminded' "$log" && fail "the missed reminder shown again: $out"
[ "$(notified 老王生日)" = 1 ] || fail "Notify for 老王生日 $(notified 老王生日) times on the bus"
[ "$(notified 妈妈生日)" = 1 ] || fail "妈妈生日 notified again"
[ "$(notified 旧日子)" = 0 ] || fail "a reminder older than a day was shown"
[ "$(in_dunst)" = 2 ] || fail "dunst holds $(in_dunst) notifications, not 2"

# 4. A state file that is not text: said once, nothing repeated, reminders go on.
printf '\377\376\000junk' >"$state"
run_driver "2026-09-26 20:10:00" 0
grep -q "^problem $state: not UTF-8 text; reminders missed before now are not shown" "$log" ||
  fail "the broken state file was not reported: $out"
grep -q '^reminded' "$log" && fail "a broken state file repeated a reminder: $out"
[ "$(in_dunst)" = 2 ] || fail "dunst holds $(in_dunst) notifications after the broken state"
echo "reminders_e2e: ok"
