#!/usr/bin/env bash
# The widget in a Wayland session (a headless Weston): it runs through Qt's Wayland platform and
# says once that the compositor, not the widget, chooses where its window goes.
# Usage: wayland_e2e.sh ZAVU_BINARY
set -euo pipefail
zavu=$1
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=zavu-test --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/zavu-test" ] && break; sleep 0.05; done
[ -S "$XDG_RUNTIME_DIR/zavu-test" ] || fail "weston did not start"

unset DISPLAY QT_QPA_PLATFORM
WAYLAND_DISPLAY=zavu-test XDG_SESSION_TYPE=wayland "$zavu" >"$work/zavu.log" 2>&1 &
pid=$!
pids+=($pid)
sleep 3
kill -0 "$pid" 2>/dev/null || fail "zavu ended under Wayland: $(cat "$work/zavu.log")"
notices=$(grep -c 'QT_QPA_PLATFORM=xcb' "$work/zavu.log" || true)
[ "$notices" = 1 ] || fail "expected one notice about placement, found $notices: $(cat "$work/zavu.log")"
echo "ok: runs under Wayland and says once how to place it through XWayland"
echo "1 passed, 0 failed"
