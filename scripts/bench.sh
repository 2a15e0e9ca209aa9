#!/usr/bin/env bash
# Builds the benchmarks and prints every figure: the operator's actions, then start-up
# and peak memory against a bare Qt window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libbenchmark-dev postgresql sqlite3
cmake --preset bench >/dev/null
cmake --build --preset bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_actions \
    --benchmark_min_time=1 2>&1 | grep -v 'does not support'
/usr/bin/python3 bench/run_startup.py build/bench "${TALLIVO_STARTUP_RUNS:-40}"
/usr/bin/python3 bench/run_store.py build/bench "${TALLIVO_STORE_STARTUP_RUNS:-20}"
