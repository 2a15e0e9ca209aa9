#!/usr/bin/python3
"""The show's slides in Debian's chromium (headless, through puppeteer-core), against the
built tallivo on a real X server, given a folder with --slides: a PNG, a JPEG, a GIF, a
50-megapixel PNG, a text file named .png and a file removed while it is shown. Every picture
is shown on /show at the size it was read at (the large one scaled to fit a 4K screen), the
text file never is, the removed one drops out of the next round, and the large one's picture
fits the screen at 1920x1080, 3840x2160 and 1080x1920.

Usage: slides_browser.py TALLIVO_BINARY ARTIFACT_DIR BROWSER_DIR
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scoreboard import Home  # noqa: E402
from web_session import Driver, Program, end  # noqa: E402
from x11_end_to_end import Desktop, fail, free_port, log, wait_for  # noqa: E402

SLIDE_SECONDS = 1.5
# Name, how it is made, and the size the show should give it.
SLIDES = (
    ("a red.png", lambda p: Image.new("RGB", (1280, 720), (200, 0, 0)).save(p), (1280, 720)),
    ("b photo.jpg", lambda p: Image.new("RGB", (800, 600), (0, 0, 200)).save(p, quality=90),
     (800, 600)),
    # 8660 x 5774 within 3840 x 2160: the height decides, 3239.6 cut to 3239.
    ("c panorama.png", lambda p: Image.new("RGB", (8660, 5774), (0, 120, 0)).save(
        p, compress_level=1), (3239, 2160)),
    ("d spinner.gif", lambda p: Image.new("P", (64, 48), 1).save(
        p, save_all=True, append_images=[Image.new("P", (64, 48), 2)], duration=100, loop=0),
     (64, 48)),
    ("e gone.png", lambda p: Image.new("RGB", (640, 480), (200, 200, 0)).save(p), (640, 480)),
)
NOT_A_PICTURE = "f notes.png"
SIZES = ((1920, 1080), (3840, 2160), (1080, 1920))
ADDRESS = re.compile(r"^/show/slides/([0-9]+)/([0-9]+)$")


class Browser(Driver):
    def __init__(self, directory, base):
        super().__init__(directory, "slide_views.js", base, where="page")
        self.requested = []

    def __call__(self, **command):
        answer = self.answer(command)
        self.requested = answer.get("requested", [])
        return answer.get("value")


def shown(browser):
    """(generation, index, decoded size) of the slide on the page, once its picture is
    decoded; nothing while another step or no picture is shown."""
    now = browser(cmd="slide")
    match = ADDRESS.match(now["src"] or "")
    if now["kind"] != "slide" or now["hidden"] or not match or not now["complete"] \
            or now["width"] == 0:
        return None
    return int(match.group(1)), int(match.group(2)), (now["width"], now["height"])


def one_round(browser, count, generation=None, timeout=60):
    """Every slide of one generation as the page shows it, by index: {index: size}."""
    seen = {}
    started = time.monotonic()
    while time.monotonic() - started < timeout:
        now = shown(browser)
        if now and (generation is None or now[0] == generation):
            generation = now[0]
            if now[1] in seen and seen[now[1]] != now[2]:
                fail(f"slide {now[1]} of generation {generation} changed size: {now[2]}")
            seen[now[1]] = now[2]
            if len(seen) >= count:
                return generation, seen
        time.sleep(0.05)
    fail(f"saw only slides {seen} of generation {generation} in {timeout} s")


def green_box(path):
    """Where the screenshot is the panorama's green: (left, top, right, bottom)."""
    image = Image.open(path).convert("RGB")
    r, g, b = image.split()
    mask = ImageChops.multiply(
        ImageChops.multiply(r.point(lambda v: 255 if v < 30 else 0),
                            g.point(lambda v: 255 if 100 <= v <= 140 else 0)),
        b.point(lambda v: 255 if v < 30 else 0))
    return mask.getbbox()


def black_outside(path, box):
    """Nothing but black outside box (a pixel of blending at its edge aside)."""
    image = Image.open(path).convert("L")
    left, top, right, bottom = box
    for area in ((0, 0, image.width, max(0, top - 1)), (0, bottom + 1, image.width, image.height),
                 (0, 0, max(0, left - 1), image.height),
                 (right + 1, 0, image.width, image.height)):
        if area[2] > area[0] and area[3] > area[1] and image.crop(area).getextrema()[1] > 8:
            return False
    return True


def status_of(port, target):
    """The status a request exactly as written gets."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(b"GET " + target.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        answer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    return int(answer.split(b" ", 2)[1])


def main():
    binary, artifacts, browser_dir = sys.argv[1:4]
    os.makedirs(artifacts, exist_ok=True)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    root = tempfile.TemporaryDirectory(prefix="tallivo-slides-")
    home = Home(root.name)
    folder = os.path.join(root.name, "slides")
    os.makedirs(folder)
    for name, make, _ in SLIDES:
        make(os.path.join(folder, name))
    with open(os.path.join(folder, NOT_A_PICTURE), "w") as f:
        f.write("Lunch at 12:30; not a picture\n")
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
        browser(cmd="open", url="/show", width=1920, height=1080)

        # Before any publish, with no standings and no schedule, the show is its slides.
        generation, seen = one_round(browser, len(SLIDES))
        wanted = {i: size for i, (_, _, size) in enumerate(SLIDES)}
        if seen != wanted:
            fail(f"the page showed {seen}, not {wanted}")
        log(f"generation {generation}: every slide shown at its size, in name order: {seen}")

        # The large one fits every screen, whichever way up.
        for width, height in SIZES:
            wait_for("the 50-megapixel slide", lambda: (shown(browser) or (0, -1))[1] == 2)
            path = os.path.join(artifacts, f"show-slide-panorama-{width}x{height}.png")
            now = browser(cmd="screenshot", width=width, height=height, path=path)
            box = now["box"]
            if box["left"] < -0.5 or box["top"] < -0.5 or box["right"] > width + 0.5 \
                    or box["bottom"] > height + 0.5:
                fail(f"the slide at {width}x{height} lies outside the screen: {box}")
            # In the picture: the panorama's green, as large as the screen allows in its
            # shape, in the middle; the rest of the screen black.
            scale = min(width / 3239, height / 2160, 1)
            expected = (3239 * scale, 2160 * scale)
            green = green_box(path)
            if green is None:
                fail(f"{path}: no trace of the slide")
            drawn = (green[2] - green[0], green[3] - green[1])
            middle = ((green[0] + green[2]) / 2, (green[1] + green[3]) / 2)
            if abs(drawn[0] - expected[0]) > 2 or abs(drawn[1] - expected[1]) > 2 \
                    or abs(middle[0] - width / 2) > 2 or abs(middle[1] - height / 2) > 2:
                fail(f"{path}: the slide is drawn {drawn} at {green}, not "
                     f"{expected[0]:.0f} x {expected[1]:.0f} in the middle")
            if not black_outside(path, green):
                fail(f"{path}: something else is painted beside the slide")
            log(f"picture: {path} (the slide drawn {drawn[0]} x {drawn[1]} in the middle, "
                "black around it)")
        browser(cmd="screenshot", width=1920, height=1080,
                path=os.path.join(artifacts, "show-slide-last-1920x1080.png"))
        # Rounds later, the page has asked for those five and nothing else: the text file
        # was never a slide.
        asked = {int(ADDRESS.match(r["path"]).group(2)) for r in browser.requested
                 if ADDRESS.match(r["path"]).group(1) == str(generation)}
        if asked != set(range(len(SLIDES))):
            fail(f"the page asked for slides {sorted(asked)} of generation {generation}")

        # Removed while it is shown: gone from the next round, which is a new generation.
        wait_for("the slide to be removed", lambda: (shown(browser) or (0, -1))[1] == 4)
        os.remove(os.path.join(folder, "e gone.png"))
        log("e gone.png removed while shown")
        wait_for("a new reading of the folder",
                 lambda: (shown(browser) or (generation,))[0] != generation)
        after, seen_after = one_round(browser, len(SLIDES) - 1,
                                      generation=shown(browser)[0] if shown(browser) else None)
        if after == generation or seen_after != {i: wanted[i] for i in range(4)}:
            fail(f"after the removal generation {after} showed {seen_after}")
        time.sleep(SLIDE_SECONDS * 2)
        if any(ADDRESS.match(r["path"]).group(1) == str(after)
               and ADDRESS.match(r["path"]).group(2) == "4" for r in browser.requested):
            fail("the page asked for a fifth slide after the removal")
        log(f"generation {after}: the four left, {seen_after}")

        # Every picture the page asked for was served as a picture; nothing else was asked.
        browser(cmd="slide")
        for r in browser.requested:
            if r["status"] != 200 or not r["type"].startswith("image/"):
                fail(f"a slide request was answered {r}")
        if status_of(port, f"/show/slides/{generation}/0") != 404:
            fail("the addresses of the generation before still answer")
        for target in ("/show/slides/../slides/a%20red.png", f"/show/slides/{after}/a%20red.png",
                       f"/show/slides/{after}/4", "/show/slides/%2e%2e/%2e%2e/etc/passwd",
                       f"/show/slides/{after}/0/../5", f"/show/slides/{after}/+1"):
            if status_of(port, target) != 404:
                fail(f"{target} was not refused")
        log(f"{len(browser.requested)} slide requests, every one a picture; names, traversal "
            "and the old generation refused")

        app.stop()
        with open(log_path) as f:
            output = f.read()
        skipped = f"tallivo: slide {NOT_A_PICTURE} skipped: not a PNG, JPEG or GIF image"
        if skipped not in output:
            fail(f"the log does not say '{skipped}':\n{output}")
        log(f"in the log: {skipped}")
        log("PASS")
    finally:
        end(desktop, browser, app)
        root.cleanup()


if __name__ == "__main__":
    main()
