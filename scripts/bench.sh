#!/usr/bin/env bash
# Builds the benchmarks and prints every figure: the operator's actions, then start-up
# and peak memory against a bare Qt window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libbenchmark-dev nodejs $(command -v npm >/dev/null || echo npm)
cmake --preset bench >/dev/null
cmake --build --preset bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_actions \
    --benchmark_min_time=1 2>&1 | grep -v 'does not support'
/usr/bin/python3 bench/run_startup.py build/bench "${TALLIVO_STARTUP_RUNS:-40}"
(cd bench/viewers && npm ci --no-audit --no-fund --loglevel=error)
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/bench/bench_web bench/viewers/viewers.js 1000
