#!/usr/bin/python3
"""Runs a test program's PostgreSQL rows against the run's shared server (postgres_fixture.py),
in a database of the program's own, made afresh: programs running at the same time never see
each other's tables.

Usage: with_postgres.py FIXTURE_FOLDER NAME ROW_MARK -- COMMAND [ARGUMENT...]
The program gets TALLIVO_TEST_POSTGRES (the database's URL) and PGPASSFILE; it fails when its
output lacks ROW_MARK, the mark its PostgreSQL rows print: a run of none is no pass.
"""
import os
import subprocess
import sys

from postgres_fixture import ADDRESS
from postgres_server import PostgresServer


def main():
    arguments = sys.argv[1:]
    if "--" not in arguments or arguments.index("--") != 3:
        print(__doc__, flush=True)
        return 2
    folder, name, mark = arguments[:3]
    command = arguments[4:]
    address = os.path.join(folder, ADDRESS)
    if not os.path.exists(address):
        print(f"FAIL: {address} is missing: the PostgreSQL fixture (postgres_start) did not run",
              flush=True)
        return 1
    server = PostgresServer.attach(address)
    url = server.database(name)
    env = dict(server.env, TALLIVO_TEST_POSTGRES=url)
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    sys.stdout.write(done.stdout)
    sys.stdout.flush()
    if done.returncode != 0:
        print(f"FAIL: {os.path.basename(command[0])} against PostgreSQL ended with "
              f"{done.returncode}", flush=True)
        return 1
    if mark not in done.stdout:
        print(f"FAIL: {os.path.basename(command[0])} ran no PostgreSQL rows (no {mark!r})",
              flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
