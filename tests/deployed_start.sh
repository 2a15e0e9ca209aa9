#!/usr/bin/env bash
# The Windows program as shipped: installed (stripped) afresh into a folder of its own, listed, and
# started under Wine with no DLL folder but that one. A missing DLL or platform plugin ends
# it at once; still running after three seconds means it came up (timeout's 124).
# Usage: deployed_start.sh BUILD_DIR WINE_RUN
set -euo pipefail
build=$1
run=$2
deploy=$build/deploy-check
rm -rf "$deploy"
cmake --install "$build" --prefix "$deploy" --strip >/dev/null
cd "$deploy/bin"
find . -type f -printf '%P %s\n' | sort
echo "total: $(du -sb . | cut -f1) bytes ($(du -sh . | cut -f1))"

# The prefix is made (or found) first, so that the three seconds are the program's own.
WINEPATH='' "$run" --version >/dev/null
rc=0
WINEPATH='' QT_QPA_PLATFORM=offscreen timeout 3 "$run" ./tallivo.exe --database sqlite:check.sqlite ||
    rc=$?
[ "$rc" -eq 124 ] || {
    echo "deployed tallivo.exe ended with $rc under Wine"
    exit 1
}
echo "deployed tallivo.exe runs under Wine on the offscreen platform"
# The store it started is read back through the deployed SQLite driver.
WINEPATH='' "$run" ./tallivo.exe export --database sqlite:check.sqlite | grep -q '^match_no,' || {
    echo "deployed tallivo.exe cannot read its store back (SQL driver missing?)"
    exit 1
}
echo "deployed tallivo.exe exports its store"
