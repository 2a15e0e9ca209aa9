#!/usr/bin/python3
"""Runs a widget test program on its X server from the run's fixture (x11_fixture.py), on Qt's
xcb platform instead of the offscreen one: window activation, focus and where a notice lands
are then the X server's own.

Usage: on_display.py FIXTURE_FOLDER NAME -- TEST_BINARY [ARGUMENT...]
"""
import json
import os
import subprocess
import sys

from x11_fixture import ADDRESS


def main():
    arguments = sys.argv[1:]
    if "--" not in arguments or arguments.index("--") != 2:
        print(__doc__, flush=True)
        return 2
    folder, name = arguments[:2]
    command = arguments[3:]
    address = os.path.join(folder, ADDRESS)
    try:
        with open(address) as f:
            display = json.load(f)[name]["display"]
    except (OSError, KeyError):
        print(f"FAIL: no X server for {name} in {address}: the X fixture (x11_start) did not "
              "run or did not start it", flush=True)
        return 1
    # Whatever the caller's environment says: this run is about the X server's platform.
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_QPA_PLATFORMTHEME="",
               LC_ALL="C.UTF-8")
    env.pop("WAYLAND_DISPLAY", None)
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    sys.stdout.write(done.stdout)
    sys.stdout.flush()
    if done.returncode != 0:
        print(f"FAIL: {os.path.basename(command[0])} on the X server {display} ended with "
              f"{done.returncode}", flush=True)
        return 1
    if "Totals:" not in done.stdout:
        print(f"FAIL: {os.path.basename(command[0])} ran no test", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
