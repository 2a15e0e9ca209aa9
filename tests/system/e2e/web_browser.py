#!/usr/bin/python3
"""Starts the built tallivo on a real X server, types and clicks a publish into its entry
window, and watches the web view in Debian's chromium (headless, through puppeteer-core):
the audience view, the overlay and the results page show the publication, a hostile team
number shows as text, and the pages ride out the program being stopped and started again.
Saves pictures of each view.

Usage: web_browser.py TALLIVO_BINARY WEB_FIXTURE ARTIFACT_DIR BROWSER_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_session import Driver, Program, end, get_json  # noqa: E402
from x11_end_to_end import (Desktop, fail, free_port, log, private_home, program_env,  # noqa: E402
                            start, wait_for)

HOSTILE = "<img src=x onerror=alert(1)>"
SCREENS = ((1280, 720), (1920, 1080), (3840, 2160), (1080, 1920))
# The offline mark's words after so long without data, by the page's own clock: two minutes
# on every page, then the other ranges on a page each.
TWO_MINUTES = (120_000, "offline, 2 min")
AGES = {"audience": (40_000, "offline, 40 s"), "overlay": (3 * 3600_000, "offline, 3 h")}


class Browser(Driver):
    def __init__(self, directory, base):
        super().__init__(directory, "web_views.js", base)


class Tallivo(Program):
    def __init__(self, desktop, binary, port, home, store):
        # Its store in a throwaway home, never the user's nor another run's.
        env = program_env(private_home(desktop.env, home))
        self.env = env  # for the other programs of the same user this run starts
        # A store of the test's own: never the results of whoever runs it.
        super().__init__(desktop, binary, port, ["--database", "sqlite:" + store], env=env)
        time.sleep(0.3)

    def publish(self, match, team1, team2, yellow, red):
        d = self.desktop
        d.run("xdotool", "windowfocus", "--sync", str(self.entry.id))
        d.click(self.entry, 80 + 20, 56 + 9)     # txtYellow_Red
        d.key("ctrl+a")
        d.type(yellow)
        d.key("Tab")                             # txtTeamNo1_Red
        d.key("ctrl+a")
        d.type(team1)
        d.key("Tab")                             # txtTeamNo2_Red
        d.key("ctrl+a")
        d.type(team2)
        d.key("Tab")                             # txtRed_Red
        d.key("ctrl+a")
        d.type(red)
        d.click(self.entry, 192 + 20, 8 + 9)     # txtMatchNo
        d.key("ctrl+a")
        d.type(match)
        d.click(self.entry, 8 + 92, 224 + 20)    # cmdUpdateSS
        return time.monotonic()


def shown(match, red_teams, red_yellow, red_total):
    return {
        "audience": {"#lblMatchNum": f"Match {match}", "#lblTeamNo_Red": red_teams,
                     "#lblYellow_Red": f"{red_yellow} X 1", "#lblTotal_Red": red_total,
                     "#verdictWinner": "Red wins"},
        "overlay": {"#match": f"Match {match}", "#teams_red": red_teams,
                    "#total_red": red_total},
    }


def check_overlay_transparency(path, checkerboard_path):
    picture = Image.open(path).convert("RGBA")
    width, height = picture.size
    strip = picture.getbbox()  # the box of every pixel that is not fully transparent
    if not strip:
        fail("the overlay shows nothing")
    left, top, right, bottom = strip
    if right - left > width * 0.8 or bottom - top > height * 0.3:
        fail(f"the overlay paints more than a strip: {strip} of {picture.size}")
    # Everything outside the strip, every pixel of it, is fully transparent.
    outside = [picture.getpixel((x, y)) for y in range(0, height, 4) for x in range(0, width, 4)
               if not (left <= x < right and top <= y < bottom)]
    if any(p[3] != 0 for p in outside):
        fail("the overlay's background is not fully transparent")
    if picture.getpixel(((left + right) // 2, (top + bottom) // 2))[3] != 255:
        fail("the strip itself is not opaque")
    board = Image.new("RGBA", picture.size)
    for y in range(0, height, 32):
        for x in range(0, width, 32):
            shade = (200, 200, 200, 255) if (x // 32 + y // 32) % 2 else (90, 90, 90, 255)
            board.paste(shade, (x, y, x + 32, y + 32))
    Image.alpha_composite(board, picture).save(checkerboard_path)
    log(f"overlay: strip {strip}, {len(outside)} background samples all transparent")


def check_contrast(browser, view, what):
    """Every text the view paints against what is behind it, by WCAG's ratio for its size:
    fails naming each text that falls short."""
    started = time.monotonic()
    answer = browser(cmd="contrast", view=view)
    took_ms = 1000 * (time.monotonic() - started)
    measured = answer.get("ms", answer.get("value"))
    if not measured["checked"]:
        fail(f"{what}: no text to measure")
    if measured["failing"]:
        fail(f"{what}: text below WCAG AA contrast: " +
             "; ".join(f"{t['id']} '{t['text']}' {t['colour']} on {t['background']} "
                       f"{t['ratio']}:1 at {t['fontPx']:.1f} px (needs {t['needed']}:1)"
                       for t in measured["failing"]))
    log(f"{what}: {measured['checked']} texts, each at WCAG AA contrast for its size "
        f"(measured in {took_ms:.0f} ms)")


def check_standings(browser, base, artifacts):
    """/standings against /api/standings, page by page, its rows' type against the audience
    view's captions at the same screen sizes, and its pictures."""
    api = get_json(base + "/api/standings")
    wanted = [f"{row['rankText']} {row['team']}" for row in api["rows"]]
    records = [f"{row['wins']}-{row['losses']}-{row['ties']}" for row in api["rows"]]
    if len(wanted) != 36:
        fail(f"the fixture's standings have {len(wanted)} rows, not 36")
    browser(cmd="open", name="standings", url="/standings", width=1920, height=1080, base=base)
    seen = []
    per_page = None
    deadline = time.monotonic() + 30
    while len(seen) < len(wanted):
        shown = browser(cmd="standings", view="standings")["ms"]
        rows = shown["rows"]
        if rows and rows[0] not in seen:
            at = wanted.index(rows[0]) if rows[0] in wanted else -1
            if at != len(seen) or rows != wanted[at:at + len(rows)]:
                fail(f"/standings shows {rows} after {seen}; /api/standings has {wanted}")
            if shown["records"] != records[at:at + len(rows)]:
                fail(f"/standings shows W-L-T {shown['records']} for {rows}; /api/standings "
                     f"has {records[at:at + len(rows)]}")
            per_page = per_page or len(rows)
            pages = -(-len(wanted) // per_page)
            if pages < 2 or shown["page"] != f"page {1 + len(seen) // per_page} of {pages}":
                fail(f"/standings says '{shown['page']}' with {seen} shown before")
            seen += rows
            log(f"/standings {shown['page']}: {rows[0]} .. {rows[-1]}")
            if len(seen) == len(rows):
                check_contrast(browser, "standings", "/standings")
        if time.monotonic() > deadline:
            fail(f"/standings showed {seen} in 30 s; /api/standings has {wanted}")
        time.sleep(0.2)
    for width, height in ((1920, 1080), (3840, 2160)):
        row, = browser(cmd="fontSizes", view="standings", width=width, height=height,
                       selectors=["#rows td"])["ms"]
        caption, = browser(cmd="fontSizes", view="audience", width=width, height=height,
                           selectors=["#lblYellow_Red"])["ms"]
        if row is None or caption is None or row < caption:
            fail(f"at {width}x{height} the standings' rows are {row} px, the audience "
                 f"captions {caption} px")
        log(f"at {width}x{height}: standings rows {row:.1f} px, audience captions {caption:.1f} px")
        path = os.path.join(artifacts, f"web-standings-{width}x{height}.png")
        browser(cmd="screenshot", view="standings", width=width, height=height, path=path)
        log(f"picture: {path}")


def check_withdrawn(browser, app, binary, store, artifacts):
    """Match 21's one revision withdrawn from another station (`tallivo withdraw` on the same
    store): the page that shows it keeps it in its place, struck through and marked
    withdrawn, with no winner, and no wider than before; match 22 stays a result."""
    done = subprocess.run([binary, "--database", "sqlite:" + store, "--station", "Field 2",
                           "withdraw", "21", "1", "--reason", "typed 21 for 12"],
                          env=app.env, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        fail(f"tallivo withdraw ended with {done.returncode}: {done.stderr.strip()}")
    # The program looks at the store for other stations' withdrawals every 2 seconds.
    browser(cmd="expect", timeoutMs=30000, views={"results": {
        "#matches tr:last-child td:first-child": "21\nwithdrawn",
        "#matches tr:first-child td:first-child": "22"}})
    withdrawn = browser(cmd="rowDrawn", view="results", row="#matches tr:last-child")["ms"]
    kept = browser(cmd="rowDrawn", view="results", row="#matches tr:first-child")["ms"]
    cells = withdrawn["cells"]
    if not all(c["struck"] for c in cells[1:5]) or not cells[0]["struck"] or cells[5]["text"]:
        fail(f"withdrawn match 21 is drawn {cells}: its teams, totals and number struck "
             "through, no winner")
    if any(c["struck"] for c in kept["cells"]) or kept["wider"] or withdrawn["wider"]:
        fail(f"match 22 drawn {kept['cells']}, page wider than its window: {kept['wider']}")
    check_contrast(browser, "results", "/results with withdrawn match 21")
    path = os.path.join(artifacts, "web-results-withdrawn.png")
    browser(cmd="screenshot", view="results", width=1280, height=720, path=path)
    log(f"/results: withdrawn match 21 struck through and marked, match 22 as it was; "
        f"picture: {path}")


def check_offline_marks(browser, artifacts):
    """The offline mark of every page at every screen size: a thirtieth of the height at
    least, and its age in words as the page's clock moves on, without waiting for it."""
    clocked = ("audience", "overlay", "results", "keep", "show", "standingsMark")
    browser(cmd="shiftClock", ages={view: TWO_MINUTES for view in clocked})
    log(f"every page's offline mark says '{TWO_MINUTES[1]}' once its clock is 2 minutes on")
    browser(cmd="shiftClock", ages=AGES)
    log(f"and {', '.join(f'{t} on {v}' for v, (_, t) in AGES.items())}")
    for mark in browser(cmd="marks", sizes=SCREENS)["ms"]:
        where = f"{mark['view']} at {mark['width']}x{mark['height']}"
        least = mark["screenHeight"] / 30
        log(f"{where}: offline mark '{mark['text']}' {mark['fontPx']:.1f} px "
            f"(a thirtieth: {least:.1f} px)")
        if not mark["drawn"] or mark["fontPx"] < least or mark["right"] > mark["screenWidth"]:
            fail(f"{where}: the offline mark is {mark}")
    for view in clocked:
        check_contrast(browser, view, f"{view} with its offline mark")
    for view in ("show", "standingsMark"):
        path = os.path.join(artifacts, f"web-{view}-offline-1080x1920.png")
        browser(cmd="screenshot", view=view, width=1080, height=1920, path=path)
        log(f"picture: {path}")
    # It asks every 3 s: back online, it would hold up the wait for every mark to go.
    browser(cmd="close", view="standingsMark")


def check_restart(browser, base, started):
    """Started again on the store that kept match 21: the web view serves it from the first
    answer, and pages opened now show it, the show as its first step."""
    served = get_json(base + "/api/latest")
    if ((served or {}).get("publication") or {}).get("matchNo") != "21":
        fail(f"after the restart /api/latest is {served}, not the kept match 21")
    for name, url in (("restarted", "/"), ("restartedKeep", "/overlay?between=result"),
                      ("restartedShow", "/show")):
        browser(cmd="open", name=name, url=url, width=1280, height=720)
    browser(cmd="shows", views={"restarted": {"#lblMatchNum": "Match 21", "#noResult": None},
                                "restartedKeep": {"#match": "Match 21"},
                                "restartedShow": {"#lblMatchNum": "Match 21",
                                                  "#noResultStep .noresult": None}})
    log(f"after the restart: match 21 on /, /overlay?between=result and /show "
        f"{1000 * (time.monotonic() - started):.0f} ms after the program was started "
        "(its windows mapped and pages loaded included)")


def check_paging(browser, fixture):
    """/results with more kept matches than a screen shows: the live channel brings the newest
    screenful alone, and scrolling down brings the older ones, page by page, each once."""
    kept = 240
    port = free_port()
    server = start([fixture, str(port), str(kept)], stdout=subprocess.PIPE, text=True)
    try:
        if not server.stdout.readline().startswith("listening"):
            fail("the paging fixture did not start")
        base = f"http://127.0.0.1:{port}"
        browser(cmd="open", name="paged", url="/results", width=1280, height=720, base=base)
        browser(cmd="expect", views={"paged": {"#matches tr:first-child td:first-child": str(kept)}})
        first = browser(cmd="matchNumbers", view="paged")["ms"]
        if first != [str(n) for n in range(kept, kept - len(first), -1)] or len(first) > 50:
            fail(f"/results shows {len(first)} rows at first ({first[:3]} ..), not the newest "
                 "screenful")
        sizes = [f["size"] for f in browser(cmd="frames", view="paged")["ms"]
                 if f["start"].startswith('{"matches":')]
        whole = len(json.dumps(get_json(base + f"/api/matches?limit={kept}")["matches"],
                               separators=(",", ":")))
        if len(sizes) != 1 or sizes[0] > whole * 0.3:
            fail(f"the live channel's matches came as {sizes} characters; all {kept} are "
                 f"{whole}")
        log(f"/results: first {len(first)} of {kept} matches in one message of {sizes[0]} "
            f"characters (all of them: {whole})")
        shown = browser(cmd="scrollToRows", view="paged", rows=kept, turns=20, width=1280)["ms"]
        if shown != [str(n) for n in range(kept, 0, -1)]:
            fail(f"scrolled down, /results shows {len(shown)} rows: {shown[:3]} .. {shown[-3:]}")
        log(f"/results scrolled down: all {kept} kept matches, newest first, each once")
    finally:
        server.terminate()
        server.wait(timeout=10)


def main():
    binary, fixture, artifacts, browser_dir = sys.argv[1:5]
    os.makedirs(artifacts, exist_ok=True)
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    folder = tempfile.TemporaryDirectory(prefix="tallivo-web-")
    store = os.path.join(folder.name, "results.sqlite")
    desktop = Desktop()
    home = tempfile.TemporaryDirectory(prefix="tallivo-web-")
    app = browser = results = None
    try:
        app = Tallivo(desktop, binary, port, home.name, store)
        if get_json(base + "/api/latest") != {"publication": None}:
            fail("something was served before the first publish")
        browser = Browser(browser_dir, base)
        browser(cmd="open", name="audience", url="/", width=1280, height=720, clock=True)
        browser(cmd="open", name="overlay", url="/overlay", width=1280, height=720, clock=True)
        browser(cmd="open", name="results", url="/results", width=1280, height=720, clock=True)
        browser(cmd="open", name="keep", url="/overlay?between=result", width=1280, height=720,
                clock=True)
        browser(cmd="open", name="show", url="/show", width=1280, height=720, clock=True)
        browser(cmd="open", name="standingsMark", url="/standings", width=1280, height=720,
                clock=True)
        # Nothing kept: no page passes a placeholder off as a result.
        browser(cmd="shows", views={
            "audience": {"#noResult": "No result yet", "#lblMatchNum": None},
            "overlay": {"#match": "No result yet", "#teams_red": None},
            "keep": {"#match": "No result yet", "#teams_red": None},
            "show": {"#noResultStep .noresult": "No result yet", "#lblMatchNum": None}})
        log("an empty store: /, /overlay, /overlay?between=result and /show say No result yet")
        for view, transparent in (("audience", False), ("keep", True)):
            path = os.path.join(artifacts, f"web-{view}-no-result.png")
            browser(cmd="screenshot", view=view, width=1280, height=720, path=path,
                    transparent=transparent)
            log(f"picture: {path}")

        clicked = app.publish("21", HOSTILE, "5", "2", "0")
        answer = browser(cmd="expect", views=shown("21", HOSTILE + " & 5", "2", "12"))
        log(f"publish shown on / and /overlay {1000 * (time.monotonic() - clicked):.0f} ms "
            f"after the click ({answer['ms']} ms after the browser was told)")
        state = answer["state"]
        if any(v["injectedImages"] for v in state.values()):
            fail(f"the hostile team number became markup: {state}")
        # Served once the store has loaded and kept the publish (503 until then).
        # The list as that answer gave it: a second request may meet a busy host's deadline.
        kept = wait_for("the kept matches",
                        lambda: (get_json(base + "/api/matches") or {}).get("matches"))
        if state["results"]["rows"] != len(kept):
            fail(f"/results shows {state['results']['rows']} rows, /api/matches {len(kept)}")
        log(f"hostile team number shown as text, no script ran; /results lists {len(kept)} "
            "kept matches as /api/matches does")

        # Stopped: every page keeps its score and says it is offline, and for how long.
        app.stop()
        browser(cmd="offline", wanted=True)
        log("program stopped: the pages show the offline mark")
        check_offline_marks(browser, artifacts)
        started = time.monotonic()
        app = Tallivo(desktop, binary, port, home.name, store)
        check_restart(browser, base, started)
        browser(cmd="offline", wanted=False)
        clicked = app.publish("22", "58", "59", "3", "2")
        answer = browser(cmd="expect", views=shown("22", "58 & 59", "3", "19"))
        log(f"after the restart: shown {1000 * (time.monotonic() - clicked):.0f} ms after the "
            "click")
        if any(v["loadMark"] != "first load" for v in answer["state"].values()):
            fail(f"a page was reloaded: {answer['state']}")
        log("restarted program found again; new publication shown without a reload")
        for view in ("audience", "overlay", "results"):
            check_contrast(browser, view, f"{view} with match 22")

        check_withdrawn(browser, app, binary, store, artifacts)

        for width, height in ((1280, 720), (1920, 1080), (3840, 2160)):
            path = os.path.join(artifacts, f"web-audience-{width}x{height}.png")
            browser(cmd="screenshot", view="audience", width=width, height=height, path=path)
            log(f"picture: {path}")
        overlay_png = os.path.join(artifacts, "web-overlay.png")
        browser(cmd="screenshot", view="overlay", width=1280, height=720, path=overlay_png,
                transparent=True)
        check_overlay_transparency(overlay_png,
                                   os.path.join(artifacts, "web-overlay-checkerboard.png"))

        # The results page with a few kept matches, as a store hands them over.
        fixture_port = free_port()
        results = start([fixture, str(fixture_port)], stdout=subprocess.PIPE, text=True)
        if not results.stdout.readline().startswith("listening"):
            fail("the results fixture did not start")
        browser(cmd="open", name="kept", url="/results", width=1280, height=720,
                base=f"http://127.0.0.1:{fixture_port}")
        answer = browser(cmd="expect", views={"kept": {
            "#matches tr:first-child td:first-child": "14 (revision 2)",
            "#matches tr:last-child td:nth-child(2)": "<b>bold</b> & 7"}})
        # Team names from the team list beside their numbers (060 is team 60), and the mark
        # of a match published against the schedule.
        answer = browser(cmd="expect", views={"kept": {
            "#matches tr:first-child td:nth-child(2)": "58 Gear Grinders & 59",
            "#matches tr:first-child td:nth-child(5)": "60 Bolts & 61",
            "#matches tr:nth-child(2) td:first-child": "13\nnot as scheduled",
            "#matches tr:nth-child(2) td:nth-child(2)": "12 & 13"}})
        log("/results: team names beside their numbers, the schedule's mark on match 13")
        check_contrast(browser, "kept", "/results with the kept matches")
        path = os.path.join(artifacts, "web-results.png")
        browser(cmd="screenshot", view="kept", width=1280, height=720, path=path)
        log(f"picture: {path}")
        check_standings(browser, f"http://127.0.0.1:{fixture_port}", artifacts)
        check_paging(browser, fixture)
        app.stop()
        log("PASS")
    finally:
        if results and results.poll() is None:
            results.terminate()
            results.wait(timeout=10)
        end(desktop, browser, app)
        home.cleanup()


if __name__ == "__main__":
    main()
