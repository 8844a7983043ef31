#!/usr/bin/env bash
# Installs zavu into a temporary prefix and runs the installed program; validates the desktop entry
# and the AppStream metadata; builds the Debian package and inspects its files and dependencies.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$prefix/bin/zavu" --snapshot "$work/snapshot.png" >/dev/null 2>&1 || fail "the installed zavu could not draw a snapshot"
python3 - "$work/snapshot.png" <<'PY' || fail "the snapshot is not a 253 x 185 PNG"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", data[16:24]) == (253, 185)
PY
[ "$("$prefix/bin/zavu" city 广东 深圳)" = 101280601 ] || fail "the installed zavu does not find its city directory"
echo "ok: the installed program finds its resources"

desktop-file-validate "$prefix/share/applications/io.github.zavu.Zavu.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/io.github.zavu.Zavu.metainfo.xml" >/dev/null || fail "metainfo"
for size in 16 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/io.github.zavu.Zavu.png" ] || fail "no ${size}px icon"
done
[ -f "$prefix/share/man/man1/zavu.1" ] || fail "no manual page"
echo "ok: desktop entry, metainfo, icons and manual page"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null) || fail "cpack"
deb=$(ls "$work"/deb/zavu_*.deb)
files=$(dpkg-deb -c "$deb")
for path in ./usr/bin/zavu ./usr/lib/zavu/zavu ./usr/lib/zavu/res/CityID.xml "./usr/lib/zavu/res/image/face/默认/bk.png" \
            ./usr/lib/zavu/res/almanac/festivals.txt ./usr/lib/zavu/res/almanac/holidays-cn.csv \
            ./usr/share/applications/io.github.zavu.Zavu.desktop ./usr/share/man/man1/zavu.1; do
  grep -qF " $path" <<<"$files" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libcurl4 qt6-qpa-plugins fonts-wqy-zenhei; do
  grep -q "$package" <<<"$depends" || fail "the package does not depend on $package ($depends)"
done
echo "ok: $(basename "$deb") with its files; depends on $depends"
echo "1 passed, 0 failed"
