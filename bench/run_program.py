#!/usr/bin/python3
"""The whole program's start-up and memory, on an X server with two monitors (Xvfb, as
the operator's machine has them), in one run:

1. Start-up to the entry window's first paint, and peak resident memory once the results
   store and the web view have started, against the bare Qt window with one caption (the
   floor for any window that shows text); alternating, medians; the same for the program
   with either part or both left out and for the entry window alone, which shows the floors
   under the figure.
2. Where the resident memory goes, mapping by mapping (/proc/PID/smaps), with the store
   and the web view on, off and each alone: shared libraries, heap, each thread's stack.
3. With TALLIVO_HEAPTRACK=1, heaptrack's largest heap consumers with both on.

Usage: run_program.py BUILD_DIR [RUNS]
Needs Xvfb, xrandr and python3-xlib (Debian packages); heaptrack for step 3.
"""
import collections
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "system", "e2e"))
from x11_end_to_end import Desktop  # noqa: E402

MiB = 1024.0
# (column, binary, arguments): the program, its parts left out, the entry window built on
# its own (without the store's and the web view's libraries), the floor.
MODES = [
    ("both on", "bench_program", ["full"]),
    ("store only", "bench_program", ["store"]),
    ("web only", "bench_program", ["web"]),
    ("both off", "bench_program", ["entry"]),
    ("entry alone", "bench_tallivo_start", []),
    ("caption", "bench_bare_caption", []),
]


def launch(binary, args, env, **kwargs):
    env = dict(env)
    env["TALLIVO_BENCH_LAUNCHED"] = str(time.monotonic_ns())
    return subprocess.Popen([binary, *args], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, **kwargs)


def run_once(binary, args, env):
    """Start-up to first paint (ms) and peak resident memory (MiB) of one run."""
    process = launch(binary, args, env)
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0 or not out.split():
        raise SystemExit(f"{binary} {' '.join(args)} failed ({status}): {out!r}")
    return float(out.split()[-1]), usage.ru_maxrss / MiB


MAPPING = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$")


def mappings(pid):
    """[(start, end, path, rss KiB)] of a running process."""
    found = []
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            m = MAPPING.match(line)
            if m:
                found.append([int(m.group(1), 16), int(m.group(2), 16), m.group(3), 0])
            elif line.startswith("Rss:"):
                found[-1][3] = int(line.split()[1])
    return found


def thread_stacks(pid, maps, binary):
    """{start address: thread name} of the mapping each blocked thread's stack pointer is in."""
    stacks = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/comm") as f:
            name = f.read().strip()
        with open(f"/proc/{pid}/task/{tid}/syscall") as f:
            fields = f.read().split()
        if len(fields) < 3:  # running, not in a system call
            continue
        sp = int(fields[-2], 16)
        if name == os.path.basename(binary)[:15]:  # an unnamed thread: quitOrHold()'s reader
            name = "the benchmark's stdin reader"
        for start, end, path, _ in maps:
            if start <= sp < end:
                stacks[start] = "main thread" if path == "[stack]" else name
    return stacks


def category(path, start, stacks, binary):
    if start in stacks:
        return "stack: " + stacks[start], None
    if path == "[heap]":
        return "heap (main arena)", None
    if not path or path.startswith("[anon"):
        return "other anonymous (threads' malloc arenas, Qt's buffers)", None
    if path.startswith("["):
        return "kernel ([vdso], [vvar])", None
    if path.startswith("/SYSV") or path.startswith("/memfd") or "(deleted)" in path:
        return "shared memory (window pixels)", None
    name = os.path.basename(path)
    if os.path.realpath(path) == os.path.realpath(binary):
        return "the program's own code", name
    if "/plugins/" in path:
        return "Qt plugins", name
    if name.startswith("libQt6"):
        return "Qt libraries", name
    if ".so" in name:
        return "other shared libraries", name
    return "fonts and other mapped files", name


def breakdown(binary, args, env):
    """{category: KiB}, {library: KiB} of the program once it is up, held."""
    process = launch(binary, args, dict(env, TALLIVO_BENCH_HOLD="1"), stdin=subprocess.PIPE)
    process.stdout.readline()  # the start-up time
    if not process.stdout.readline().startswith("ready"):
        raise SystemExit(f"{binary} {args} did not start")
    time.sleep(0.5)  # what the event loop does after the last part started
    maps = mappings(process.pid)
    stacks = thread_stacks(process.pid, maps, binary)
    categories, libraries = collections.Counter(), collections.Counter()
    for start, _, path, rss in maps:
        cat, library = category(path, start, stacks, binary)
        categories[cat] += rss
        if library:
            libraries[library] += rss
    process.stdin.write("\n")
    process.stdin.close()
    process.wait(timeout=30)
    return categories, libraries


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    bench = os.path.join(build, "bench")
    desktop = Desktop()
    try:
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, DISPLAY=desktop.name, QT_QPA_PLATFORM="xcb",
                       QT_QPA_PLATFORMTHEME="", XDG_DATA_HOME=home, HOME=home)
            env.pop("WAYLAND_DISPLAY", None)
            startup(bench, env, runs)
            memory(bench, env)
            if os.environ.get("TALLIVO_HEAPTRACK") == "1":
                heap(bench, env, home)
    finally:
        desktop.close()


def startup(bench, env, runs):
    """Every column of MODES, interleaved in a shuffled order each round; their ratios."""
    results = {column: [] for column, _, _ in MODES}
    for _, binary, args in MODES:  # warm the caches, create the store
        run_once(os.path.join(bench, binary), args, env)
    order = list(MODES)
    shuffle = random.Random(21)  # the same order every time, and none always first
    for _ in range(runs):
        shuffle.shuffle(order)
        for column, binary, args in order:
            results[column].append(run_once(os.path.join(bench, binary), args, env))
    medians = {column: (statistics.median(s[0] for s in samples),
                        statistics.median(s[1] for s in samples))
               for column, samples in results.items()}
    base = medians["caption"]
    print(f"start-up to the entry window's first paint and peak RSS (once every part has "
          f"started), Xvfb with two monitors, {runs} interleaved runs, medians, against the "
          f"bare window with one caption:")
    for column, (paint, rss) in medians.items():
        print(f"  {column:12s} first paint {paint:6.1f} ms ({paint / base[0]:.2f}x)   "
              f"peak RSS {rss:5.1f} MiB ({rss / base[1]:.2f}x)")
    both = medians["both on"]
    print(f"  ratio Tallivo (store and web view on) / caption: start-up {both[0] / base[0]:.2f}x,"
          f" peak RSS {both[1] / base[1]:.2f}x")


def memory(bench, env):
    columns = []
    for column, binary, args in MODES:
        columns.append((column, *breakdown(os.path.join(bench, binary), args, env)))
    names = sorted({c for _, cats, _ in columns for c in cats},
                   key=lambda c: -columns[0][1].get(c, 0))
    print("resident memory by mapping, MiB (bench_program with the store and the web view "
          "on, off and each alone; the entry window in its own binary; the caption window):")
    print(f"  {'':56s}" + "".join(f"{c:>12s}" for c, _, _ in columns))
    for name in names:
        print(f"  {name[:56]:56s}" +
              "".join(f"{cats.get(name, 0) / MiB:12.2f}" for _, cats, _ in columns))
    print(f"  {'total':56s}" +
          "".join(f"{sum(cats.values()) / MiB:12.2f}" for _, cats, _ in columns))
    # The libraries that differ most between both on and the caption window.
    full, caption = columns[0][2], columns[-1][2]
    extra = sorted(full, key=lambda lib: caption.get(lib, 0) - full[lib])[:12]
    print("  libraries resident with both on beyond the caption window's, KiB:")
    for lib in extra:
        if full[lib] - caption.get(lib, 0) >= 64:
            print(f"    {lib:40s} {full[lib] - caption.get(lib, 0):7d}")


def heap(bench, env, home):
    out = os.path.join(home, "program.heaptrack")
    subprocess.run(["heaptrack", "-o", out, os.path.join(bench, "bench_program"), "full"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    report = subprocess.run(["heaptrack_print", "-f", out + ".zst", "--print-peaks", "1",
                             "--print-allocators", "0", "--print-temporary", "0",
                             "--print-leaks", "0", "-n", "8", "-s", "0"],
                            capture_output=True, text=True).stdout.splitlines()
    print("heap with both on (heaptrack): largest peak consumers, by the library that called "
          "malloc")
    for i, line in enumerate(report):
        m = re.match(r"^(\S+) peak memory consumed over (\d+) calls from", line)
        if m and i + 2 < len(report):
            where = report[i + 2].strip().removeprefix("in ")
            print(f"  {m.group(1):>9s}  {report[i + 1].strip()[:60]}  ({os.path.basename(where)})")
        elif line.startswith("peak heap memory consumption"):
            print("  " + line)


if __name__ == "__main__":
    main()
