#!/usr/bin/python3
"""The show between matches in Debian's chromium (headless, through puppeteer-core), against
the built tallivo on a real X server with short step times from --show-times: a publish
shows its result on two /show pages at once; they go on to the standings page by page and
the next match, in order and on the same step; a publish during a step shows the new result
at once; a page opened mid-show and a page whose connection was cut join the current step.
Pictures of each step at three screen sizes and of the overlay between matches, each
checked for text outside the screen or its box.

Usage: show_browser.py TALLIVO_BINARY ARTIFACT_DIR BROWSER_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scoreboard import Home  # noqa: E402
from web_browser import check_contrast, check_overlay_transparency  # noqa: E402
from web_session import Driver, Program, end, get_json  # noqa: E402
from x11_end_to_end import Desktop, fail, free_port, log, wait_for  # noqa: E402

LONG_NAME = ("The Extraordinarily Long-Named Robotics Collective of the Northern Upper "
             "Valley Schools")
# Twelve teams, so that the standings take two pages of eight.
TEAMS = ("team,name\n" + f'1001,"{LONG_NAME}"\n' + "1002,Gearheads\n1003,Bolt Brigade\n"
         "1004,Circuit Breakers\n1005,\n1006,<img src=x onerror=alert(1)>\n1007,Sprockets\n1008,Pistons\n"
         "1009,Ratchets\n1010,Flywheels\n1011,Axles\n1012,Cams\n")
SCHEDULE = ("match,red1,red2,blue1,blue2,time\n"
            "1,1001,1002,1003,1004,09:00\n2,1005,1006,1007,1008,09:10\n"
            "3,1009,1010,1011,1012,09:20\n4,1001,1012,1002,1011,09:30\n"
            "5,1003,1010,1004,1009,09:40\n")
# Seconds: long enough for a loaded machine to see every step on both pages, short enough
# for the whole show to take seconds.
TIMES = {"result": 3, "standings": 2.5, "next": 4}
SIZES = ((1920, 1080), (3840, 2160), (1080, 1920))
FIT_SIZES = ((1280, 720),) + SIZES


class Browser(Driver):
    def __init__(self, directory, base):
        super().__init__(directory, "show_views.js", base)

    def wait(self, views, timeout_ms=20000, **wanted):
        return self(cmd="wait", views=views, wanted=wanted, timeoutMs=timeout_ms)


class Tallivo(Program):
    """Station north with the show's step times (seconds by kind); more arguments follow."""

    def __init__(self, desktop, binary, home, port, log_path, times=TIMES, more=()):
        times = ",".join(f"{k}={v}" for k, v in times.items())
        self.log_file = open(log_path, "w")
        super().__init__(desktop, binary, port,
                         ["--station", "north", "--show-times", times, *more],
                         env=dict(home.env, DISPLAY=desktop.name), stdout=self.log_file,
                         stderr=subprocess.STDOUT)
        # The event is read on the store's thread.
        wait_for("the schedule", lambda: (get_json(f"http://127.0.0.1:{port}/api/schedule")
                                          or {}).get("matches"))

    def publish_next(self, red_yellow):
        """Ctrl+N readies the next match of the schedule, with its teams; some score, F5."""
        d = self.desktop
        d.run("xdotool", "windowfocus", "--sync", str(self.entry.id))
        d.key("ctrl+n")
        d.click(self.entry, 80 + 20, 56 + 9)  # txtYellow_Red
        d.key("ctrl+a")
        d.type(str(red_yellow))
        d.key("F5")
        return time.monotonic()


def step_name(step):
    return f"{step['kind']}#{step['seq']}"


def check_in_step(browser, names, since_seq):
    """Every page saw the same steps since since_seq, in the same order, and each step was
    on every page at one moment (no page was a step behind while another moved on)."""
    logs = {n: [s for s in browser(cmd="steps", view=n)["value"] if s["seq"] > since_seq]
            for n in names}
    first = logs[names[0]]
    for name in names[1:]:
        seen = [step_name(s) for s in logs[name]]
        wanted = [step_name(s) for s in first][:len(seen)]
        if seen != wanted or len(seen) + 1 < len(first):
            fail(f"{name} showed {seen}, {names[0]} {[step_name(s) for s in first]}")
    worst = 0
    for i in range(min(len(v) for v in logs.values()) - 1):
        arrived = max(logs[n][i]["at"] for n in names)
        left = min(logs[n][i + 1]["at"] for n in names)
        if arrived >= left:
            fail(f"step {step_name(first[i])} was not on every page at once: {logs}")
        worst = max(worst, arrived - min(logs[n][i]["at"] for n in names))
    return first, worst


def check_boxes(browser, view, width, height, what):
    """Only the step's own section painted; no text box outside the screen or spilling out
    of its own box unless it ends in an ellipsis; at 1920x1080 no type below a thirtieth of
    the screen's height."""
    found = browser(cmd="boxes", view=view, width=width, height=height)["value"]
    if found["sections"] != [what.split("-")[0]]:
        fail(f"{what} at {width}x{height}: the page paints {found['sections']}")
    if found["docWidth"] > width or found["docHeight"] > height:
        fail(f"{what} at {width}x{height}: the page is {found['docWidth']}x"
             f"{found['docHeight']}")
    if not found["boxes"]:
        fail(f"{what} at {width}x{height}: no text shown")
    smallest = None
    for box in found["boxes"]:
        label = f"{what} at {width}x{height}: {box['id']} '{box['text']}'"
        if (box["left"] < -0.5 or box["top"] < -0.5 or box["right"] > width + 0.5
                or box["bottom"] > height + 0.5):
            fail(f"{label} is outside the screen: {box}")
        if box["overflowsBox"] and not box["ellipsis"]:
            fail(f"{label} does not fit its box: {box}")
        smallest = box["fontPx"] if smallest is None else min(smallest, box["fontPx"])
    if (width, height) == (1920, 1080) and smallest < height / 30:
        fail(f"{what} at 1920x1080: type of {smallest:.1f} px, below {height / 30:.1f} px")
    return smallest


def check_long_name(browser):
    """Match 4's red side has the long name: under the result it goes on more lines and is
    shown whole, in type no smaller than the show's smallest."""
    browser.wait(["a"], kind="result", texts={"namesRed": f"1001 {LONG_NAME}\n1012 Cams"})
    browser(cmd="freeze", view="a", on=True)
    for width, height in ((1920, 1080), (3840, 2160)):
        sides = browser(cmd="verdict", view="a", width=width, height=height)["value"]
        red = sides[0]
        long_lines = red["teams"][0]["lines"]
        if long_lines < 2 or not red["whole"] or red["fontPx"] < red["floorPx"] - 0.5:
            fail(f"at {width}x{height} the long name is drawn {red}: it should wrap, whole, "
                 f"at {red['floorPx']:.1f} px or more")
        log(f"at {width}x{height}: the long name on {long_lines} lines at "
            f"{red['fontPx']:.1f} px (smallest {red['floorPx']:.1f} px), shown whole")
    browser(cmd="freeze", view="a", on=False)
    browser(cmd="verdict", view="a", width=1920, height=1080)


def pictures(browser, what, texts, artifacts):
    """The picture page frozen on the step that shows texts: each size checked and saved."""
    kind = what.split("-")[0]
    for attempt in range(3):
        browser.wait(["pictures"], kind=kind, texts=texts, timeout_ms=30000)
        # A step that came between the wait and the freeze: the next time round.
        if browser(cmd="freeze", view="pictures", on=True)["state"]["pictures"]["kind"] == kind:
            break
        browser(cmd="freeze", view="pictures", on=False)
    else:
        fail(f"the picture page never stayed on {what}")
    check_contrast(browser, "pictures", f"the show's {what} step")
    for width, height in FIT_SIZES:
        smallest = check_boxes(browser, "pictures", width, height, what)
        if (width, height) in SIZES:
            path = os.path.join(artifacts, f"show-{what}-{width}x{height}.png")
            browser(cmd="screenshot", view="pictures", width=width, height=height, path=path)
            log(f"picture: {path} (smallest type {smallest:.1f} px)")
        else:
            log(f"{what} at {width}x{height}: every text box inside the screen")
    browser(cmd="freeze", view="pictures", on=False)


def main():
    binary, artifacts, browser_dir = sys.argv[1:4]
    os.makedirs(artifacts, exist_ok=True)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    root = tempfile.TemporaryDirectory(prefix="tallivo-show-")
    home = Home(root.name)
    home.import_event(binary, teams=TEAMS, schedule=SCHEDULE)
    desktop = Desktop()
    app = browser = None
    try:
        app = Tallivo(desktop, binary, home, port, os.path.join(root.name, "tallivo.log"))
        browser = Browser(browser_dir, base)
        for name in ("a", "b", "pictures"):
            browser(cmd="open", name=name, url="/show", width=1920, height=1080)
        browser(cmd="open", name="overlay", url="/overlay", width=1280, height=720)
        browser(cmd="open", name="kept", url="/overlay?between=result", width=1280, height=720)
        # Before any publish the show runs the next match alone: nothing else has anything.
        browser.wait(["a", "b"], kind="next", texts={"nextMatch": "Match 1"})
        log("before any publish: the next match, match 1, on both pages")

        # A publish: its result on both pages at once. Two more, each shown at once, so
        # that the standings take two pages; match 4 (a long team name) is next.
        for match in (1, 2, 3):
            clicked = app.publish_next(match)
            answer = browser.wait(["a", "b"], kind="result",
                                  texts={"lblMatchNum": f"Match {match}"})
            state = answer["state"]
            if state["a"]["seq"] != state["b"]["seq"]:
                fail(f"the pages are on different steps: {state}")
            log(f"match {match} shown on both pages {1000 * (time.monotonic() - clicked):.0f} ms "
                f"after F5, seq {state['a']['seq']}")
        start_seq = state["a"]["seq"]
        # Under the numbers, the teams with their names from the team list, and the winner
        # in words.
        pictures(browser, "result", {"lblMatchNum": "Match 3",
                                     "namesRed": "1009 Ratchets\n1010 Flywheels",
                                     "namesBlue": "1011 Axles\n1012 Cams",
                                     "verdictWinner": "Red wins"}, artifacts)
        log("match 3's result: each side's teams with their names, and 'Red wins'")
        pictures(browser, "standings", {"standingsPage": "page 1 of 2"}, artifacts)
        shown = browser(cmd="steps", view="pictures")["state"]["pictures"]
        log(f"standings page 1: {shown['rows']}")
        # Each row's wins-losses-ties, as /api/standings has them.
        api = {r["team"]: f"{r['wins']}-{r['losses']}-{r['ties']}"
               for r in get_json(base + "/api/standings")["rows"]}
        wanted = [api.get(row.split(" ")[-1]) for row in shown["rows"]]
        if not shown["rows"] or shown["records"] != wanted:
            fail(f"the standings step shows W-L-T {shown['records']} for {shown['rows']}; "
                 f"/api/standings has {wanted}")
        log(f"standings page 1, W-L-T: {shown['records']}")
        # A team name that is markup is shown as its text (a script that ran would have
        # opened a box, which the driver reports).
        if shown["injected"] or "<img src=x onerror=alert(1)>" not in shown["names"]:
            fail(f"the name of team 1006 was not shown as text: {shown}")
        # The match after the next on a line of its own.
        pictures(browser, "next", {"nextMatch": "Match 4", "nextPlanned": "09:30",
                                   "nextThen": "then: Match 5 at 09:40, red 1003 & 1010, "
                                               "blue 1004 & 1009"}, artifacts)

        # The overlay shows the next match's teams once the result step is over; with
        # ?between=result it keeps the result.
        browser.wait(["overlay"], texts={"match": "Next: 4", "teams_red": "1001 & 1012",
                                         "teams_blue": "1002 & 1011"})
        browser.wait(["kept"], texts={"match": "Match 3", "teams_red": "1009 & 1010"})
        overlay_png = os.path.join(artifacts, "show-overlay-between.png")
        browser(cmd="screenshot", view="overlay", width=1280, height=720, path=overlay_png,
                transparent=True)
        checkerboard = os.path.join(artifacts, "show-overlay-between-checkerboard.png")
        check_overlay_transparency(overlay_png, checkerboard)
        log(f"picture: {checkerboard}")
        check_contrast(browser, "overlay", "the overlay between matches")

        # Result, standings page 1 and 2, next match, result again: the same on both pages.
        browser.wait(["a", "b"], kind="result", seqAbove=start_seq + 3, timeout_ms=30000)
        steps, worst = check_in_step(browser, ["a", "b"], start_seq - 1)
        names = [s["kind"] for s in steps]
        if names[:5] != ["result", "standings", "standings", "next", "result"]:
            fail(f"the steps came in the order {names}")
        log(f"in order on both pages: {[step_name(s) for s in steps]}; the later page at most "
            f"{worst} ms behind")

        # A page opened mid-show joins the step the others are on.
        browser.wait(["a"], kind="standings")
        on = browser(cmd="steps", view="a")["state"]["a"]
        browser(cmd="open", name="late", url="/show", width=1920, height=1080)
        joined = browser(cmd="steps", view="late")["state"]
        if (joined["late"]["kind"], joined["late"]["seq"]) != (joined["a"]["kind"],
                                                               joined["a"]["seq"]):
            fail(f"a page opened mid-show shows {joined['late']}, the others {joined['a']}")
        log(f"a page opened during {on['kind']}#{on['seq']} shows it at once")

        # A page whose connection is cut keeps its step, says it is offline, and joins the
        # current step when the channel is back.
        browser.wait(["a"], kind="next")
        browser(cmd="cut", view="b")
        cut = browser.wait(["b"], offline=True)["state"]["b"]
        browser.wait(["a"], kind="result")
        kept = browser(cmd="steps", view="b")["state"]["b"]
        if (kept["kind"], kept["seq"]) != (cut["kind"], cut["seq"]) or not kept["offline"]:
            fail(f"the cut page moved on or lost its offline mark: {cut} then {kept}")
        browser(cmd="restore", view="b")
        now = browser.wait(["b"], offline=False)["state"]
        browser.wait(["b"], seq=now["a"]["seq"], kind=now["a"]["kind"], timeout_ms=10000)
        log(f"cut during {cut['kind']}#{cut['seq']}: kept it, offline; back on "
            f"{now['a']['kind']}#{now['a']['seq']} with the others")

        # A publish during a step: match 4's result at once; match 5 is next.
        browser.wait(["a", "b"], kind="standings")
        interrupted = browser(cmd="steps", view="a")["state"]["a"]
        clicked = app.publish_next(1)
        answer = browser.wait(["a", "b", "late"], kind="result",
                              texts={"lblMatchNum": "Match 4"})
        shown_ms = 1000 * (time.monotonic() - clicked)
        steps = browser(cmd="steps", view="a")["value"]
        at = next(i for i, s in enumerate(steps) if s["seq"] == interrupted["seq"])
        if steps[at + 1]["kind"] != "result" or steps[at + 1]["seq"] != interrupted["seq"] + 1:
            fail(f"the publish did not interrupt {interrupted['kind']}#{interrupted['seq']}: "
                 f"{steps[at:]}")
        log(f"publish during {interrupted['kind']}#{interrupted['seq']}: match 4 shown "
            f"{shown_ms:.0f} ms after F5, the very next step on every page")
        check_long_name(browser)
        browser.wait(["overlay"], texts={"match": "Match 4"})
        browser.wait(["kept"], texts={"match": "Match 4"})
        # The schedule's last match: nothing after it to show.
        browser.wait(["a", "b"], kind="next", texts={"nextMatch": "Match 5", "nextThen": ""})
        browser.wait(["overlay"], texts={"match": "Next: 5"})
        browser.wait(["kept"], texts={"match": "Match 4"})
        log("the overlay showed match 4's result, then the next match, 5; with "
            "?between=result it kept match 4")
        app.stop()
        browser.wait(["a", "b", "late"], offline=True)
        log("program stopped: every page keeps its step and shows the offline mark")
        log("PASS")
    finally:
        end(desktop, browser, app)
        root.cleanup()


if __name__ == "__main__":
    main()
