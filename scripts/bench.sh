#!/usr/bin/env bash
# Builds the benchmarks and prints every figure: the operator's actions, start-up and peak
# memory against a bare Qt window, the whole program's start-up and memory with its store and
# web view (on a two-monitor Xvfb), memory over 100,000 operator actions, the store, exports
# against sqlite3, and the web view's fan-out against a reference server at 1,000 and 5,000
# viewers and its memory per viewer and after viewers leave.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libbenchmark-dev postgresql sqlite3 time nodejs $(command -v npm >/dev/null || echo npm) \
    xvfb x11-xserver-utils python3-xlib python3-pil
cmake --preset bench >/dev/null
cmake --build --preset bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_actions \
    --benchmark_min_time=1 2>&1 | grep -v 'does not support'
build/bench/bench/bench_standings 2>&1 | grep -v 'does not support'
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_results_columns 2>&1 | grep -v "does not support"
# The standings at 1,000 to 100,000 kept matches among 400 and 4,000 teams, against a plain
# computation over the same rows: time and peak memory of each.
/usr/bin/python3 bench/run_standings.py build/bench "${TALLIVO_STANDINGS_RUNS:-3}"
build/bench/bench/bench_withdraw
/usr/bin/python3 bench/run_startup.py build/bench "${TALLIVO_STARTUP_RUNS:-40}"
# With TALLIVO_HEAPTRACK=1 this also prints heaptrack's view of the program's heap.
if [ "${TALLIVO_HEAPTRACK:-0}" = 1 ]; then scripts/deps.sh heaptrack; fi
/usr/bin/python3 bench/run_program.py build/bench "${TALLIVO_PROGRAM_RUNS:-20}"
# Memory over an event day, then the same with the fields' undo histories emptied, which
# leaves what grows apart from them.
for soak in "" --clear-undo; do
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_soak \
        "${TALLIVO_SOAK_ACTIONS:-100000}" $soak 2>&1 | grep '^soak:'
done
# With TALLIVO_HEAPTRACK=1, also where the soak's memory goes: heaptrack's largest peak
# consumers (the whole record stays in build/bench/soak.heaptrack.zst).
if [ "${TALLIVO_HEAPTRACK:-0}" = 1 ]; then
    scripts/deps.sh heaptrack
    rm -f build/bench/soak.heaptrack.zst
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} heaptrack -o build/bench/soak.heaptrack \
        build/bench/bench/bench_soak "${TALLIVO_SOAK_ACTIONS:-100000}" >/dev/null 2>&1
    heaptrack_print -f build/bench/soak.heaptrack.zst --print-peaks 1 --print-allocators 0 \
        --print-temporary 0 --print-leaks 0 -n 4 -s 1 2>/dev/null |
        grep -E -A5 'peak memory consumed over|^peak heap|^total memory leaked' | grep -v '^--'
fi
/usr/bin/python3 bench/run_store.py build/bench "${TALLIVO_STORE_STARTUP_RUNS:-20}"
# tallivo export against sqlite3 reading the same rows, 1,000 to 100,000 kept matches.
/usr/bin/python3 bench/run_export.py build/bench "${TALLIVO_EXPORT_RUNS:-5}"
# The program on 100,000 kept matches of 4,000 teams against an empty store, on Xvfb: first
# paint, memory at rest, keystroke waits for TALLIVO_SCALE_SECONDS (60) after a publish.
/usr/bin/python3 bench/run_scale.py build/bench "${TALLIVO_SCALE_RUNS:-1}" \
    --seconds "${TALLIVO_SCALE_SECONDS:-60}"
(cd bench/viewers && npm ci --no-audit --no-fund --loglevel=error)
# 1,000 viewers of the results feed arriving at once on a store of 100,000 kept matches.
/usr/bin/python3 bench/run_results_viewers.py build/bench
# 1,000 viewers, a venue's worth, then 5,000 (past the viewer cap, raised for the benchmark
# only) to show how the cost grows.
for viewers in ${TALLIVO_WEB_VIEWERS:-1000 5000}; do
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_web \
        bench/viewers/viewers.js "$viewers" 2>&1 | grep -v 'does not support'
done
# Memory per idle viewer against a plain Beast server and Node's ws on the same clients, and
# the web view's resident memory through eight crowds of 1,000 viewers coming and going.
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_viewer_memory \
    bench/viewers/viewers.js build/bench/bench/bench_beast_reference 1000 8 2>&1 |
    grep -v -e 'does not support' -e XDG_RUNTIME_DIR
# The show: every viewer of /show has each new step.
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_show \
    bench/viewers/show_viewers.js 1000 2>&1 | grep -v 'does not support'
# Hostile and careless clients, each worst case for TALLIVO_ABUSE_SECONDS (30) against the
# program's own caps.
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_web_abuse \
    "${TALLIVO_ABUSE_SECONDS:-30}" 2>&1 | grep -v 'does not support'
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_schedule \
    --benchmark_min_time=1 2>&1 | grep -v 'does not support'
# The show's slide folder: 20 files with a 50-megapixel PNG, read; time, peak memory, stall.
build/bench/bench/bench_slides
