#!/usr/bin/python3
"""The standings at scale: SQLite stores of 1,000, 10,000 and 100,000 kept matches among 400
and 4,000 teams, a tenth of the matches corrected once. For each store, in one run: the
standings thread's work after one more publish (bench_standings publish), `tallivo
standings` in each format, and a plain computation over the same rows (bench_standings
plain), each with its time and its process's peak resident memory; then how much each line
grows from 10,000 to 100,000 matches (linear would be 10x). Medians of RUNS runs.

Usage: run_standings.py BUILD_DIR [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = (1000, 10000, 100000)
TEAMS = (400, 4000)
FORMATS = ("csv", "json", "xlsx", "pdf")


def measured(command, env):
    """Runs command: the seconds it took (as it measured itself, for bench_standings) and
    its peak resident MiB."""
    # Output to a file, never read into this process: a child's peak memory counts this
    # process's size at the fork, so this one stays small.
    with tempfile.TemporaryFile() as out:
        start = time.monotonic()
        child = subprocess.Popen(command, env=env, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        took = time.monotonic() - start
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit(f"{' '.join(command)} ended with {os.waitstatus_to_exitcode(status)}")
        if command[1:2] in (["publish"], ["plain"]):
            out.seek(0)
            took = float(out.read(64).split()[0])
    return took, usage.ru_maxrss / 1024


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    bench = os.path.join(build, "bench", "bench_standings")
    tallivo = os.path.join(build, "app", "tallivo")
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    lines = [("after one more publish", lambda store: [bench, "publish", store]),
             ("plain computation", lambda store: [bench, "plain", store])]
    for f in FORMATS:
        lines.append((f"tallivo standings {f}",
                      lambda store, f=f: [tallivo, "standings", "--database", "sqlite:" + store,
                                          "--format", f]))
    figures = {}
    with tempfile.TemporaryDirectory() as root:
        for teams in TEAMS:
            for matches in SIZES:
                store = os.path.join(root, f"{matches}-{teams}.sqlite")
                subprocess.run([bench, "make", store, str(matches), str(teams)], env=env,
                               check=True, stderr=subprocess.DEVNULL)
                print(f"{matches:,} kept matches ({matches // 10:,} corrected), {teams:,} teams, "
                      f"medians of {runs} runs")
                for name, command in lines:
                    samples = [measured(command(store), env) for _ in range(runs)]
                    took = statistics.median(s[0] for s in samples)
                    peak = statistics.median(s[1] for s in samples)
                    figures[(name, teams, matches)] = (took, peak)
                    print(f"  {name:26s} {took:8.3f} s   peak resident {peak:7.1f} MiB")
                os.remove(store)
    print("growth from 10,000 to 100,000 kept matches (at most 12x)")
    for teams in TEAMS:
        for name, _ in lines:
            small, large = figures[(name, teams, 10000)], figures[(name, teams, 100000)]
            t, m = large[0] / small[0], large[1] / small[1]
            over = "" if t <= 12 and m <= 12 else "   over 12x"
            print(f"  {teams:5,} teams  {name:26s} time {t:5.1f}x   memory {m:5.1f}x{over}")


if __name__ == "__main__":
    main()
