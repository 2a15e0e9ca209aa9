#!/usr/bin/python3
"""The whole program on a big store against an empty one, on an X server (Xvfb, two
monitors, as the operator's machine has them): the entry window's first paint, when the
kept matches and the standings are in, resident memory at rest, and the wait of a
keystroke in the entry window for its repaint while it starts and for SECONDS after a
publish, and the standings thread's own time for its first read and for the read after the
publish (bench_scoreboard_scale). The keys go through the X server (XTEST), as a
keyboard's do, and a key's wait ends when the server has the text box drawn again
(DAMAGE on the entry window, in the box's rectangle): one key at a time, every 20 ms or,
when its repaint is later than that, as soon as it came. The big store is made by
make_store.py: 100,000 matches of 4,000 teams, a tenth corrected once, unless told
otherwise.

Usage: run_scale.py BUILD_DIR [RUNS] [--seconds S] [--matches N] [--teams N]
Needs Xvfb, xrandr, python3-xlib and sqlite3 (Debian packages). Run it on cores that
nothing else heavy uses (taskset): a wait is also the time the machine lets the program run.
"""
import argparse
import os
import queue
import select
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, XK, display as xdisplay
from Xlib.ext import damage

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "system", "e2e"))
sys.path.insert(0, here)
from x11_end_to_end import Desktop  # noqa: E402
import make_store  # noqa: E402

FIELDS = ["first paint ms", "kept ms", "standings ms", "rest KiB", "start worst ms",
          "start keys", "publish worst ms", "publish p99 ms", "publish keys", "publish median ms",
          "untyped", "standings first read ms", "standings publish read ms"]
BEAT = 0.020
# Longer than any wait seen, bounded so that a key that is never drawn ends the run.
LONGEST = 120.0


def lines_of(stream, into):
    for line in stream:
        into.put(line.strip())
    into.put(None)


def next_line(lines, timeout):
    try:
        line = lines.get(timeout=timeout)
    except queue.Empty:
        raise SystemExit(f"the program said nothing for {timeout:.0f} s")
    if line is None:
        raise SystemExit("the program ended before it was done")
    return line


class Keyboard:
    """Types one key at a time into the window that has the keyboard, and times it until the
    X server has the box drawn again."""

    def __init__(self, name, window, box):
        self.x = xdisplay.Display(name)
        self.x.damage_query_version()
        self.window = self.x.create_resource_object("window", window)
        self.damage = self.window.damage_create(damage.DamageReportRawRectangles)
        self.box = box
        self.keys = [self.x.keysym_to_keycode(XK.string_to_keysym(k)) for k in ("1", "BackSpace")]
        self.typed = 0
        self.drawn_code = self.x.extension_event.DamageNotify

    def close(self):
        self.x.close()

    def focused(self):
        return self.x.get_input_focus().focus == self.window

    def wait_for_focus(self, timeout=30):
        deadline = time.monotonic() + timeout
        while not self.focused():
            if time.monotonic() > deadline:
                raise SystemExit("the entry window never had the keyboard")
            time.sleep(0.01)

    def _drawn(self, event):
        if event.type != self.drawn_code:
            return False
        a, (x, y, w, h) = event.area, self.box
        return a.x < x + w and x < a.x + a.width and a.y < y + h and y < a.y + a.height

    def key(self):
        """Seconds from the key to the box drawn again on the server."""
        while self.x.pending_events():  # what was drawn before the key is not its repaint
            self.x.next_event()
        code = self.keys[self.typed % 2]
        self.typed += 1
        sent = time.perf_counter()
        self.x.xtest_fake_input(X.KeyPress, code)
        self.x.xtest_fake_input(X.KeyRelease, code)
        self.x.flush()
        while True:
            while self.x.pending_events():
                if self._drawn(self.x.next_event()):
                    return time.perf_counter() - sent
            left = sent + LONGEST - time.perf_counter()
            if left <= 0:
                raise SystemExit(f"a key was not drawn within {LONGEST:.0f} s")
            select.select([self.x.fileno()], [], [], left)


def run_once(binary, env, home, seconds):
    with tempfile.TemporaryFile("w+") as errors:
        program = subprocess.Popen([binary, str(seconds)], stdout=subprocess.PIPE, stderr=errors,
                                   text=True, env=dict(env, XDG_DATA_HOME=home, HOME=home))
        lines = queue.Queue()
        threading.Thread(target=lines_of, args=(program.stdout, lines), daemon=True).start()
        try:
            said = next_line(lines, 600).split()
            if said[0] != "typing":
                raise SystemExit(f"the program said {' '.join(said)!r}")
            keyboard = Keyboard(env["DISPLAY"], int(said[1]), [int(v) for v in said[2:6]])
            try:
                keyboard.wait_for_focus()
                waits = {"start": [], "publish": []}
                phase, untyped = "start", 0
                while phase != "done":
                    beat = time.perf_counter()
                    while not lines.empty():
                        line = next_line(lines, 1)
                        phase = {"publishing": "publish", "done": "done"}.get(line, phase)
                    if phase == "done":
                        break
                    if keyboard.focused():
                        waits[phase].append(keyboard.key() * 1000)
                    else:
                        untyped += 1  # a notice has the keyboard: no key for the box
                    time.sleep(max(0.0, beat + BEAT - time.perf_counter()))
            finally:
                keyboard.close()
            figures = [float(v) for v in next_line(lines, 600).split()]
            program.wait(timeout=600)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        if program.returncode != 0:
            errors.seek(0)
            raise SystemExit(f"{binary} ended with {program.returncode}: {errors.read()[-2000:]}")
    start, publish = waits["start"], sorted(waits["publish"])
    return figures[:4] + [max(start, default=0), len(start), max(publish, default=0),
                          publish[len(publish) * 99 // 100] if publish else 0, len(publish),
                          statistics.median(publish) if publish else 0, untyped] + figures[4:6]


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
    print(f"the program on Xvfb, web view on, Results window open; keystrokes through the X "
          f"server every 20 ms or once drawn, {args.seconds} s after a publish; medians of "
          f"{args.runs} runs, waits as the range over the runs")
    for name, runs in samples.items():
        med = [statistics.median(r[i] for r in runs) for i in range(len(FIELDS))]

        def spread(i):
            low, high = min(r[i] for r in runs), max(r[i] for r in runs)
            return f"{low:.2f}-{high:.2f} ms"

        print(f"  {name:17s} first paint {med[0]:7.1f} ms   kept {med[1]:8.1f} ms   "
              f"standings {med[2]:8.1f} ms   at rest {med[3] / 1024:7.1f} MiB")
        print(f"  {'':17s} keystroke to repaint while starting: worst {spread(4)} "
              f"({int(med[5])} keys)")
        print(f"  {'':17s} after a publish: worst {spread(6)}, p99 {spread(7)}, median "
              f"{spread(9)} ({int(med[8])} keys, {int(max(r[10] for r in runs))} beats "
              f"without the keyboard)")
        print(f"  {'':17s} standings thread: first read {med[11]:8.1f} ms, "
              f"read after the publish {med[12]:8.1f} ms")
    empty, full = (statistics.median(r[3] for r in runs) for runs in samples.values())
    print(f"  resident at rest, {big} / empty store: {full / empty:.2f}x")


if __name__ == "__main__":
    main()
