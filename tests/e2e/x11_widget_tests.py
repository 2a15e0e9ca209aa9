#!/usr/bin/python3
"""Runs widget tests on a real X server with two monitors (Qt's xcb platform) instead of the
offscreen one: window activation, focus and where a notice lands are the X server's own.

Usage: x11_widget_tests.py TEST_BINARY...
Needs Xvfb, xrandr and python3-xlib.
"""
import os
import subprocess
import sys

from x11_end_to_end import Desktop, fail, log


def main():
    desktop = Desktop()
    try:
        for binary in sys.argv[1:]:
            env = dict(desktop.env, QT_QPA_PLATFORM="xcb", QT_QPA_PLATFORMTHEME="",
                       LC_ALL="C.UTF-8")
            env.pop("WAYLAND_DISPLAY", None)
            done = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=240)
            name = os.path.basename(binary)
            if done.returncode != 0:
                fail(f"{name} on the X server:\n" + done.stdout[-6000:] + done.stderr[-2000:])
            if "Totals:" not in done.stdout:
                fail(f"{name} ran no test")
            log(f"{name} on the X server: " +
                [line for line in done.stdout.splitlines() if line.startswith("Totals:")][0])
        log("PASS")
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
