#!/usr/bin/env bash
# The real widget under Xvfb with openbox, its settings file a FIFO: it starts (the reader says the
# file is not read), a drag's save of the place is refused at once with a message that names the FIFO
# and does not wait for a reader, the widget still answers (a second drag moves it), the FIFO is still a
# FIFO, and SIGTERM ends it with status 0. The save once blocked in open() for good and SIGTERM no
# longer ended the widget.
# Usage: fifo_e2e.sh ZAVU_BINARY
set -euo pipefail
zavu=$1
source "$(dirname "$0")/lib.sh"

private_session
mkdir -p "$XDG_CONFIG_HOME/zavu"
config="$XDG_CONFIG_HOME/zavu/zavu.conf"
mkfifo "$config"
start_display 1024x600
start_openbox

# No weather: this is about the settings file. A widget stuck in open() on the FIFO would no longer
# end on SIGTERM; the exit's stop_all ends it with KILL.
"$zavu" "${closed_services[@]}" >"$work/zavu.log" 2>&1 &
zavu_pid=$!
pids+=($zavu_pid)
window=$(find_window '^zavu$') || fail "no window with a FIFO as the settings file"
grep -q "zavu.conf: not a regular file but a FIFO (named pipe); not read" "$work/zavu.log" ||
  fail "the reader did not say why the settings file is not read"

position() { xdotool getwindowgeometry "$window" | tr -d ' ' | sed -n 's/Position:\([0-9-]*\),\([0-9-]*\).*/\1 \2/p'; }
drag() {
  local x y
  read -r x y <<<"$(position)"
  xdotool mousemove $((x + 60)) $((y + 110)) mousedown 1 mousemove $((x + 60 + $1 / 2)) $((y + 110 + $2 / 2)) \
    mousemove $((x + 60 + $1)) $((y + 110 + $2)) mouseup 1
}
wait_position() {
  for _ in $(seq 60); do [ "$(position)" = "$1 $2" ] && break; sleep 0.05; done
  position
}

read -r x y <<<"$(position)"
drag -20 20
[ "$(wait_position $((x - 20)) $((y + 20)))" = "$((x - 20)) $((y + 20))" ] || fail "the first drag did not move the widget"
refusal="zavu: the widget's place is not remembered: $config: not written: it is a FIFO (named pipe), not a regular file"
for _ in $(seq 60); do grep -qF "$refusal" "$work/zavu.log" && break; sleep 0.05; done
grep -qF "$refusal" "$work/zavu.log" || fail "no refusal naming the FIFO after the drag"
# The GUI thread is free: a second drag moves the widget and is refused the same way.
drag -20 20
[ "$(wait_position $((x - 40)) $((y + 40)))" = "$((x - 40)) $((y + 40))" ] || fail "the widget no longer answers after the refused save"
for _ in $(seq 60); do [ "$(grep -cF "$refusal" "$work/zavu.log")" -ge 2 ] && break; sleep 0.05; done
[ "$(grep -cF "$refusal" "$work/zavu.log")" -ge 2 ] || fail "the second save was not refused"
[ -p "$config" ] || fail "the FIFO was replaced"

kill -TERM "$zavu_pid"
for _ in $(seq 100); do kill -0 "$zavu_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$zavu_pid" 2>/dev/null && fail "still running 5 s after SIGTERM"
status=0
wait "$zavu_pid" || status=$?
[ "$status" = 0 ] || fail "SIGTERM ended the widget with status $status"
[ -p "$config" ] || fail "the FIFO was replaced at the end"
echo "ok: with a FIFO as zavu.conf the widget started, two drags' saves were refused at once naming the FIFO, the FIFO stayed, SIGTERM ended it with 0"
