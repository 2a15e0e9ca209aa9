#!/usr/bin/env bash
# Fuzzes the field conversions, and the schedule and team list files, each for the given
# number of seconds (default 60). The two run side by side, each a single process: on a
# machine with two cores or more each has a core of its own for its whole time.
# The committed seed corpus is copied, so a run never changes the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/deps.sh clang libclang-rt-14-dev
start=$SECONDS
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
echo "phase: fuzz build $((SECONDS - start)) s"
work=$(mktemp -d)
schedule_work=$(mktemp -d)
trap 'rm -rf "$work" "$schedule_work"' EXIT
cp tests/fuzz/corpus/* "$work"/
cp tests/fuzz/schedule-corpus/* "$schedule_work"/

build/fuzz/tests/fuzz/fuzz_numeric -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$work" >build/fuzz/fuzz.log 2>&1 &
numeric=$!
# Lines past the schedule reader's limit are refused at once, so longer inputs would only be
# wasted time.
build/fuzz/tests/fuzz/fuzz_schedule -max_total_time="$seconds" -max_len=8192 \
    -print_final_stats=1 -artifact_prefix=build/fuzz/schedule- "$schedule_work" \
    >build/fuzz/fuzz-schedule.log 2>&1 &
schedule=$!
rc=0
wait "$numeric" || rc=$?
schedule_rc=0
wait "$schedule" || schedule_rc=$?

grep -E '^(Done|stat::number_of_executed_units|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' \
    build/fuzz/fuzz.log || true
echo "fuzz: corpus $(ls "$work" | wc -l) inputs, exit $rc (log: build/fuzz/fuzz.log)"
grep -E '^(Done|stat::number_of_executed_units|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' \
    build/fuzz/fuzz-schedule.log || true
echo "fuzz schedule: corpus $(ls "$schedule_work" | wc -l) inputs, exit $schedule_rc" \
    "(log: build/fuzz/fuzz-schedule.log)"
[ "$rc" -ne 0 ] || rc=$schedule_rc
exit "$rc"
