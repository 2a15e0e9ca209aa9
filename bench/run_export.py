#!/usr/bin/python3
"""`tallivo export` against sqlite3 reading the same rows, on stores of 1,000, 10,000 and
100,000 kept matches (400, 4,000 and 4,000 teams, a tenth of them corrected once) that
bench_make_store writes: time and peak resident memory of each, medians, for CSV and JSON,
and how each grows from 10,000 to 100,000. Then, when Debian's PostgreSQL 15 is installed,
the same on a throwaway server against psql reading the same rows.

Usage: run_export.py BUILD_DIR [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "system", "e2e"))
from postgres_server import PostgresServer  # noqa: E402

SIZES = ((1000, 400), (10000, 4000), (100000, 4000))

# The kept matches (the latest revision of each), newest first, as the program reads them.
LATEST = ("FROM publication p WHERE NOT EXISTS (SELECT 1 FROM publication q WHERE "
          "q.match_no = p.match_no AND q.revision > p.revision) ORDER BY p.id DESC")


def side_columns(side):
    fields = [f"'$.{side}.inputs.{name}'" for name in
              ("teamNo1", "teamNo2", "yellow", "red", "hang1", "hang2", "penalties")]
    fields += [f"'$.{side}.{name}'" for name in ("subtotal", "winningBonus", "total")]
    return [f"json_extract(p.body, {f})" for f in fields]


# The export's columns, straight from each row's body.
CSV = ("SELECT json_extract(p.body, '$.matchNo'), p.revision, p.station, "
       "json_extract(p.body, '$.publishedAt'), json_extract(p.body, '$.warned'), "
       "json_extract(p.body, '$.winner'), " + ", ".join(side_columns("red") + side_columns("blue"))
       + ", json_extract(p.body, '$.findings') " + LATEST)
# The export's objects: each row's body with its revision set.
JSON = "SELECT json_set(p.body, '$.revision', p.revision) " + LATEST


# The same for psql: PostgreSQL's own JSON operators, and its CSV.
PG_CSV = ("COPY (SELECT p.body::json->>'matchNo', p.revision, p.station, "
          "p.body::json->>'publishedAt', p.body::json->>'warned', p.body::json->>'winner', "
          + ", ".join(f"p.body::json#>>'{{{side},{group}{name}}}'"
                      for side in ("red", "blue")
                      for group, name in [("inputs,", n) for n in
                                          ("teamNo1", "teamNo2", "yellow", "red", "hang1",
                                           "hang2", "penalties")]
                      + [("", n) for n in ("subtotal", "winningBonus", "total")])
          + ", p.body::json->>'findings' " + LATEST + ") TO STDOUT WITH CSV")
PG_JSON = ("SELECT jsonb_set(p.body::jsonb, '{revision}', to_jsonb(p.revision)) " + LATEST)


def measured(command, env):
    """Runs command with its output thrown away; seconds taken and peak resident MiB. GNU
    time starts it: a child forked from Python would count Python's own memory as its peak."""
    with tempfile.NamedTemporaryFile("r") as figures:
        start = time.monotonic()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", figures.name] + command, env=env,
                       stdout=subprocess.DEVNULL, check=True)
        took = time.monotonic() - start
        return took, int(figures.read().split()[-1]) / 1024


def median_of(command, env, runs):
    samples = [measured(command, env) for _ in range(runs)]
    return statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples)


def main():
    build, runs = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 5
    tallivo = os.path.join(build, "app", "tallivo")
    make = os.path.join(build, "bench", "bench_make_store")
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    figures = {}
    print(f"tallivo export against sqlite3 over the same rows, medians of {runs} runs")
    with tempfile.TemporaryDirectory() as root:
        for matches, teams in SIZES:
            path = os.path.join(root, f"results-{matches}.sqlite")
            subprocess.run([make, "sqlite:" + path, str(matches), str(teams)], env=env,
                           check=True)
            for label, extra, query, mode in (("CSV", [], CSV, "-csv"),
                                              ("JSON", ["--format", "json"], JSON, "-list")):
                ours = median_of([tallivo, "export", "--database", "sqlite:" + path] + extra,
                                 env, runs)
                theirs = median_of(["sqlite3", mode, "-readonly", path, query], env, runs)
                figures[(label, matches)] = ours
                print(f"  {matches:7,d} matches {teams:5,d} teams {label:4s}  tallivo "
                      f"{ours[0]:6.2f} s {ours[1]:6.1f} MiB   sqlite3 {theirs[0]:6.2f} s "
                      f"{theirs[1]:6.1f} MiB   {ours[0] / theirs[0]:4.2f}x the time")
    for label in ("CSV", "JSON"):
        (t10, m10), (t100, m100) = figures[(label, 10000)], figures[(label, 100000)]
        print(f"  {label:4s} 10,000 -> 100,000: time {t100 / t10:5.2f}x, peak memory "
              f"{m100 / m10:4.2f}x")
    if os.path.exists("/usr/lib/postgresql/15/bin/initdb"):
        postgres(tallivo, make, env, runs)


def postgres(tallivo, make, env, runs):
    print(f"the same on PostgreSQL 15 (127.0.0.1) against psql, medians of {runs} runs")
    with PostgresServer() as pg:
        env = dict(env, **pg.env)
        for matches, teams in SIZES[1:]:
            url = pg.database(f"export_{matches}")
            subprocess.run([make, url, str(matches), str(teams)], env=env, check=True)
            psql = ["/usr/lib/postgresql/15/bin/psql", "-X", "-q", "-A", "-t", url, "-c"]
            for label, extra, query in (("CSV", [], PG_CSV),
                                        ("JSON", ["--format", "json"], PG_JSON)):
                ours = median_of([tallivo, "export", "--database", url] + extra, env, runs)
                theirs = median_of(psql + [query], env, runs)
                print(f"  {matches:7,d} matches {teams:5,d} teams {label:4s}  tallivo "
                      f"{ours[0]:6.2f} s {ours[1]:6.1f} MiB   psql {theirs[0]:6.2f} s "
                      f"{theirs[1]:6.1f} MiB   {ours[0] / theirs[0]:4.2f}x the time")


if __name__ == "__main__":
    main()
