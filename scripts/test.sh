#!/usr/bin/env bash
# Builds Tallivo and runs every test: the suite with warnings as errors (including the
# random operator, the three display scalings and the end-to-end run on a real X server),
# the suite again under address and undefined-behaviour sanitizers, the Windows build's
# suite under Wine, a bounded fuzzing run, and (as root) the Debian package installed and
# started.
# TALLIVO_TEST_SCOPE=quick installs the same and runs the first suite, a few seconds of
# fuzzing and the package step only (the check on a bare system uses it).
# Each configuration is built once (its own folder under build/). A folder configured
# here for the first time compiles through ccache (CMake takes CMAKE_CXX_COMPILER_LAUNCHER
# from the environment then, and keeps it), unless that variable is set otherwise: a later
# run on the same machine then compiles only what changed.
# A suite's tests run while the next configuration builds: they wait on servers, windows
# and browsers far more than they compute, and the build, at the lowest priority, takes
# only the processor time they leave. Their output is shown whole once they have ended, and
# a failing test fails the run as a failing build does.
set -euo pipefail
cd "$(dirname "$0")/.."
scope=${TALLIVO_TEST_SCOPE:-full}
case $scope in full | quick) ;; *) echo "TALLIVO_TEST_SCOPE: full or quick, not $scope" >&2; exit 2 ;; esac

# Each step prints what it took ("phase: suite ci build 212 s"), so that a slow run shows
# where its time went.
phase() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "phase: $name $((SECONDS - start)) s"
}

phase deps scripts/deps.sh xvfb xdotool openbox x11-xserver-utils imagemagick python3-xlib python3-pil poppler-utils python3-openpyxl locales clang libclang-rt-14-dev llvm libbenchmark-dev dpkg-dev file \
    libqt6sql6-psql postgresql chromium nodejs $(command -v npm >/dev/null || echo npm) ccache
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER-ccache}
# The browser test's driver, pinned by its lock file.
browser_driver() {
    (cd tests/system/browser && npm ci --no-audit --no-fund --loglevel=error)
}
phase "npm ci" browser_driver

build() {
    phase "$1 configure" cmake --preset "$1"
    phase "$1 build" nice -n 19 cmake --build --preset "$1"
}

# One suite's tests at a time run in the background, into a log of their own.
passed=0
tests_pid=
tests_log=
tests_start() {
    tests_log=$(mktemp)
    (
        start=$SECONDS
        rc=0
        ctest --preset "$1" >"$tests_log" 2>&1 || rc=$?
        echo "phase: $1 ctest $((SECONDS - start)) s" >>"$tests_log"
        exit "$rc"
    ) &
    tests_pid=$!
}
tests_end() {
    local rc=0 count
    wait "$tests_pid" || rc=$?
    tests_pid=
    cat "$tests_log"
    count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$tests_log")
    rm -f "$tests_log"
    [ "$rc" -eq 0 ] && [ -n "$count" ] || exit 1
    passed=$((passed + count))
}
# A build that fails while tests run still lets them end and shows what they found.
on_exit() {
    [ -z "$tests_pid" ] || { wait "$tests_pid" || true; cat "$tests_log"; rm -f "$tests_log"; }
}
trap on_exit EXIT

build ci
tests_start ci
if [ "$scope" = full ]; then
    build asan
    tests_end
    tests_start asan
    # The Windows build (MinGW-w64 against Qt for Windows, with Qt WebSockets for the web
    # view tests' client), its tests and its deployed folder under Wine.
    phase "qt for windows" scripts/qt-windows.sh qtwebsockets
    build windows
    tests_end
    tests_start windows
fi
# The fuzzing targets and, where the package step runs, the package's build, made beside the
# last tests: their own scripts then find them built.
build fuzz
[ "$(id -u)" -ne 0 ] || build release
tests_end

phase fuzz scripts/fuzz.sh "${TALLIVO_FUZZ_SECONDS:-$([ "$scope" = quick ] && echo 5 || echo 60)}"
passed=$((passed + 1))

# The Debian package, installed and started, where this runs as root.
if [ "$(id -u)" -eq 0 ]; then
    phase package scripts/package.sh --check
    passed=$((passed + 1))
fi
echo "phase: total $SECONDS s"
echo "tests: $passed passed, 0 failed"
