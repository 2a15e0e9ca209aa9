#!/usr/bin/python3
"""Tallivo on a real PostgreSQL 15: the store's own tests against it, two stations
publishing the same match at once, the server stopped mid-event and started again, a
backend that stops answering (SIGSTOP), and two stations coming back from an outage in
the other order than they published.
One throwaway server for the whole run, stopped afterwards however the run ends.

Usage: postgres_end_to_end.py TALLIVO_BINARY TST_STORE_BINARY TST_RESULTS_BINARY [TEST_BINARY...]
Each further test program (the standings') runs its PostgreSQL rows against the server too.
"""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

from postgres_server import PASSWORD, PostgresServer
from scoreboard import NOT_SAVED, SAVED, Home, Scoreboard, expect_revisions, fail, log
from x11_end_to_end import Desktop, wait_for


def store_tests(pg, tst_store):
    env = dict(pg.env, TALLIVO_TEST_POSTGRES=pg.url, QT_QPA_PLATFORM="offscreen")
    name = os.path.basename(tst_store)
    done = subprocess.run([tst_store], env=env, capture_output=True, text=True, timeout=240)
    if done.returncode != 0:
        fail(f"{name} against PostgreSQL:\n" + done.stdout[-4000:])
    if "(postgresql)" not in done.stdout:
        fail(f"{name} ran no PostgreSQL rows")
    log(f"{name}'s tests pass against PostgreSQL")


def event_tests(pg, tst_store):
    """The schedule's own tests against PostgreSQL: imports through the program, and two
    stations seeing one schedule."""
    for name, row in (("tst_event_import", "(postgresql: "), ("tst_event_desk", "(postgresql)")):
        # Built beside tst_store by the same build.
        binary = os.path.join(os.path.dirname(tst_store), name)
        if not os.path.exists(binary):
            fail(f"{binary} is missing: build the whole test suite")
        env = dict(pg.env, TALLIVO_TEST_POSTGRES=pg.url, QT_QPA_PLATFORM="offscreen")
        done = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=240)
        if done.returncode != 0:
            fail(f"{name} against PostgreSQL:\n" + done.stdout[-4000:])
        if row not in done.stdout:
            fail(f"{name} ran no PostgreSQL rows")
    log("the schedule's tests pass against PostgreSQL")


def results_tests(pg, tst_results):
    screens = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "two-screens.json")
    env = dict(pg.env, TALLIVO_TEST_POSTGRES=pg.url,
               QT_QPA_PLATFORM="offscreen:configfile=" + screens, QT_QPA_PLATFORMTHEME="")
    done = subprocess.run([tst_results], env=env, capture_output=True, text=True, timeout=240)
    if done.returncode != 0:
        fail("tst_results against PostgreSQL:\n" + done.stdout[-4000:])
    if "(postgresql)" not in done.stdout:
        fail("tst_results ran no PostgreSQL rows")
    log("the Results window's paging tests pass against PostgreSQL")


def two_stations_at_once(binary, pg, root):
    home = Home(os.path.join(root, "two"))
    home.env.update(pg.env)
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
    home.env.update(pg.env)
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
    home.env.update(pg.env)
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
    home.env.update(pg.env)
    pg.psql("DROP TABLE IF EXISTS publication, tallivo_schema, schedule_match, event_team, "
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
    binary, tst_store, tst_results = sys.argv[1], sys.argv[2], sys.argv[3]
    more_tests = sys.argv[4:]
    every_table = ("DROP TABLE IF EXISTS publication, tallivo_schema, schedule_match, event_team, "
                   "event_generation, show_settings, show_step")
    with PostgresServer() as pg, tempfile.TemporaryDirectory(prefix="tallivo-pg-run-") as root:
        os.chmod(root, 0o755)
        store_tests(pg, tst_store)
        event_tests(pg, tst_store)
        results_tests(pg, tst_results)
        for test in more_tests:
            pg.psql(every_table, database="tallivo")
            store_tests(pg, test)
        pg.psql(every_table, database="tallivo")
        two_stations_at_once(binary, pg, root)
        server_stopped_mid_event(binary, pg, root)
        stopped_backend(binary, pg, root)
        two_stations_and_an_outage(binary, pg, root)
    log("PASS")


if __name__ == "__main__":
    main()
