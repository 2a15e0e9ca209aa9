#!/usr/bin/python3
"""The cross-built tallivo.exe as its own process under Wine on a real X server (Wine's own
windows, typed into and clicked with real X input), with --listen on a free loopback port
and a station name past ASCII. Linux's chromium (headless, through puppeteer-core) sees the
publication on /, /overlay and /results, sees the pages go offline when tallivo.exe is
closed (it must then end by itself), and finds a restarted tallivo.exe again without a
reload. Then `tallivo export` is printed straight to a Wine console on a terminal and must
read there as it does in a file. Saves pictures of each view and of the entry window as Wine
draws it.

Usage: wine_end_to_end.py WINE_RUN TALLIVO_EXE WINEPREFIX ARTIFACT_DIR BROWSER_DIR
"""
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_end_to_end import Desktop, fail, log, start, wait_for  # noqa: E402
from web_browser import (Browser, Tallivo, check_overlay_transparency, free_port,  # noqa: E402
                         get_json, shown)

# Wine's first start in a fresh prefix, on a loaded machine, takes tens of seconds.
START_TIMEOUT = 120.0
CLOSE_TIMEOUT = 30.0
STATION = "Süd-Halle Δ"


def check_tools(browser_dir):
    missing = [tool for tool in ("Xvfb", "xdotool", "xrandr", "import", "wineserver")
               if not shutil.which(tool)]
    missing += [path for path in ("/usr/bin/node", "/usr/bin/chromium",
                                  os.path.join(browser_dir, "node_modules", "puppeteer-core"))
                if not os.path.exists(path)]
    if missing:
        fail("missing: " + ", ".join(missing) + " (scripts/test.sh installs them)")


class WineTallivo(Tallivo):
    """tallivo.exe under Wine; what the operator does to it is the Linux program's."""

    def __init__(self, desktop, command, port, database):
        self.desktop = desktop
        started = time.monotonic()
        self.process = start(
            command + ["--listen", f"127.0.0.1:{port}", "--database", f"sqlite:{database}",
                       "--station", STATION], env=desktop.wine_env)
        self.entry = wait_for("tallivo.exe's entry window",
                              lambda: self.visible_entry(), timeout=START_TIMEOUT)
        wait_for("the web view", lambda: get_json(f"http://127.0.0.1:{port}/api/latest"),
                 timeout=START_TIMEOUT)
        log(f"tallivo.exe up under Wine in {time.monotonic() - started:.1f} s")
        time.sleep(0.5)

    def visible_entry(self):
        if self.process.poll() is not None:
            fail(f"tallivo.exe ended with {self.process.returncode} before its window showed")
        window = self.desktop.windows().get("Tallivo Data Entry")
        return window if window and self.desktop.mapped(window) else None

    def stop(self):
        # The close box's request; the process must then end by itself (a Windows program
        # that hangs on the way out fails here).
        self.desktop.request_close(self.entry)
        try:
            self.process.wait(timeout=CLOSE_TIMEOUT)
        except subprocess.TimeoutExpired:
            fail(f"tallivo.exe had not ended {CLOSE_TIMEOUT:.0f} s after the close request")
        if self.process.returncode != 0:
            fail(f"tallivo.exe ended with {self.process.returncode}")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def on_console(wine_run, env, arguments, timeout=60.0):
    """What a program started from cmd.exe prints on a Wine console on a terminal (a
    pseudo-terminal here): the text as the terminal shows it, cursor controls left out."""
    pid, fd = pty.fork()
    if pid == 0:
        # Wide enough that the console wraps no line of the export.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 1000, 0, 0))
        os.execve(wine_run, [wine_run, "cmd", "/c"] + arguments, env)
    shown = b""
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready:
                if os.waitpid(pid, os.WNOHANG)[0]:
                    pid = 0
                    break
                continue
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        else:
            fail(f"{arguments} on the console had not ended after {timeout:.0f} s")
    finally:
        if pid:
            os.waitpid(pid, 0)
        os.close(fd)
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).replace(b"\r", b"")


def main():
    wine_run, exe, prefix, artifacts, browser_dir = sys.argv[1:6]
    check_tools(browser_dir)
    os.makedirs(artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tallivo-wine-web-")
    database = os.path.join(work, "results.sqlite")
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    desktop = Desktop()
    # A prefix of this test's own: one whose Wine server started without a display (the
    # offscreen tests') has no X driver for windows.
    desktop.wine_env = dict(desktop.env, TALLIVO_WINEPREFIX=prefix, WINEPREFIX=prefix)
    desktop.wine_env.pop("QT_QPA_PLATFORM", None)
    subprocess.run(["wineserver", "-k"], env=desktop.wine_env, capture_output=True)
    command = [wine_run, exe]
    app = browser = None
    try:
        app = WineTallivo(desktop, command, port, database)
        if get_json(base + "/api/latest") != {"publication": None}:
            fail("something was served before the first publish")
        browser = Browser(browser_dir, base)
        browser(cmd="open", name="audience", url="/", width=1280, height=720)
        browser(cmd="open", name="overlay", url="/overlay", width=1280, height=720)
        browser(cmd="open", name="results", url="/results", width=1280, height=720)

        clicked = app.publish("31", "4", "5", "2", "1")
        views = shown("31", "4 & 5", "2", "15")
        views["results"] = {"#matches tr:first-child td:first-child": "31",
                            "#matches tr:first-child td:nth-child(7)": STATION}
        answer = browser(cmd="expect", views=views)
        log(f"publish shown on /, /overlay and /results {1000 * (time.monotonic() - clicked):.0f}"
            f" ms after the click ({answer['ms']} ms after the browser was told)")
        entry_png = os.path.join(artifacts, "wine-entry.png")
        desktop.screenshot(entry_png, 0, 2560, 800)
        log(f"picture: {entry_png}")

        app.stop()
        browser(cmd="offline", wanted=True)
        log("tallivo.exe closed and ended: the pages show the offline mark")
        app = WineTallivo(desktop, command, port, database)
        browser(cmd="offline", wanted=False)
        clicked = app.publish("32", "58", "59", "3", "2")
        views = shown("32", "58 & 59", "3", "19")
        views["results"] = {"#matches tr:first-child td:first-child": "32",
                            "#matches tr:nth-child(2) td:first-child": "31"}
        answer = browser(cmd="expect", views=views)
        log(f"after the restart: shown {1000 * (time.monotonic() - clicked):.0f} ms after the "
            "click")
        if any(v["loadMark"] != "first load" for v in answer["state"].values()):
            fail(f"a page was reloaded: {answer['state']}")
        kept = get_json(base + "/api/matches")["matches"]
        if answer["state"]["results"]["rows"] != len(kept) or len(kept) != 2:
            fail(f"/results shows {answer['state']['results']['rows']} rows, "
                 f"/api/matches {len(kept)}; 2 were published")
        log("restarted tallivo.exe found again; both matches kept and listed, no page reloaded")

        for view in ("audience", "results"):
            path = os.path.join(artifacts, f"wine-web-{view}.png")
            browser(cmd="screenshot", view=view, width=1280, height=720, path=path)
            log(f"picture: {path}")
        overlay_png = os.path.join(artifacts, "wine-web-overlay.png")
        browser(cmd="screenshot", view="overlay", width=1280, height=720, path=overlay_png,
                transparent=True)
        check_overlay_transparency(overlay_png,
                                   os.path.join(artifacts, "wine-web-overlay-checkerboard.png"))
        app.stop()
        app = None

        # Printed straight to a console, not to a file: the console is given characters, so
        # the station's name reads as it does in the CSV file.
        printed = on_console(wine_run, desktop.wine_env,
                           [windows_path(exe), "export", "--database", f"sqlite:{database}"])
        log(f"export on a Wine console: {printed!r}")
        try:
            text = printed.decode("utf-8")
        except UnicodeDecodeError:
            fail(f"the console shows bytes that are not UTF-8: {printed!r}")
        lines = [line for line in text.split("\n") if line]
        if len(lines) != 3 or not lines[0].startswith("match_no,"):
            fail(f"the console shows {lines}, not the header and two matches")
        if not all(f",{STATION}," in line for line in lines[1:]):
            fail(f"the station's name is garbled on the console: {lines[1:]}")
        log(f"export on the console reads {STATION!r} on both matches")
        log("PASS")
    finally:
        if browser:
            browser.close()
        if app:
            app.kill()
        subprocess.run(["wineserver", "-k"], env=desktop.wine_env, capture_output=True)
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
