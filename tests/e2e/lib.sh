# Sourced by the end-to-end scripts: a private work folder, every process a script starts ended when
# it exits, fail(), and a private desktop (an Xvfb display, openbox, the session's folders).
# A script adds the process ids it starts to pids.

work=$(mktemp -d)
pids=()

# Whether a process is there and not a zombie waiting to be reaped.
e2e_alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]
}

# Ends every process in pids: the signal given (TERM unless named), then KILL for those still there
# after 5 s, so that a process that does not end on TERM cannot hold the script.
stop_all() {
  local signal=${1:-TERM} pid alive
  for pid in "${pids[@]}"; do kill -s "$signal" "$pid" 2>/dev/null || true; done
  for _ in $(seq 100); do
    alive=0
    for pid in "${pids[@]}"; do e2e_alive "$pid" && alive=1; done
    [ "$alive" = 0 ] && break
    sleep 0.05
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_all; rm -rf "$work"' EXIT

# Ends one process: TERM, then KILL when it is still there after 5 s.
stop_one() {
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do e2e_alive "$1" || break; sleep 0.05; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# The first shown window of that name, looked for every 50 ms for 40 s (xdotool's --sync waits 0.5 s):
# a sanitizer build on a loaded machine has taken more than 10 s to show its first window.
find_window() {
  local id
  for _ in $(seq 800); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Says on standard error where a widget that showed no window is (its threads' stacks, the windows
# the X server has), for a start that stalls once in many runs and is then tried again.
report_no_window() {
  echo "NOTE: the widget (process $1) showed no window in 40 s; where it is:" >&2
  timeout 30 gdb -p "$1" -batch -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)' | head -n 80 >&2 || true
  xwininfo -root -tree 2>/dev/null | head -n 40 >&2 || true
}

# Says what failed, with the end of each log in the work folder, and ends the script. It ends what
# the script started itself: the EXIT trap does not run when fail() is called in a $(...) subshell.
fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$work"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }; done
  stop_all
  exit 1
}

# The session's folders inside the work folder, and no Wayland display or session bus to reach.
private_session() {
  export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
}

# Starts an Xvfb display of WIDTHxHEIGHT on a number it picks itself (-displayfd) and exports it as
# DISPLAY; its process id is display_pid. Starts are taken one at a time across all scripts (flock),
# so that no two servers choose a number at once. A start counts only once the display answers with
# the size asked for; otherwise that server is ended and another tried. On a loaded machine Xvfb may
# take seconds. -noreset: by default the server resets when its last client leaves (the check of the
# display, or a widget the script ended), and a client that connects meanwhile is refused.
start_display() {
  local size=$1 file="$work/display" attempt
  for attempt in 1 2 3; do
    if (flock -w 120 9 || exit 1; start_display_once "$size" "$file"; echo "$display_pid" >"$file.pid"
        [ -s "$file" ] && display_answers "$size" ":$(head -n1 "$file")") 9>"${TMPDIR:-/tmp}/zavu-e2e-xvfb.lock"; then
      display_pid=$(cat "$file.pid")
      pids+=($display_pid)
      export DISPLAY=":$(head -n1 "$file")"
      return 0
    fi
    [ -s "$file.pid" ] && stop_one "$(cat "$file.pid")"
    echo "Xvfb at $size did not answer (attempt $attempt)" >>"$work/xvfb.log"
  done
  fail "Xvfb did not start at $size"
}

# One Xvfb, with its number in FILE once it has one; display_pid is set in the caller's shell.
start_display_once() {
  rm -f "$2" "$2.pid"
  exec 3>"$2"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset >>"$work/xvfb.log" 2>&1 9>&- &
  display_pid=$!
  exec 3>&-
  for _ in $(seq 600); do [ -s "$2" ] && break; e2e_alive "$display_pid" || break; sleep 0.05; done
}

# Whether DISPLAY answers within 30 s with a root window of SIZE.
display_answers() {
  for _ in $(seq 600); do
    DISPLAY=$2 xdpyinfo 2>/dev/null | grep -q "dimensions: *$1 pixels" && return 0
    sleep 0.05
  done
  return 1
}

# Starts openbox on DISPLAY and waits until it manages the screen; its process id is openbox_pid.
# An openbox that ends at once is started again, as a last resort on a loaded machine.
start_openbox() {
  local attempt
  for attempt in 1 2 3; do
    openbox --sm-disable >>"$work/openbox.log" 2>&1 &
    openbox_pid=$!
    pids+=($openbox_pid)
    for _ in $(seq 600); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      e2e_alive "$openbox_pid" || break
      sleep 0.05
    done
    stop_one "$openbox_pid"
    echo "openbox on $DISPLAY: start $attempt did not manage the screen" >>"$work/openbox.log"
  done
  fail "openbox did not start"
}

# A private session bus with dunst serving org.freedesktop.Notifications on it (DBUS_SESSION_BUS_ADDRESS
# exported), and a monitor writing every Notify call to $work/monitor.txt. Notifications stay until
# closed, so that dunst's count holds every one it received.
start_notifications() {
  command -v dunst >/dev/null || fail "dunst is not installed"
  # The bus's address is the first line it prints.
  dbus-daemon --session --nofork --print-address >"$work/bus" 2>"$work/dbus.log" &
  pids+=($!)
  for _ in $(seq 200); do [ -s "$work/bus" ] && break; sleep 0.05; done
  [ -s "$work/bus" ] || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
  dbus-monitor "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$work/monitor.txt" 2>"$work/monitor.log" &
  pids+=($!)
  mkdir -p "$XDG_CONFIG_HOME/dunst"
  printf '[global]\n    idle_threshold = 0\n[urgency_normal]\n    timeout = 0\n' >"$XDG_CONFIG_HOME/dunst/dunstrc"
  dunst >"$work/dunst.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.Notifications 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.05
  done
  dunstctl count displayed >/dev/null 2>&1 || fail "dunst does not serve the session bus"
}

# Every service on a closed port: the date comes from the clock, the weather stays away.
closed=http://127.0.0.1:9
closed_services=(--ip-lookup-base-url "$closed" --forecast-base-url "$closed" --weather-base-url "$closed"
                 --air-quality-base-url "$closed" --probe-urls "$closed")
