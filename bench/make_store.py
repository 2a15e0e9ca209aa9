#!/usr/bin/python3
"""A results store of many kept matches, for the benchmarks: MATCHES matches between TEAMS
teams (two a side, drawn at random with a fixed seed), a share of them corrected once (a
second revision stored after every first one, published later), written with sqlite3 in
one transaction at the first schema, which the program brings up to date when it first
opens the store to keep publications.

Usage: make_store.py PATH [--matches N] [--teams N] [--corrected FRACTION] [--seed N]
  defaults: 100,000 matches, 4,000 teams, a tenth corrected.

From another script: make_store.make(path, matches=..., teams=..., corrected=...).
"""
import argparse
import json
import os
import random
import subprocess
from datetime import datetime, timedelta, timezone

START = datetime(2024, 5, 4, 9, 0, 0, tzinfo=timezone.utc)


def side(teams, yellow, red, bonus):
    subtotal = 2 * yellow + 5 * red
    total = subtotal + bonus
    return {
        "captions": {"teamNo": f"{teams[0]} & {teams[1]}", "hang": "", "hangSubT": "",
                     "red": "", "redSubT": "", "yellow": "", "yellowSubT": "",
                     "penalties": "", "penaltiesSubT": "", "penaltiesVisible": False,
                     "winningBonusSubT": f"= {bonus}", "total": str(total)},
        "inputs": {"teamNo1": str(teams[0]), "teamNo2": str(teams[1]), "yellow": str(yellow),
                   "red": str(red), "penalties": "0", "hang1": False, "hang2": False},
        "subtotal": subtotal, "winningBonus": bonus, "total": total,
    }


def body(number, revision, at, rng, teams):
    drawn = rng.sample(range(1, teams + 1), 4)
    scores = [(rng.randint(0, 9), rng.randint(0, 3)) for _ in range(2)]
    totals = [2 * y + 5 * r for y, r in scores]
    winner = "red" if totals[0] > totals[1] else "blue" if totals[1] > totals[0] else "tie"
    bonus = [10 if winner == "red" else 0, 10 if winner == "blue" else 0]
    when = (START + timedelta(seconds=at)).isoformat(timespec="milliseconds")
    return json.dumps({
        "matchNo": str(number), "matchNum": f"Match {number}", "station": "bench",
        "publishedAt": when.replace("+00:00", "Z"), "warned": False, "winner": winner,
        "red": side(drawn[:2], *scores[0], bonus[0]),
        "blue": side(drawn[2:], *scores[1], bonus[1]),
    }, separators=(",", ":")), when


def lines(matches, teams, corrected, seed):
    rng = random.Random(seed)
    yield from ["CREATE TABLE tallivo_schema (version INTEGER NOT NULL);",
                "INSERT INTO tallivo_schema VALUES (1);",
                "CREATE TABLE publication (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT "
                "NULL UNIQUE, match_no TEXT NOT NULL, revision INTEGER NOT NULL, station TEXT "
                "NOT NULL, published_at TEXT NOT NULL, warned INTEGER NOT NULL, body TEXT NOT "
                "NULL, UNIQUE (match_no, revision));", "BEGIN;"]
    rows = [(number, 1) for number in range(1, matches + 1)]
    again = sorted(rng.sample(range(1, matches + 1), int(matches * corrected)))
    rows += [(number, 2) for number in again]
    for at, (number, revision) in enumerate(rows):
        text, when = body(number, revision, at, rng, teams)
        yield ("INSERT INTO publication VALUES (NULL, "
               f"'u{number}-{revision}', '{number}', {revision}, 'bench', '{when}', 0, "
               f"'{text}');")
    yield "COMMIT;"


def make(path, matches=100000, teams=4000, corrected=0.1, seed=1):
    """Writes the store at path (a new file); returns how many rows it holds."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    if os.path.exists(path):
        raise SystemExit(f"{path} is there already")
    count = 0
    with subprocess.Popen(["sqlite3", path], stdin=subprocess.PIPE, text=True) as made:
        for line in lines(matches, teams, corrected, seed):
            made.stdin.write(line + "\n")
            count += line.startswith("INSERT INTO publication")
        made.stdin.close()
        if made.wait() != 0:
            raise SystemExit("sqlite3 could not make the store")
    return count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("path")
    parser.add_argument("--matches", type=int, default=100000)
    parser.add_argument("--teams", type=int, default=4000)
    parser.add_argument("--corrected", type=float, default=0.1)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rows = make(args.path, args.matches, args.teams, args.corrected, args.seed)
    print(f"{args.path}: {args.matches} matches of {args.teams} teams, {rows} rows")


if __name__ == "__main__":
    main()
