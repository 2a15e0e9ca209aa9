#!/usr/bin/python3
"""The X servers (Xvfb, two monitors each) that the run's widget tests on a real X server use,
started and stopped by CTest fixture tests. Each test has a server of its own: input focus
belongs to the whole server, so two programs activating windows on one would take it from
each other.

Usage: x11_fixture.py start FOLDER NAME... | stop FOLDER
start leaves FOLDER/x11.json naming each test's display; stop ends the servers.
"""
import json
import os
import signal
import sys

from x11_end_to_end import Desktop, log

ADDRESS = "x11.json"


def stop(address):
    with open(address) as f:
        servers = json.load(f)
    for server in servers.values():
        # Only the server this run started: a number reused since is left alone.
        try:
            with open(f"/proc/{server['pid']}/cmdline", "rb") as f:
                command = f.read().split(b"\0")
        except OSError:
            continue
        if len(command) > 1 and command[0].endswith(b"Xvfb") and \
                command[1].decode() == server["display"]:
            os.kill(server["pid"], signal.SIGTERM)
    os.remove(address)


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("start", "stop"):
        print(__doc__, flush=True)
        return 2
    action, folder, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    address = os.path.join(folder, ADDRESS)
    if os.path.exists(address):
        stop(address)
    if action == "stop":
        log("X servers stopped")
        return 0
    os.makedirs(folder, exist_ok=True)
    servers = {}
    try:
        for name in names:
            desktop = Desktop(detached=True)
            servers[name] = {"display": desktop.name, "pid": desktop.server.pid}
            desktop.x.close()
    finally:
        with open(address, "w") as f:
            json.dump(servers, f)
    log("X servers: " + ", ".join(f"{name} on {s['display']}" for name, s in servers.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
