#!/usr/bin/python3
"""The whole program on a big store against an empty one, on an X server (Xvfb, two
monitors, as the operator's machine has them): the entry window's first paint, when the
kept matches and the standings are in, resident memory at rest, and the wait of a
keystroke in the entry window for its repaint while it starts and for SECONDS after a
publish, and the standings thread's own time for its first read and for the read after the
publish (bench_scoreboard_scale). The big store is made by make_store.py: 100,000 matches
of 4,000 teams, a tenth corrected once, unless told otherwise.

Usage: run_scale.py BUILD_DIR [RUNS] [--seconds S] [--matches N] [--teams N]
Needs Xvfb, xrandr, python3-xlib and sqlite3 (Debian packages).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "system", "e2e"))
sys.path.insert(0, here)
from x11_end_to_end import Desktop  # noqa: E402
import make_store  # noqa: E402

FIELDS = ["first paint ms", "kept ms", "standings ms", "rest KiB", "start worst ms",
          "start keys", "publish worst ms", "publish p99 ms", "publish keys",
          "standings first read ms", "standings publish read ms"]


def run_once(binary, env, home, seconds):
    done = subprocess.run([binary, str(seconds)], env=dict(env, XDG_DATA_HOME=home, HOME=home),
                          capture_output=True, text=True, timeout=seconds + 600)
    if done.returncode != 0:
        raise SystemExit(f"{binary} ended with {done.returncode}: {done.stderr[-2000:]}")
    return [float(v) for v in done.stdout.split()[-len(FIELDS):]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("runs", nargs="?", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--matches", type=int, default=100000)
    parser.add_argument("--teams", type=int, default=4000)
    args = parser.parse_args()
    binary = os.path.join(args.build, "bench", "bench_scoreboard_scale")
    desktop = Desktop()
    try:
        with tempfile.TemporaryDirectory() as root:
            env = dict(os.environ, DISPLAY=desktop.name, QT_QPA_PLATFORM="xcb",
                       QT_QPA_PLATFORMTHEME="")
            env.pop("WAYLAND_DISPLAY", None)
            big = f"{args.matches:,} matches"
            homes = {"empty store": os.path.join(root, "empty"), big: os.path.join(root, "big")}
            os.makedirs(os.path.join(homes["empty store"], "tallivo"))
            make_store.make(os.path.join(homes[big], "tallivo", "results.sqlite"),
                            args.matches, args.teams)
            # The first start brings the made store's schema up to date; not measured.
            for home in homes.values():
                run_once(binary, env, home, 1)
            samples = {name: [] for name in homes}
            for _ in range(args.runs):
                for name, home in homes.items():
                    samples[name].append(run_once(binary, env, home, args.seconds))
    finally:
        desktop.close()
    print(f"the program on Xvfb, web view on, Results window open; keystrokes every 20 ms, "
          f"{args.seconds} s after a publish; medians of {args.runs} runs (worst: the worst run)")
    for name, runs in samples.items():
        med = [statistics.median(r[i] for r in runs) for i in range(len(FIELDS))]
        worst = [max(r[i] for r in runs) for i in range(len(FIELDS))]
        print(f"  {name:17s} first paint {med[0]:7.1f} ms   kept {med[1]:8.1f} ms   "
              f"standings {med[2]:8.1f} ms   at rest {med[3] / 1024:7.1f} MiB")
        print(f"  {'':17s} keystroke to repaint while starting: worst {worst[4]:8.2f} ms "
              f"({int(med[5])} keys);  after a publish: worst {worst[6]:8.2f} ms, "
              f"p99 {med[7]:6.2f} ms ({int(med[8])} keys)")
        print(f"  {'':17s} standings thread: first read {med[9]:8.1f} ms, "
              f"read after the publish {med[10]:8.1f} ms")
    empty, full = (statistics.median(r[3] for r in runs) for runs in samples.values())
    print(f"  resident at rest, {big} / empty store: {full / empty:.2f}x")


if __name__ == "__main__":
    main()
