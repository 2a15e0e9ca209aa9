#!/usr/bin/python3
"""/results and /standings in Debian's chromium (headless, through puppeteer-core) at four
screen sizes, with an event day's thirty-six teams of long, accented, right-to-left and
emoji names served by the web view alone: each page no wider than its screen, no cell's
text cut while the table has width to spare, and every team number in its place beside a
right-to-left name, by where the pieces are drawn. Saves a picture of each.

Usage: screens_browser.py WEB_FIXTURE ARTIFACT_DIR BROWSER_DIR
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_session import Driver  # noqa: E402
from x11_end_to_end import fail, free_port, log, start  # noqa: E402

SCREENS = ((1280, 720), (1920, 1080), (3840, 2160), (1080, 1920))

# The pieces of a cell in reading order, as the fixture's teams have them: the numbers and
# the "&" must stand left to right whatever the names' script.
RESULTS_ORDER = [
    ["8000", "Genève", "&", "5555", "روبوتات القاهرة"],
    ["3005", "Les Ingénieurs", "&", "8003", "Robo Raccoons"],
    ["8004", "צוות הרובוטים", "&", "8005", "Bolts"],
    ["8006", "Ørsted", "&", "8007", "فريق الإسكندرية"],
]
# Teams on the first page of the standings, wherever the screen cuts it.
STANDINGS_ORDER = [["8028", "روبوتات القاهرة"], ["8025", "فريق الإسكندرية"]]

PAGES = {
    # The nine kept matches, each with its names from the team list.
    "results": {"url": "/results", "ready": "#matches td.teams .team", "rows": 18,
                "order": RESULTS_ORDER},
    # As many rows as the screen holds, with their names.
    "standings": {"url": "/standings", "ready": "#rows tr td.name bdi", "rows": 1,
                  "order": STANDINGS_ORDER},
}


def check_order(where, orders, wanted):
    """Each piece stands right of the one before it on the same line, or on a later line."""
    seen = [order["text"] for order in orders]
    if len(orders) < len(wanted):
        fail(f"{where}: found {len(orders)} of the {len(wanted)} cells to read; {seen}")
    for order in orders:
        boxes = order["at"]
        for before, after in zip(boxes, boxes[1:]):
            if not before["box"] or not after["box"]:
                fail(f"{where}: '{before['piece']}' or '{after['piece']}' is not drawn in "
                     f"'{order['text']}'")
            # Where the one ends and the next begins.
            a, b = before["box"]["last"], after["box"]["first"]
            middle = (a["top"] + a["bottom"]) / 2
            same_line = b["top"] < middle < b["bottom"]
            if same_line and b["left"] < a["right"] - 1:
                fail(f"{where}: '{after['piece']}' is drawn at x {b['left']:.0f}, left of "
                     f"'{before['piece']}' (ending at {a['right']:.0f}) in '{order['text']}'")
            if not same_line and b["top"] < a["top"]:
                fail(f"{where}: '{after['piece']}' is drawn above '{before['piece']}' in "
                     f"'{order['text']}'")
    return len(orders)


def main():
    fixture, artifacts, browser_dir = sys.argv[1:4]
    os.makedirs(artifacts, exist_ok=True)
    port = free_port()
    server = start([fixture, str(port), "screens"], stdout=subprocess.PIPE, text=True)
    browser = None
    try:
        if not server.stdout.readline().startswith("listening"):
            fail("the web fixture did not start")
        browser = Driver(browser_dir, "screen_views.js", f"http://127.0.0.1:{port}")
        for name, page in PAGES.items():
            for width, height in SCREENS:
                where = f"{name} at {width}x{height}"
                browser(cmd="open", url=page["url"], width=width, height=height,
                        ready=page["ready"], rows=page["rows"])
                # The picture first: a failure is best looked at.
                path = os.path.join(artifacts, f"screens-{name}-{width}x{height}.png")
                browser(cmd="screenshot", path=path)
                shown = browser(cmd="measure", pieces=page["order"])["value"]
                if shown["page"] > shown["screen"]:
                    fail(f"{where}: the page is {shown['page']} px wide on a screen of "
                         f"{shown['screen']} px")
                if shown["cut"] and shown["spare"] > 2:
                    fail(f"{where}: {shown['cut'][:3]} cut while the columns have "
                         f"{shown['spare']:.0f} px to spare beside '{shown['spareBeside']}' "
                     f"({shown['spareByColumn']})")
                if shown["wrapped"] and shown["spare"] > 2:
                    fail(f"{where}: {shown['wrapped'][:3]} on more lines than its text has "
                         f"while the columns have {shown['spare']:.0f} px to spare beside "
                     f"'{shown['spareBeside']}' "
                         f"({shown['spareByColumn']})")
                read = check_order(where, shown["orders"], page["order"])
                log(f"{where}: page {shown['page']} px of {shown['screen']}, "
                    f"{shown['rows']} rows, {len(shown['cut'])} cells cut, "
                    f"{len(shown['wrapped'])} on more lines, {shown['spare']:.0f} px spare, "
                    f"{read} cells read in order; picture: {path}")
        log("PASS")
    finally:
        if browser:
            browser.close()
        if server.poll() is None:
            server.terminate()
            server.wait(timeout=10)


if __name__ == "__main__":
    main()
