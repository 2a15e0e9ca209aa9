#!/usr/bin/python3
"""Ctrl+N in the real program on a real X server with real X input (xdotool), against the
same program typed by hand: the publication each then makes (the audience window's captions,
the inputs and the totals behind them) is the same, and a publish after Ctrl+N with the
scheduled teams carries no mark.

Usage: x11_next_match.py TALLIVO_BINARY
Needs Xvfb, xdotool, xrandr and python3-xlib.
"""
import os
import sys
import tempfile
import time

from scoreboard import Home, Scoreboard, fail, log
from x11_end_to_end import Desktop

SCHEDULE = "match,red1,red2,blue1,blue2\n7,4321,1234,5555,6666\n8,11,12,13,14\n"
HANG1_RED = (48 + 12, 104 + 8)
HANG2_BLUE = (288 + 12, 104 + 8)  # Blue's second box: Red's first shifted right


def scored_by_hand(desktop, board):
    """Some scoring first, on both windows alike: counts, a hang box, a penalty."""
    desktop.run("xdotool", "windowfocus", "--sync", str(board.entry.id))
    desktop.key("ctrl+a")
    desktop.type("3")
    desktop.key("Tab", "Tab", "Tab")  # txtRed_Red
    desktop.key("ctrl+a")
    desktop.type("2")
    desktop.click(board.entry, *HANG1_RED)
    desktop.run("xdotool", "windowfocus", "--sync", str(board.entry.id))


def publish_and_close(desktop, home, binary, board):
    desktop.key("F5")
    time.sleep(0.5)
    board.close()
    exported = home.export(binary)
    if len(exported) != 1:
        fail(f"expected one publication, found {len(exported)}")
    return exported[0]


def comparable(publication):
    return {k: v for k, v in publication.items() if k not in ("publishedAt", "station")}


def main():
    binary = sys.argv[1]
    desktop = Desktop()
    try:
        with tempfile.TemporaryDirectory(prefix="tallivo-next-") as root:
            # With the schedule: score something, Ctrl+N, publish.
            scheduled = Home(os.path.join(root, "scheduled"))
            scheduled.import_event(binary, schedule=SCHEDULE)
            board = Scoreboard(binary, scheduled, desktop)
            time.sleep(0.5)  # the event is read on its own thread
            scored_by_hand(desktop, board)
            desktop.key("ctrl+n")
            with_key = publish_and_close(desktop, scheduled, binary, board)

            # Without a schedule: the same scoring, then every field typed by hand along the
            # focus order, Tab selecting each field's text as the operator's Tab does.
            by_hand = Home(os.path.join(root, "by-hand"))
            board = Scoreboard(binary, by_hand, desktop)
            scored_by_hand(desktop, board)
            desktop.click(board.entry, *HANG1_RED)  # clear the box again
            desktop.run("xdotool", "windowfocus", "--sync", str(board.entry.id))
            # The click left the focus on chkHang1_Red: back to txtYellow_Red, the first field.
            desktop.key("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
            desktop.key("ctrl+a")
            desktop.type("0")
            for text in ("4321", "1234", "0"):
                desktop.key("Tab")
                desktop.type(text)
            desktop.key("Tab", "Tab", "Tab")  # past both hang boxes
            for text in ("0", "5555", "6666", "0"):
                desktop.type(text)
                desktop.key("Tab")
            desktop.key("Tab", "Tab", "Tab")  # past Blue's boxes and the button
            for text in ("0", "0"):
                desktop.type(text)
                desktop.key("Tab")
            desktop.key("Tab")  # past chkShowSS, to txtMatchNo
            desktop.type("7")
            typed = publish_and_close(desktop, by_hand, binary, board)
    finally:
        desktop.close()

    if comparable(with_key) != comparable(typed):
        fail(f"Ctrl+N published\n{comparable(with_key)}\ntyping by hand published\n"
             f"{comparable(typed)}")
    if "scheduleCheck" in with_key:
        fail(f"the scheduled teams were marked: {with_key['scheduleCheck']}")
    log(f"Ctrl+N and typing by hand publish the same: match {with_key['matchNo']}, "
        f"Red {with_key['red']['captions']['teamNo']}, Blue {with_key['blue']['captions']['teamNo']}, "
        f"totals {with_key['red']['total']}-{with_key['blue']['total']}")
    log("PASS")


if __name__ == "__main__":
    main()
