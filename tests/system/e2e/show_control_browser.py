#!/usr/bin/python3
"""The operator's hand on the show, in Debian's chromium (headless, through puppeteer-core),
against the built tallivo on a real X server with a slide folder and short step times: a
publish during a slide shows the new result at once on every open /show page; Hold, pressed
in the Results window's Show tab with real keys, keeps both pages on their step well beyond
its time, and once it is released they move on.

Usage: show_control_browser.py TALLIVO_BINARY ARTIFACT_DIR BROWSER_DIR
"""
import os
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scoreboard import Home  # noqa: E402
from show_browser import Browser, Tallivo, step_name  # noqa: E402
from web_session import end  # noqa: E402
from x11_end_to_end import fail, free_port, log, wait_for, Desktop  # noqa: E402

SCHEDULE = ("match,red1,red2,blue1,blue2,time\n"
            "1,2001,2002,2003,2004,10:00\n2,2003,2001,2004,2002,10:10\n"
            "3,2002,2004,2001,2003,10:20\n4,2004,2003,2002,2001,10:30\n")
# Seconds. The next match is the step held: long enough that the press always lands on it
# on a loaded machine. Two slides in a row leave time for a publish to land on one of them.
TIMES = {"result": 2, "standings": 2, "next": 5, "slide": 3}
SLIDES = (("a sponsor.png", (1280, 720), (200, 0, 0)), ("b lunch.png", (800, 600), (0, 0, 200)))
# How long the held step is watched: many times its own.
HELD_SECONDS = 4 * TIMES["next"]
# Bounded waits, generous for a loaded machine: one whole round of the show and then some.
ROUND_MS = 1000 * (sum(TIMES.values()) + TIMES["slide"]) + 30000


class ShowTallivo(Tallivo):
    """The program as show_browser starts it, with a slide folder and this test's times;
    publishing and stopping are show_browser's."""

    def __init__(self, desktop, binary, home, port, log_path, slides):
        super().__init__(desktop, binary, home, port, log_path, TIMES, ["--slides", slides])
        self.results = None

    def open_show_tab(self):
        """Ctrl+R in the entry window, then Alt+W for the Show tab, as the operator would."""
        d = self.desktop
        d.run("xdotool", "windowfocus", "--sync", str(self.entry.id))
        d.key("ctrl+r")
        self.results = d.window("Tallivo Results")
        wait_for("the Results window to be mapped", lambda: d.mapped(self.results))
        d.run("xdotool", "windowfocus", "--sync", str(self.results.id))
        d.key("alt+w")

    def press_hold(self):
        """Alt+H on the Show tab: the Hold button, checkable, pressed or released."""
        self.desktop.run("xdotool", "windowfocus", "--sync", str(self.results.id))
        self.desktop.key("alt+h")


def steps_after(browser, view, seq):
    return [s for s in browser(cmd="steps", view=view)["value"] if s["seq"] > seq]


def same_step(state, names):
    """The (kind, seq) every named page is on; fails when they differ."""
    on = {(state[n]["kind"], state[n]["seq"]) for n in names}
    if len(on) != 1:
        fail(f"the pages are on different steps: {[(n, state[n]) for n in names]}")
    return on.pop()


def make_slides(folder):
    os.makedirs(folder)
    for name, size, colour in SLIDES:
        Image.new("RGB", size, colour).save(os.path.join(folder, name))


def publish_during_slide(app, browser, pages, match):
    """A slide on every page, then a publish: the very next step on each is its result."""
    # The first slide of a round, just after the next match: the second one still follows,
    # so the publish lands during a slide however long the keys take.
    browser.wait(pages, kind="next", timeout_ms=ROUND_MS)
    state = browser.wait(pages, kind="slide", timeout_ms=ROUND_MS)["state"]
    kind, seq = same_step(state, pages)
    clicked = app.publish_next(match)
    answer = browser.wait(pages, kind="result", texts={"lblMatchNum": f"Match {match}"},
                          timeout_ms=ROUND_MS)
    shown_ms = 1000 * (time.monotonic() - clicked)
    for name in pages:
        after = steps_after(browser, name, seq - 1)
        if len(after) < 2 or after[0]["kind"] != "slide" or after[0]["seq"] != seq \
                or after[1]["kind"] != "result" or after[1]["seq"] != seq + 1:
            fail(f"{name}: the publish did not interrupt slide#{seq}: "
                 f"{[step_name(s) for s in after]}")
    same_step(answer["state"], pages)
    log(f"publish of match {match} during {kind}#{seq}: its result the very next step on "
        f"{' and '.join(pages)}, {shown_ms:.0f} ms after F5")


def hold_keeps_the_step(app, browser, pages):
    """Hold pressed on the next match: the pages stay on it many times its time; released,
    it runs out and the slides follow."""
    state = browser.wait(pages, kind="next", timeout_ms=ROUND_MS)["state"]
    kind, seq = same_step(state, pages)
    app.press_hold()
    # The hold is a step message of its own: the same step, one seq on.
    state = browser.wait(pages, seqAbove=seq, timeout_ms=20000)["state"]
    held = same_step(state, pages)
    if held != (kind, seq + 1):
        fail(f"after Hold the pages went from {kind}#{seq} to {held[0]}#{held[1]}, not to the "
             f"same step held")
    pressed = time.monotonic()
    time.sleep(HELD_SECONDS)
    state = browser(cmd="steps", view=pages[0])["state"]
    if same_step(state, pages) != held:
        fail(f"held on {kind}#{held[1]}, the pages moved on: {[(n, state[n]) for n in pages]}")
    for name in pages:
        after = steps_after(browser, name, seq)
        if [(s["kind"], s["seq"]) for s in after] != [held]:
            fail(f"{name} showed {[step_name(s) for s in after]} while held on {kind}#{held[1]}")
    log(f"held on {kind}#{held[1]} for {time.monotonic() - pressed:.1f} s, {TIMES['next']} s its "
        f"time: both pages kept it")

    app.press_hold()
    state = browser.wait(pages, seqAbove=held[1], timeout_ms=20000)["state"]
    released = same_step(state, pages)
    if released != (kind, held[1] + 1):
        fail(f"on release the pages went to {released[0]}#{released[1]}, not to {kind} released")
    state = browser.wait(pages, kind="slide", timeout_ms=ROUND_MS)["state"]
    moved = same_step(state, pages)
    for name in pages:
        after = [(s["kind"], s["seq"]) for s in steps_after(browser, name, released[1])]
        if not after or after[0] != moved:
            fail(f"{name} after the release: {after}, not the slide next")
    log(f"released: both pages went on to {moved[0]}#{moved[1]}")


def main():
    binary, artifacts, browser_dir = sys.argv[1:4]
    os.makedirs(artifacts, exist_ok=True)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    root = tempfile.TemporaryDirectory(prefix="tallivo-show-control-")
    home = Home(root.name)
    home.import_event(binary, schedule=SCHEDULE)
    slides = os.path.join(root.name, "slides")
    make_slides(slides)
    desktop = Desktop()
    app = browser = None
    pages = ["a", "b"]
    try:
        app = ShowTallivo(desktop, binary, home, port, os.path.join(root.name, "tallivo.log"),
                          slides)
        browser = Browser(browser_dir, base)
        for name in pages:
            browser(cmd="open", name=name, url="/show", width=1920, height=1080)
        app.publish_next(1)
        browser.wait(pages, kind="result", texts={"lblMatchNum": "Match 1"}, timeout_ms=ROUND_MS)
        log("match 1's result on both pages")

        publish_during_slide(app, browser, pages, 2)
        app.open_show_tab()
        hold_keeps_the_step(app, browser, pages)
        app.stop()
        log("PASS")
    finally:
        end(desktop, browser, app)
        root.cleanup()


if __name__ == "__main__":
    main()
