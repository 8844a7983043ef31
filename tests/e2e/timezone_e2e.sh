#!/usr/bin/env bash
# The real widget under Xvfb and openbox in the time zones that once made it spin (a midnight that
# summer time skips, a zone that does not exist), its idle wake-ups counted; then a change of zone
# under the running widget, seen on its weekday line: by its zone file replaced, and by
# systemd-timedated's signal on a system bus of the test's own. The clock is libfaketime's.
# Usage: timezone_e2e.sh ZAVU_BINARY SOURCE_DIR
set -euo pipefail
zavu=$1
source_dir=$2
source "$(dirname "$0")/lib.sh"

faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -n1) || true
[ -n "$faketime_lib" ] || fail "libfaketime is missing (tools/setup installs it)"

start_display 1280x800
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM TZ
start_openbox
# No system bus of the machine's: the widget's only one is the test's (or none).
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"
# Every service on a closed port: the date comes from the clock, the weather stays away.
services=("${closed_services[@]}")
# The sanitizers' runtimes want to be loaded first; libfaketime is preloaded before them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}verify_asan_link_order=0"

# start_widget NAME TZ FAKE_LOCAL_TIME [OPTIONS...]: a widget of its own (its own runtime directory,
# so several run at once) with the clock at that local time in that zone; sets widget_pid.
start_widget() {
  local name=$1 tz=$2 at=$3
  shift 3
  mkdir -m 700 -p "$work/run-$name"
  XDG_RUNTIME_DIR="$work/run-$name" TZ="$tz" LD_PRELOAD="$faketime_lib" FAKETIME="@$at" \
    FAKETIME_DONT_FAKE_MONOTONIC=1 "$zavu" "${services[@]}" "$@" >"$work/$name.log" 2>&1 &
  widget_pid=$!
  pids+=($widget_pid)
  started_ms[$name]=$(now_ms)
}
# wait_windows N: until N widgets show.
wait_windows() {
  for _ in $(seq 300); do
    [ "$(xdotool search --onlyvisible --name '^zavu$' 2>/dev/null | wc -l)" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "fewer than $1 windows after 30 s"
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
declare -A started_ms
switches() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status"; }

# 1. Idle wake-ups, all zones at once for the same 10 s: in Asia/Shanghai the widget sleeps until
# midnight; in the others it once woke 20 times a second, aiming at a midnight that does not exist.
zones=(
  "shanghai Asia/Shanghai 2026-12-16 12:00:00"
  "santiago America/Santiago 2026-09-05 12:00:00"  # summer time from 2026-09-06 00:00: the day starts at 01:00
  "beirut Asia/Beirut 2026-03-28 12:00:00"         # summer time from 2026-03-29 00:00
  "havana America/Havana 2026-03-07 12:00:00"      # summer time from 2026-03-08 00:00
  "foobar Foo/Bar 2026-12-16 12:00:00"             # no such zone
  "shangai Asia/Shangai 2026-12-16 12:00:00"       # a misspelt zone
  "midnight America/Santiago 2026-09-05 23:59:35"  # to see Saturday turn to Sunday at 01:00
)
declare -A widget_of
column=0
for zone in "${zones[@]}"; do
  read -r name tz day time <<<"$zone"
  start_widget "$name" "$tz" "$day $time" --position "$((column % 4 * 300)),$((column / 4 * 220 + 20))"
  widget_of[$name]=$widget_pid
  column=$((column + 1))
done
wait_windows "${#zones[@]}"
# The weekday line's dark pixels (each weekday's differ), below the window's top left corner as the
# skin places it.
weekday_pixels() {
  local x y
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$((X + 118)) y=$((Y + 82))
  xwd -root -silent | python3 "$source_dir/tests/e2e/xwd_region.py" "$x" "$y" 129 16
}
# Santiago's clock reads 23:59:35 plus the time since that widget started: Sunday starts 25 s after.
window=$(xdotool search --all --pid "${widget_of[midnight]}" --onlyvisible --name '^zavu$' | head -n1)
midnight_ms=$((started_ms[midnight] + 25000))
saturday=$(weekday_pixels)
midnight_seen=$(($(now_ms) < midnight_ms - 1000))
sleep 3 # the first weather cycle (every service on a closed port) ends
declare -A before_count
for zone in "${zones[@]}"; do
  read -r name _ <<<"$zone"
  kill -0 "${widget_of[$name]}" 2>/dev/null || fail "the widget in $name ended"
  before_count[$name]=$(switches "${widget_of[$name]}")
done
sleep 10
report=""
worst=0
for zone in "${zones[@]}"; do
  read -r name tz _ <<<"$zone"
  after=$(switches "${widget_of[$name]}")
  woke=$((after - ${before_count[$name]}))
  report+=" $name=$woke"
  [ "$woke" -gt "$worst" ] && worst=$woke
done
echo "wake-ups of the idle widget in 10 s:$report"
# Spinning is about 200 in 10 s; an idle widget wakes a handful of times at most.
[ "$worst" -le 40 ] || fail "an idle widget woke $worst times in 10 s:$report"
echo "ok: no zone makes the idle widget spin (at most $worst wake-ups in 10 s)"

if [ "$midnight_seen" = 1 ]; then
  while [ "$(now_ms)" -lt $((midnight_ms + 1500)) ]; do sleep 0.2; done
  sunday=$(weekday_pixels)
  [ "$sunday" != "$saturday" ] || fail "Santiago's Saturday did not turn at its skipped midnight"
  echo "ok: in Santiago the weekday line turned at the skipped midnight ($saturday -> $sunday pixels)"
else
  echo "note: the window in Santiago came too late to see its skipped midnight"
fi

for name in foobar shangai; do
  said=$(grep -c 'names no time zone' "$work/$name.log" || true)
  [ "$said" = 1 ] || fail "$name: the unknown zone was named $said times on standard error, not once"
done
grep -h 'names no time zone' "$work/foobar.log"
grep -q 'names no time zone' "$work/shanghai.log" "$work/santiago.log" && fail "a known zone was called unknown"
echo "ok: an unknown zone is named once on standard error, a known one never"
for pid in "${widget_of[@]}"; do kill "$pid"; done
for pid in "${widget_of[@]}"; do wait "$pid" 2>/dev/null || true; done
for _ in $(seq 100); do xdotool search --onlyvisible --name '^zavu$' >/dev/null || break; sleep 0.05; done

# 2. The zone changed under the running widget. TZ names a link the test may replace, as
# /etc/localtime is replaced; it goes through a second link in another directory, which the file
# watch does not see, so that the system bus's word alone is tried too.
mkdir "$work/zone" "$work/chain"
relink() { ln -s "$1" "$2.new" && mv -T "$2.new" "$2"; }
relink /usr/share/zoneinfo/Etc/GMT+12 "$work/chain/current"
relink "$work/chain/current" "$work/zone/localtime"

# A system bus of our own, where the test may own systemd-timedated's name.
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/system_bus_socket" ] && break; sleep 0.05; done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus_socket"
# systemd-timedated as far as the widget sees it: it owns the name, and at each line on its input
# says that Timezone changed, as after SetTimezone.
mkfifo "$work/timedated.in"
/usr/bin/python3 - "$work/timedated.in" >"$work/timedated.log" 2>&1 <<'EOF' &
import sys
import dbus
import dbus.lowlevel

bus = dbus.SystemBus()
assert bus.request_name("org.freedesktop.timedate1") == dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER
print("owner", flush=True)
with open(sys.argv[1]) as lines:
    for zone in lines:
        signal = dbus.lowlevel.SignalMessage("/org/freedesktop/timedate1", "org.freedesktop.DBus.Properties",
                                             "PropertiesChanged")
        signal.append("org.freedesktop.timedate1", {"Timezone": zone.strip()}, dbus.Array([], signature="s"),
                      signature="sa{sv}as")
        bus.send_message(signal)
        bus.flush()
        print("sent", zone.strip(), flush=True)
EOF
pids+=($!)
exec 4>"$work/timedated.in"
for _ in $(seq 100); do grep -q owner "$work/timedated.log" && break; sleep 0.05; done
grep -q owner "$work/timedated.log" || fail "the test's timedated did not get its name"

# wait_pixels OTHER_THAN WHAT: until the weekday line is not OTHER_THAN (3 s at most); sets pixels.
wait_pixels() {
  for _ in $(seq 30); do
    pixels=$(weekday_pixels)
    [ "$pixels" != "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: the weekday line stayed at $1 pixels for 3 s"
}

# 08:00 on Wednesday 16 December 2026 at UTC-12 is 10:00 on Thursday the 17th in Kiritimati (UTC+14):
# 26 hours apart, their dates differ whatever the clock says.
start_widget change ":$work/zone/localtime" "2026-12-16 08:00:00"
change_pid=$widget_pid
wait_windows 1
window=$(xdotool search --onlyvisible --name '^zavu$' | head -n1)
sleep 2.5 # the first paint done, the system bus followed
west=$(weekday_pixels)

relink /usr/share/zoneinfo/Pacific/Kiritimati "$work/zone/localtime"
wait_pixels "$west" "the zone's link replaced by Kiritimati's"
kiritimati=$pixels
echo "ok: the zone's link replaced, the weekday line turned ($west -> $kiritimati pixels)"
relink "$work/chain/current" "$work/zone/localtime"
wait_pixels "$kiritimati" "the link put back"
[ "$pixels" = "$west" ] || fail "back at UTC-12 the weekday line has $pixels pixels, not $west"
echo "ok: and back ($pixels pixels)"

relink /usr/share/zoneinfo/Pacific/Kiritimati "$work/chain/current"
sleep 1
[ "$(weekday_pixels)" = "$west" ] || fail "the weekday line changed before the system bus said a word"
echo "Pacific/Kiritimati" >&4
wait_pixels "$west" "systemd-timedated's PropertiesChanged"
[ "$pixels" = "$kiritimati" ] || fail "after the signal the weekday line has $pixels pixels, not $kiritimati"
echo "ok: systemd-timedated's PropertiesChanged turned the weekday line ($west -> $pixels pixels)"
grep -q 'sent Pacific/Kiritimati' "$work/timedated.log" || fail "the signal was not sent"
kill "$change_pid"
wait "$change_pid" 2>/dev/null || true
for _ in $(seq 100); do xdotool search --onlyvisible --name '^zavu$' >/dev/null || break; sleep 0.05; done

# What a widget started in Kiritimati at that instant shows: the same day.
start_widget reference Pacific/Kiritimati "2026-12-17 10:00:00"
wait_windows 1
window=$(xdotool search --onlyvisible --name '^zavu$' | head -n1)
sleep 1
reference=$(weekday_pixels)
[ "$reference" = "$kiritimati" ] ||
  fail "a widget started in Kiritimati shows $reference pixels, the changed one showed $kiritimati"
echo "ok: the turned weekday line is the one a widget started in Kiritimati shows ($reference pixels)"
echo "7 passed, 0 failed"
