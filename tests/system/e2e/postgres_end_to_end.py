#!/usr/bin/python3
"""Tallivo on a real PostgreSQL 15: two stations publishing the same match at once, the server stopped mid-event and started again, a
backend that stops answering (SIGSTOP), and two stations coming back from an outage in
the other order than they published.
The test programs' own PostgreSQL rows are CTest entries of their own (NAME_postgres).

Usage: postgres_end_to_end.py TALLIVO_BINARY shared FIXTURE_FOLDER
       postgres_end_to_end.py TALLIVO_BINARY own
"shared" runs the two stations at once on the run's shared server (postgres_fixture.py), in
a database of their own. "own" runs the rows that stop the server or its processes on a
throwaway server of their own, stopped afterwards however the run ends.
"""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

from postgres_fixture import ADDRESS
from postgres_server import PASSWORD, PostgresServer
from scoreboard import NOT_SAVED, SAVED, Home, Scoreboard, expect_revisions, fail, log
from x11_end_to_end import Desktop, wait_for


def two_stations_at_once(binary, pg, root):
    home = Home(os.path.join(root, "two"))
    home.env["PGPASSFILE"] = pg.passfile
    desktops = [Desktop(), Desktop()]
    boards = []
    try:
        for desktop, station in zip(desktops, ("field-A", "field-B")):
            boards.append(Scoreboard(binary, home, desktop, "--database", pg.url,
                                     "--station", station))
        threads = [threading.Thread(target=board.publish, args=(25, 10)) for board in boards]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for board in boards:
            board.close()
    finally:
        for board in boards:
            board.stop()
        for desktop in desktops:
            desktop.close()
    exported = home.export(binary, "--database", pg.url)
    expect_revisions(exported, 50)
    stations = [p["station"] for p in exported]
    if stations.count("field-A") != 25 or stations.count("field-B") != 25:
        fail(f"expected 25 publications from each station, found {stations}")
    log("two stations publishing match 1 at once: revisions 1..50, 25 from each")


def server_stopped_mid_event(binary, pg, root):
    home = Home(os.path.join(root, "restart"))
    home.env["PGPASSFILE"] = pg.passfile
    # The password in the URL this time: it must show nowhere.
    url = pg.url.replace("tallivo@", f"tallivo:{PASSWORD}@")
    desktop = Desktop()
    board = None
    try:
        board = Scoreboard(binary, home, desktop, "--database", url, "--station", "field-C")
        board.publish(2)
        time.sleep(0.5)
        pg.stop()
        board.publish(3)
        board.notice(NOT_SAVED)
        pg.start()
        board.notice(SAVED)
        board.publish(2)
        output = board.close()
    finally:
        if board:
            board.stop()
        desktop.close()
    if PASSWORD in output:
        fail("the password showed in the program's output")
    # Each reconnect brings the schema up to date; a table already there is no news.
    if "NOTICE" in output:
        fail("a reconnect printed a server NOTICE:\n" + output[-2000:])
    exported = [p for p in home.export(binary, "--database", pg.url) if p["station"] == "field-C"]
    if len(exported) != 7:
        fail(f"expected the 7 publications of field-C, found {len(exported)}")
    log("server stopped mid-event and started again: operator told, all 7 kept")


def stopped_backend(binary, pg, root):
    """The station's own server process stops answering mid-event, the rest of the server
    goes on: told within 10 s, the close done within 5 s, nothing lost."""
    home = Home(os.path.join(root, "sigstop"))
    home.env["PGPASSFILE"] = pg.passfile
    desktop = Desktop()
    board = None
    stopped = []
    try:
        board = Scoreboard(binary, home, desktop, "--database", pg.url, "--station", "field-D")
        board.publish(1)
        wait_for("the first publication stored", lambda: len(
            [p for p in home.export(binary, "--database", pg.url) if p["station"] == "field-D"]))
        pids = pg.psql("SELECT pid FROM pg_stat_activity WHERE application_name = 'tallivo' "
                       "AND datname = 'tallivo'").split()
        if not pids:
            fail("found no server process of tallivo's")
        for pid in pids:
            os.kill(int(pid), signal.SIGSTOP)
            stopped.append(int(pid))
        started = time.monotonic()
        board.publish(3)
        board.notice(NOT_SAVED, timeout=10.0)
        log(f"  told {time.monotonic() - started:.1f} s after the backend stopped")
        board.close(expect_box=True, within=5.0)
    finally:
        for pid in stopped:
            os.kill(pid, signal.SIGCONT)
        if board:
            board.stop()
    board = Scoreboard(binary, home, desktop, "--database", pg.url, "--station", "field-D")
    board.close()
    desktop.close()
    exported = [p for p in home.export(binary, "--database", pg.url) if p["station"] == "field-D"]
    if len(exported) != 4:
        fail(f"expected the 4 publications of field-D, found {len(exported)}")
    log("backend stopped (SIGSTOP): told within 10 s, closed within 5 s, all 4 kept")


def two_stations_and_an_outage(binary, pg, root):
    """A publishes match 1 during an outage, B 1.5 s later; B is back first, A only at its
    next start: A's publication, the older, still comes first."""
    home = Home(os.path.join(root, "outage-order"))
    home.env["PGPASSFILE"] = pg.passfile
    pg.psql("DROP TABLE IF EXISTS publication, withdrawal, tallivo_schema, schedule_match, event_team, "
            "event_generation, show_settings, show_step", database="tallivo")
    desktops = [Desktop(), Desktop()]
    boards = {}
    try:
        pg.stop()
        for desktop, station in zip(desktops, ("field-A", "field-B")):
            board = Scoreboard(binary, home, desktop, "--database", pg.url, "--station", station)
            boards[station] = board
            board.notice(NOT_SAVED)
            board.publish(1)
            time.sleep(1.5)
        # A leaves before the server is back; its publication waits for its next start.
        boards["field-A"].close(expect_box=True)
        pg.start()
        boards["field-B"].notice(SAVED)
        boards["field-B"].close()
        first = home.export(binary, "--database", pg.url)
        if [p["station"] for p in first] != ["field-B"]:
            fail(f"expected field-B's publication alone first, found {first}")
        boards["field-A"] = Scoreboard(binary, home, desktops[0], "--database", pg.url,
                                       "--station", "field-A")
        boards["field-A"].close()
    finally:
        for board in boards.values():
            board.stop()
        for desktop in desktops:
            desktop.close()
    exported = sorted(home.export(binary, "--database", pg.url), key=lambda p: p["revision"])
    order = [(p["revision"], p["station"]) for p in exported]
    if order != [(1, "field-A"), (2, "field-B")]:
        fail(f"expected field-A as revision 1 and field-B as 2 (publish order), found {order}")
    log("two stations and an outage: revisions in publish order, whoever came back first")


def main():
    binary, mode = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tallivo-pg-run-") as root:
        os.chmod(root, 0o755)
        if mode == "shared":
            pg = PostgresServer.attach(os.path.join(sys.argv[3], ADDRESS))
            pg.url = pg.database("e2e_postgres_two_stations")
            two_stations_at_once(binary, pg, root)
        else:
            with PostgresServer() as pg:
                server_stopped_mid_event(binary, pg, root)
                stopped_backend(binary, pg, root)
                two_stations_and_an_outage(binary, pg, root)
    log("PASS")


if __name__ == "__main__":
    main()
