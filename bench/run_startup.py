#!/usr/bin/python3
"""Start-up of Tallivo against a bare Qt Widgets window, side by side in one run.

Runs the two programs alternately (so that machine noise falls on both alike), each until
its first painted window, and reports the median wall time and peak resident memory of
each, and their ratios.

Usage: run_startup.py BUILD_DIR [RUNS]
"""
import os
import statistics
import subprocess
import sys
import time


def run_once(binary, env):
    start = time.perf_counter()
    process = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit(f"{binary} exited with {process.returncode}")
    return elapsed, usage.ru_maxrss  # ru_maxrss is in KiB on Linux


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    programs = {
        "bare Qt window": os.path.join(build, "bench", "bench_bare_window"),
        "bare + caption": os.path.join(build, "bench", "bench_bare_caption"),
        "Tallivo": os.path.join(build, "bench", "bench_tallivo_start"),
    }
    results = {name: {"time": [], "rss": []} for name in programs}
    for name, binary in programs.items():  # warm the page cache and font caches
        run_once(binary, env)
    for _ in range(runs):
        for name, binary in programs.items():
            elapsed, rss = run_once(binary, env)
            results[name]["time"].append(elapsed)
            results[name]["rss"].append(rss)

    print(f"start-up to first paint, {runs} alternating runs each, "
          f"platform {env['QT_QPA_PLATFORM']}")
    medians = {}
    for name, r in results.items():
        t = statistics.median(r["time"]) * 1000
        m = statistics.median(r["rss"]) / 1024
        medians[name] = (t, m)
        print(f"  {name:15s} median {t:7.1f} ms   peak RSS {m:6.1f} MiB")
    ours = medians["Tallivo"]
    for reference in ("bare Qt window", "bare + caption"):
        base = medians[reference]
        print(f"  ratio Tallivo / {reference}: time {ours[0] / base[0]:.2f}x, "
              f"memory {ours[1] / base[1]:.2f}x")


if __name__ == "__main__":
    main()
