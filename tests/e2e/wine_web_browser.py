#!/usr/bin/python3
"""The Windows program's web view in a real browser: the cross-built tallivo.exe under Wine
on a real X server (Wine's own windows, typed into and clicked with real X input), with
--listen on a free loopback port. Linux's chromium (headless, through puppeteer-core) sees
the publication on /, /overlay and /results, sees the pages go offline when tallivo.exe is
closed, and finds a restarted tallivo.exe again without a reload. Saves pictures of each
view and of the entry window as Wine draws it.

Usage: wine_web_browser.py WINE_RUN TALLIVO_EXE WINEPREFIX ARTIFACT_DIR BROWSER_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_end_to_end import Desktop, fail, log, wait_for  # noqa: E402
from web_browser import (Browser, Tallivo, check_overlay_transparency, free_port,  # noqa: E402
                         get_json, shown)

# Wine's first start in a fresh prefix, on a loaded machine, takes tens of seconds.
START_TIMEOUT = 120.0
CLOSE_TIMEOUT = 30.0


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
        self.process = subprocess.Popen(
            command + ["--listen", f"127.0.0.1:{port}", "--database", f"sqlite:{database}"],
            env=desktop.wine_env)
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
        views["results"] = {"#matches tr:first-child td:first-child": "31"}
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
