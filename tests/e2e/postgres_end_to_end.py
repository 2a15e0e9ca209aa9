#!/usr/bin/python3
"""Tallivo on a real PostgreSQL 15: the store's own tests against it, two stations
publishing the same match at once, and the server stopped mid-event and started again.
One throwaway server for the whole run, stopped afterwards however the run ends.

Usage: postgres_end_to_end.py TALLIVO_BINARY TST_STORE_BINARY [TEST_BINARY...]
Each further test program (the standings') runs its PostgreSQL rows against the server too.
"""
import os
import subprocess
import sys
import tempfile
import threading
import time

from postgres_server import PASSWORD, PostgresServer
from scoreboard import NOT_SAVED, SAVED, Home, Scoreboard, expect_revisions, fail, log
from x11_end_to_end import Desktop


def store_tests(pg, tst_store):
    env = dict(pg.env, TALLIVO_TEST_POSTGRES=pg.url, QT_QPA_PLATFORM="offscreen")
    name = os.path.basename(tst_store)
    done = subprocess.run([tst_store], env=env, capture_output=True, text=True, timeout=240)
    if done.returncode != 0:
        fail(f"{name} against PostgreSQL:\n" + done.stdout[-4000:])
    if "(postgresql)" not in done.stdout:
        fail(f"{name} ran no PostgreSQL rows")
    log(f"{name}'s tests pass against PostgreSQL")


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
    exported = [p for p in home.export(binary, "--database", pg.url) if p["station"] == "field-C"]
    if len(exported) != 7:
        fail(f"expected the 7 publications of field-C, found {len(exported)}")
    log("server stopped mid-event and started again: operator told, all 7 kept")


def main():
    binary, tst_store, more_tests = sys.argv[1], sys.argv[2], sys.argv[3:]
    with PostgresServer() as pg, tempfile.TemporaryDirectory(prefix="tallivo-pg-run-") as root:
        os.chmod(root, 0o755)
        store_tests(pg, tst_store)
        for test in more_tests:
            pg.psql("DROP TABLE IF EXISTS publication, tallivo_schema", database="tallivo")
            store_tests(pg, test)
        pg.psql("DROP TABLE IF EXISTS publication, tallivo_schema", database="tallivo")
        two_stations_at_once(binary, pg, root)
        server_stopped_mid_event(binary, pg, root)
    log("PASS")


if __name__ == "__main__":
    main()
