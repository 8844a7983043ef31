#!/usr/bin/env bash
# The real widget under Xvfb with services that accept a connection and never answer, so that its
# weather cycle hangs: one cycle process at a time, and none left behind when the widget is killed
# with SIGKILL (the cycle process dies with it).
# Usage: cycle_e2e.sh ZAVU_BINARY
set -euo pipefail
zavu=$1
source "$(dirname "$0")/lib.sh"

start_display 1280x800
private_session

# A service that takes connections into its backlog and never answers.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(64)
print(s.getsockname()[1], flush=True)
time.sleep(300)
' >"$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
silent=http://127.0.0.1:$(head -n1 "$work/port")

# The cycle processes of the widget pid: those whose parent it is and that run the cycle command.
cycles_of() {
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    tr '\0' ' ' <"/proc/$child/cmdline" 2>/dev/null | grep -q 'cycle --for-widget' && echo "$child"
  done
  true
}

"$zavu" --ip-lookup-base-url "$silent" --forecast-base-url "$silent" --weather-base-url "$silent" \
  --air-quality-base-url "$silent" --probe-urls "$silent" >"$work/zavu.log" 2>&1 &
widget=$!
pids+=($widget)
cycle=
for _ in $(seq 200); do
  cycle=$(cycles_of "$widget")
  [ -n "$cycle" ] && break
  sleep 0.1
done
[ -n "$cycle" ] || fail "no cycle process started"
# It hangs on the silent service, alone.
sleep 1
[ "$(cycles_of "$widget" | wc -l)" -eq 1 ] || fail "more than one cycle process: $(cycles_of "$widget")"

kill -9 "$widget"
wait "$widget" 2>/dev/null || true
for _ in $(seq 50); do
  kill -0 "$cycle" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$cycle" 2>/dev/null; then
  fail "the cycle process $cycle outlived the widget killed with SIGKILL"
fi
echo "cycle_e2e: passed (cycle process $cycle ended with the widget)"
