#!/usr/bin/python3
"""The results store's figures: bench_store (with a throwaway PostgreSQL 15 server for its
PostgreSQL figure, when Debian's postgresql is installed), then start-up with a store of
10,000 matches against an empty one, alternating, medians; then, with 100,000 kept matches
against none, the program's resident memory, what the results feed sends, and the time and
peak memory of `tallivo export` as CSV and as JSON.

Usage: run_store.py BUILD_DIR [RUNS] [--scale-only]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "system", "e2e"))
from postgres_server import PostgresServer  # noqa: E402


def bench_store(binary, env):
    subprocess.run([binary, "--benchmark_min_time=0.5"], env=env, check=True)


def start_once(binary, env):
    done = subprocess.run([binary], env=env, check=True, capture_output=True, text=True)
    painted, kept = done.stdout.split()
    return float(painted), float(kept)


def make_store(home, matches):
    store = os.path.join(home, "tallivo")
    os.makedirs(store)
    path = os.path.join(store, "results.sqlite")
    with subprocess.Popen(["sqlite3", path], stdin=subprocess.PIPE, text=True) as made:
        for line in fill(matches):
            made.stdin.write(line + "\n")
        made.stdin.close()
        if made.wait() != 0:
            raise SystemExit("sqlite3 could not make the store")
    return path


def measured(command, env):
    """Runs command with its output thrown away; seconds taken and peak resident MiB."""
    start = time.monotonic()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    took = time.monotonic() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"{command[0]} ended with {child.returncode}")
    return took, usage.ru_maxrss / 1024


def scale(build, env, runs):
    bench = os.path.join(build, "bench")
    tallivo = os.path.join(build, "app", "tallivo")
    with tempfile.TemporaryDirectory() as root:
        homes = {"empty store": os.path.join(root, "empty"),
                 "100,000 matches": os.path.join(root, "full")}
        full = make_store(homes["100,000 matches"], 100000)
        print("the program with its web view on and the Results window open, "
              f"medians of {runs} runs")
        figures = {}
        for name, home in homes.items():
            samples = []
            for run in range(runs):
                # Each run publishes once: the empty store starts empty every time.
                if name == "empty store":
                    home = os.path.join(root, f"empty-{run}")
                    os.makedirs(os.path.join(home, "tallivo"))
                done = subprocess.run([os.path.join(bench, "bench_scoreboard_memory")],
                                      env=dict(env, XDG_DATA_HOME=home), check=True,
                                      capture_output=True, text=True)
                samples.append([int(v) for v in done.stdout.split()])
            kept, shown, _, whole, change, after, peak = (statistics.median(s[i] for s in samples)
                                                         for i in range(7))
            figures[name] = shown
            print(f"  {name:15s} {int(kept):6d} kept  resident {shown / 1024:6.1f} MiB   "
                  f"results feed: whole list {whole / 1e6:7.2f} MB once, a publish "
                  f"{int(change):5d} bytes   after a viewer {after / 1024:6.1f} MiB "
                  f"(peak {peak / 1024:6.1f} MiB)")
        ratio = figures["100,000 matches"] / figures["empty store"]
        print(f"  resident with 100,000 matches / with none: {ratio:.2f}x")
        print(f"tallivo export of 100,000 matches, medians of {runs} runs")
        for label, extra in (("CSV", []), ("JSON", ["--format", "json"])):
            samples = [measured([tallivo, "export", "--database", "sqlite:" + full] + extra, env)
                       for _ in range(runs)]
            took = statistics.median(s[0] for s in samples)
            peak = statistics.median(s[1] for s in samples)
            print(f"  {label:4s} {took:6.2f} s   peak resident {peak:6.1f} MiB")


def main():
    build, runs = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20
    bench = os.path.join(build, "bench")
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    if "--scale-only" in sys.argv:
        scale(build, env, min(runs, 5))
        return
    if os.path.exists("/usr/lib/postgresql/15/bin/initdb"):
        with PostgresServer() as pg:
            bench_store(os.path.join(bench, "bench_store"),
                        dict(env, **pg.env, TALLIVO_BENCH_POSTGRES=pg.url))
    else:
        bench_store(os.path.join(bench, "bench_store"), env)

    with tempfile.TemporaryDirectory() as root:
        homes = {"empty store": os.path.join(root, "empty"),
                 "10,000 matches": os.path.join(root, "full")}
        store = os.path.join(homes["10,000 matches"], "tallivo")
        os.makedirs(store)
        made = subprocess.run(["sqlite3", os.path.join(store, "results.sqlite")],
                              input="\n".join(fill(10000)), text=True, capture_output=True)
        if made.returncode != 0:
            raise SystemExit(made.stderr)
        binary = os.path.join(bench, "bench_scoreboard_start")
        times = {name: [] for name in homes}
        for name, home in homes.items():  # warm up, and create the empty store
            start_once(binary, dict(env, XDG_DATA_HOME=home))
        for _ in range(runs):
            for name, home in homes.items():
                times[name].append(start_once(binary, dict(env, XDG_DATA_HOME=home)))
        print(f"start-up from main(), {runs} alternating runs, medians")
        for name, samples in times.items():
            painted = statistics.median(s[0] for s in samples)
            kept = statistics.median(s[1] for s in samples)
            print(f"  {name:15s} first paint {painted:6.1f} ms   kept matches sent {kept:6.1f} ms")
    scale(build, env, min(runs, 5))


def fill(matches):
    # The same schema the program makes, filled in one transaction through sqlite3.
    body = ('{"matchNo":"%d","matchNum":"Match %d","station":"bench","publishedAt":'
            '"2024-05-04T13:02:03.456Z","warned":false,"winner":"red","red":%s,"blue":%s}')
    side = ('{"captions":{"teamNo":"58 & 59","hang":"","hangSubT":"","red":"","redSubT":"",'
            '"yellow":"","yellowSubT":"","penalties":"","penaltiesSubT":"",'
            '"penaltiesVisible":false,"winningBonusSubT":"= 10","total":"12"},'
            '"inputs":{"teamNo1":"58","teamNo2":"59","yellow":"2","red":"0","penalties":"0",'
            '"hang1":false,"hang2":false},"subtotal":2,"winningBonus":10,"total":12}')
    yield from ["CREATE TABLE tallivo_schema (version INTEGER NOT NULL);",
             "INSERT INTO tallivo_schema VALUES (1);",
             "CREATE TABLE publication (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL "
             "UNIQUE, match_no TEXT NOT NULL, revision INTEGER NOT NULL, station TEXT NOT NULL, "
             "published_at TEXT NOT NULL, warned INTEGER NOT NULL, body TEXT NOT NULL, "
             "UNIQUE (match_no, revision));", "BEGIN;"]
    for i in range(matches):
        yield (f"INSERT INTO publication VALUES (NULL, 'u{i}', '{i}', 1, 'bench', "
               f"'2024-05-04T13:02:03.456Z', 0, '{body % (i, i, side, side)}');")
    yield "COMMIT;"


if __name__ == "__main__":
    main()
