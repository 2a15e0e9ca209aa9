#!/usr/bin/python3
"""The results store's figures: bench_store (with a throwaway PostgreSQL 15 server for its
PostgreSQL figure, when Debian's postgresql is installed), then start-up with a store of
10,000 matches against an empty one, alternating, medians.

Usage: run_store.py BUILD_DIR [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from postgres_server import PostgresServer  # noqa: E402


def bench_store(binary, env):
    subprocess.run([binary, "--benchmark_min_time=0.5"], env=env, check=True)


def start_once(binary, env):
    done = subprocess.run([binary], env=env, check=True, capture_output=True, text=True)
    painted, kept = done.stdout.split()
    return float(painted), float(kept)


def main():
    build, runs = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20
    bench = os.path.join(build, "bench")
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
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
        made = subprocess.run(["sqlite3", os.path.join(store, "results.sqlite")], input=fill(),
                              text=True, capture_output=True)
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


def fill():
    # The same schema the program makes, filled in one transaction through sqlite3.
    body = ('{"matchNo":"%d","matchNum":"Match %d","station":"bench","publishedAt":'
            '"2024-05-04T13:02:03.456Z","warned":false,"winner":"red","red":%s,"blue":%s}')
    side = ('{"captions":{"teamNo":"58 & 59","hang":"","hangSubT":"","red":"","redSubT":"",'
            '"yellow":"","yellowSubT":"","penalties":"","penaltiesSubT":"",'
            '"penaltiesVisible":false,"winningBonusSubT":"= 10","total":"12"},'
            '"inputs":{"teamNo1":"58","teamNo2":"59","yellow":"2","red":"0","penalties":"0",'
            '"hang1":false,"hang2":false},"subtotal":2,"winningBonus":10,"total":12}')
    lines = ["CREATE TABLE tallivo_schema (version INTEGER NOT NULL);",
             "INSERT INTO tallivo_schema VALUES (1);",
             "CREATE TABLE publication (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL "
             "UNIQUE, match_no TEXT NOT NULL, revision INTEGER NOT NULL, station TEXT NOT NULL, "
             "published_at TEXT NOT NULL, warned INTEGER NOT NULL, body TEXT NOT NULL, "
             "UNIQUE (match_no, revision));", "BEGIN;"]
    for i in range(10000):
        lines.append(f"INSERT INTO publication VALUES (NULL, 'u{i}', '{i}', 1, 'bench', "
                     f"'2024-05-04T13:02:03.456Z', 0, '{body % (i, i, side, side)}');")
    lines.append("COMMIT;")
    return "\n".join(lines)


if __name__ == "__main__":
    main()
