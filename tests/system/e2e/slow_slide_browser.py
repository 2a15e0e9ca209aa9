#!/usr/bin/python3
"""A screen on a slow network, in Debian's chromium (headless, through puppeteer-core, its
network throttled by chromium itself), against the built tallivo on a real X server. The
slide folder holds a small picture and a large one of 1.2 MB that the page, at 250 KB/s, takes
about 5 s to download. The page keeps the small slide up while the large one comes, never
shows a part of it, and shows it whole once it has it.

Chromium throttles inside itself and takes the bytes off the socket at full speed, so this is
the page's part alone; the transport's deadline for a slow reader is tests/web's
(tst_web_slides: a slow screen gets a 16 MiB slide whole, a stalled one is cut). A 25 MB
slide at 1 MB/s would show the page the same in 25 s; the smaller file at a quarter of the
rate does in 5.

Usage: slow_slide_browser.py TALLIVO_BINARY ARTIFACT_DIR BROWSER_DIR
"""
import os
import random
import re
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scoreboard import Home  # noqa: E402
from slides_browser import ADDRESS, Browser  # noqa: E402
from web_session import Program, end  # noqa: E402
from x11_end_to_end import Desktop, fail, free_port, log, wait_for  # noqa: E402

# Each slide stays up longer than the large one takes to come.
SLIDE_SECONDS = 9
RATE = 250 * 1000  # bytes a second
LARGE = (640, 640)  # of noise, which PNG cannot make smaller: 1.2 MB


def main():
    binary, artifacts, browser_dir = sys.argv[1:4]
    os.makedirs(artifacts, exist_ok=True)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    root = tempfile.TemporaryDirectory(prefix="tallivo-slow-slide-")
    home = Home(root.name)
    folder = os.path.join(root.name, "slides")
    os.makedirs(folder)
    Image.new("RGB", (320, 180), (200, 0, 0)).save(os.path.join(folder, "a small.png"))
    noise = random.Random(7).randbytes(LARGE[0] * LARGE[1] * 3)
    large_path = os.path.join(folder, "b large.png")
    Image.frombytes("RGB", LARGE, noise).save(large_path, compress_level=9)
    large_bytes = os.path.getsize(large_path)
    if large_bytes / RATE < 4:
        fail(f"the large slide is {large_bytes} bytes: too small to be seen coming")
    log_path = os.path.join(root.name, "tallivo.log")
    desktop = Desktop()
    app = browser = None
    try:
        with open(log_path, "w") as log_file:
            app = Program(desktop, binary, port,
                          ["--slides", folder, "--show-times", f"slide={SLIDE_SECONDS}"],
                          env=dict(home.env, DISPLAY=desktop.name), stdout=log_file,
                          stderr=subprocess.STDOUT)
        browser = Browser(browser_dir, base)
        browser(cmd="open", url="/show", width=1280, height=720)

        def now():
            shown = browser(cmd="slide")
            match = ADDRESS.match(shown["src"] or "")
            return shown, (int(match.group(2)) if match else None)

        # The small one first, on a fast network; from then on, a slow one.
        wait_for("the small slide", lambda: now()[1] == 0 and now()[0]["complete"], timeout=60)
        browser(cmd="throttle", bytesPerSecond=RATE)
        log(f"the small slide shown; the page's network now {RATE} bytes a second")

        # Until the large one is shown: every look at the page, the small slide whole, or
        # the large one whole; never a picture on its way.
        started = time.monotonic()
        seen_small_while_coming = 0
        while True:
            if time.monotonic() - started > 2 * SLIDE_SECONDS + 30:
                fail("the large slide never came")
            shown, index = now()
            if shown["kind"] == "slide":
                if shown["hidden"]:
                    fail(f"the screen went black while the large slide came: {shown}")
                if not shown["complete"] or shown["width"] == 0:
                    fail(f"the page showed a picture not yet whole: {shown}")
                if index == 1:
                    break
                if index == 0 and time.monotonic() - started > SLIDE_SECONDS:
                    seen_small_while_coming += 1
            time.sleep(0.2)
        took = time.monotonic() - started
        if (shown["width"], shown["height"]) != LARGE:
            fail(f"the large slide was shown at {shown['width']} x {shown['height']}")
        if seen_small_while_coming == 0:
            fail("the small slide was not kept up while the large one came")
        path = os.path.join(artifacts, "show-slide-slow-network.png")
        browser(cmd="screenshot", width=1280, height=720, path=path)
        answers = [r for r in browser.requested if r["path"].endswith("/1")]
        if not answers or any(r["status"] != 200 for r in answers):
            fail(f"the large slide was answered {answers}")
        log(f"the large slide ({large_bytes} bytes) shown whole {took:.1f} s after the small "
            f"one, which stayed up meanwhile; picture: {path}")
        app.stop()
        log("PASS")
    finally:
        end(desktop, browser, app)
        root.cleanup()


if __name__ == "__main__":
    main()
