#!/usr/bin/python3
"""The PostgreSQL 15 server that the run's tests share, started and stopped by CTest fixture
tests. Each test that uses it makes a database of its own on it (with_postgres.py), so that
they can run at the same time.

Usage: postgres_fixture.py start|stop FOLDER
start leaves FOLDER/postgres.json saying where the server listens and how to reach it;
stop stops the server and removes its files, whatever state the run left it in.
"""
import json
import os
import sys

from postgres_server import PostgresServer

ADDRESS = "postgres.json"


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        print(__doc__, flush=True)
        return 2
    action, folder = sys.argv[1], sys.argv[2]
    address = os.path.join(folder, ADDRESS)
    if action == "start":
        os.makedirs(folder, exist_ok=True)
        # A run that ended without its cleanup left a server behind: stopped first.
        if os.path.exists(address):
            PostgresServer.attach(address).remove()
        server = PostgresServer()
        server.create()
        server.save(address)
        print(f"PostgreSQL 15 listening on 127.0.0.1:{server.port} for the run", flush=True)
        return 0
    if os.path.exists(address):
        PostgresServer.attach(address).remove()
        os.remove(address)
        print("PostgreSQL stopped", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
