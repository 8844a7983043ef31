#!/usr/bin/env bash
# The real widget under Xvfb, across local midnight (libfaketime) and ended by the signals a session
# sends at logout.
# Usage: lifecycle_e2e.sh ZAVU_BINARY SOURCE_DIR
set -euo pipefail
zavu=$1
source_dir=$2
source "$(dirname "$0")/lib.sh"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

start_display 1280x800
private_session
# Every service on a closed port: the date comes from the clock, the weather stays away.
services=("${closed_services[@]}")
# The sanitizers' runtimes want to be loaded first; libfaketime is preloaded before them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}verify_asan_link_order=0"

# The weekday line's dark pixels: 星期二 Tuesday and 星期三 Wednesday differ.
weekday_pixels() { xwd -root -silent | python3 "$source_dir/tests/e2e/xwd_region.py" 1135 92 129 16; }

# Midnight, Beijing time: the date lines change within a second of it. The widget starts a few
# seconds before midnight; on a loaded machine the window may come later than that, so a second
# try gives it 45 s.
start_before_midnight() { # lead_ms
  local lead_s=$(($1 / 1000)) start
  start=$(now_ms)
  TZ=Asia/Shanghai FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f "@2026-12-15 23:59:$((60 - lead_s))" \
    "$zavu" "${services[@]}" >"$work/zavu-midnight.log" 2>&1 &
  zavu_pid=$!
  pids+=($zavu_pid)
  midnight=$((start + $1))
  # Under ThreadSanitizer on a loaded machine the window takes many seconds.
  find_window '^zavu$' >/dev/null || fail "no window"
  sleep 0.3
  before=$(weekday_pixels)
}
stop_midnight_widget() {
  # faketime runs the widget as its child.
  for child in $(cat /proc/"$zavu_pid"/task/*/children 2>/dev/null); do kill "$child" 2>/dev/null || true; done
  wait "$zavu_pid" 2>/dev/null || true
  # Gone from the screen and its lock released: a start now is not taken for a second one.
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name '^zavu$' >/dev/null || [ -e "$XDG_RUNTIME_DIR/zavu.lock" ] || break
    sleep 0.05
  done
}
start_before_midnight 6000
if [ "$(now_ms)" -ge $((midnight - 500)) ]; then
  echo "note: the window came too late to see midnight with 6 s; again with 45 s"
  stop_midnight_widget
  start_before_midnight 45000
fi
[ "$(now_ms)" -lt $((midnight - 500)) ] || fail "the window came too late to see midnight"
changed=""
while [ "$(now_ms)" -lt $((midnight + 5000)) ]; do
  captured=$(now_ms) # the screen is read at the start of the sample
  pixels=$(weekday_pixels)
  if [ "$pixels" != "$before" ]; then changed=$captured; break; fi
done
[ -n "$changed" ] || fail "the weekday line did not change within 5 s of midnight ($before pixels)"
late=$((changed - midnight))
[ "$late" -lt 1500 ] || fail "the date lines changed $late ms after midnight"
echo "ok: the date lines changed $late ms after midnight (weekday line $before -> $pixels pixels)"
stop_midnight_widget

# SIGTERM, SIGINT and SIGHUP end it as a close does: exit 0 within a second, no lock or socket left.
for signal in TERM INT HUP; do
  "$zavu" "${services[@]}" >"$work/zavu-$signal.log" 2>&1 &
  zavu_pid=$!
  pids+=($zavu_pid)
  find_window '^zavu$' >/dev/null || fail "no window ($signal)"
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/zavu.socket" ] && break; sleep 0.05; done
  [ -e "$XDG_RUNTIME_DIR/zavu.lock" ] || fail "no lock while running"
  sent=$(now_ms)
  kill -s "$signal" "$zavu_pid"
  for _ in $(seq 60); do kill -0 "$zavu_pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$zavu_pid" 2>/dev/null && fail "still running 3 s after SIG$signal"
  status=0
  wait "$zavu_pid" || status=$?
  took=$(($(now_ms) - sent))
  [ "$status" = 0 ] || fail "exit status $status after SIG$signal"
  [ "$took" -lt 1000 ] || fail "SIG$signal took $took ms"
  [ ! -e "$XDG_RUNTIME_DIR/zavu.lock" ] || fail "the lock is left after SIG$signal"
  [ ! -e "$XDG_RUNTIME_DIR/zavu.socket" ] || fail "the socket is left after SIG$signal"
  echo "ok: SIG$signal ended it with status 0 after $took ms, lock and socket removed"
done
echo "2 passed, 0 failed"
