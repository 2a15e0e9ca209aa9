#!/usr/bin/env bash
# Builds the Debian package. With --check (as root) it also installs the package on this
# machine, starts the installed program on a real X server, drives it end to end, and
# removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
# CPack's Debian generator runs file(1) on what it packs.
scripts/deps.sh dpkg-dev file
cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls build/release/tallivo_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends
dpkg-deb --contents "$deb" | awk '{print "  " $6}'

[ "${1:-}" = "--check" ] || exit 0
scripts/deps.sh xvfb xdotool x11-xserver-utils imagemagick python3-xlib python3-pil
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null
trap 'dpkg -r tallivo >/dev/null' EXIT
# Started from the installed tree alone; still running after three seconds means it came
# up (timeout's 124), any other end is a failure.
rc=0
data=$(mktemp -d)
XDG_DATA_HOME=$data QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/tallivo 2>/dev/null || rc=$?
rm -rf "$data"
[ "$rc" -eq 124 ] || { echo "installed tallivo ended with $rc on the offscreen platform"; exit 1; }
echo "installed tallivo runs on the offscreen platform"
/usr/bin/python3 tests/system/e2e/x11_end_to_end.py /usr/bin/tallivo build/release/artifacts installed
echo "package check: installed tallivo started and passed the X server run"
