#!/usr/bin/python3
"""A scripted event of 32 matches in the real program on a real X server, every action of the
operator a real key (xdotool), with or without a window manager (openbox, started on the
test's own server) and at 100 % or 200 % (QT_SCALE_FACTOR=2, on monitors twice as large).

After every publish: the program says which match and revision it kept (its log carries the
notice's words), the confirmation's notice is up, the keyboard is still in the entry window,
and no window of Tallivo (notices, the Results window, the audience window) overlaps the
entry window's frame, frames included, as the X server has them. On the way: the team list
loaded with Ctrl+T, corrections started from a kept revision (the Matches tab, the revisions
list, the Schedule tab on a played match), the schedule's notice taken down by a publish as
scheduled, replaced after a new difference, taken down by Ctrl+N and by Esc, the next match
readied from the context menu opened with Shift+F10 and with the Menu key, a wrong match
number published ("21" typed at match 12's turn) and withdrawn from the Results window, the
keyboard handed back with Esc, and then everything as if it had never been played: the
schedule, Ctrl+N, the standings and the latest results. At the end the kept revisions are
read back with `tallivo export`: each field of a correction equal to the revision it started
from, every total as the rules give it, and the withdrawal kept and marked.

The event is the list STEPS: each match is one step, and a step of another kind (a
withdrawal, say) is one more function in it.

Usage: x11_operator_event.py TALLIVO_BINARY none|openbox 100|200
Needs Xvfb, xdotool, xrandr, python3-xlib, and openbox for the window manager's runs.
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

import x11_end_to_end
from scoreboard import Home, Scoreboard
from x11_end_to_end import TIMEOUT, fail, log, start, wait_for

MATCHES = 32
FOCUS_ORDER = ["txtYellow_Red", "txtTeamNo1_Red", "txtTeamNo2_Red", "txtRed_Red",
               "chkHang1_Red", "chkHang2_Red", "txtYellow_Blue", "txtTeamNo1_Blue",
               "txtTeamNo2_Blue", "txtRed_Blue", "chkHang1_Blue", "chkHang2_Blue", "cmdUpdateSS",
               "txtPenalties_Red", "txtPenalties_Blue"]
SCHEDULE_NOTICE = "Tallivo: match differs from the schedule"
CONFIRMATION = "Tallivo: published"
RESULTS = "Tallivo Results"
WITHDRAW = "Withdraw"
WRONG_NUMBER = (12, 21)  # the match played, the number typed for it
REASON = "typed 21 for match 12"


def teams(match):
    return {"red": [str(100 + match), str(200 + match)],
            "blue": [str(300 + match), str(400 + match)]}


def scores(match):
    """What the operator types for a match: counts, penalties, hang boxes."""
    return {"txtYellow_Red": str(match % 7), "txtRed_Red": str(match % 4),
            "chkHang1_Red": match % 2 == 0, "chkHang2_Red": match % 3 == 0,
            "txtPenalties_Red": str(match % 5),
            "txtYellow_Blue": str((match * 3) % 8), "txtRed_Blue": str((match + 1) % 3),
            "chkHang1_Blue": match % 4 == 1, "chkHang2_Blue": False,
            "txtPenalties_Blue": str((match * 2) % 3)}


def expected_totals(inputs):
    """The rules, worked by hand: yellow 1, red 3, each hang 5, less the penalties; 10 to the
    larger subtotal, 5 each on a tie."""
    def subtotal(side):
        return (int(side["yellow"]) + 3 * int(side["red"]) + 5 * side["hang1"] +
                5 * side["hang2"] - int(side["penalties"]))
    red, blue = subtotal(inputs["red"]), subtotal(inputs["blue"])
    bonus = (10, 0) if red > blue else (0, 10) if blue > red else (5, 5)
    return red + bonus[0], blue + bonus[1]


class Event:
    def __init__(self, desktop, board, binary, home):
        self.desktop = desktop
        self.board = board
        self.binary = binary
        self.home = home
        self.kept = {}        # match -> revisions told as kept
        self.typed = {}       # (match, revision) -> the inputs typed, as export has them
        self.from_kept = {}   # (match, revision) -> the revision it was corrected from
        self.publishes = 0

    # The operator's hands.
    def key(self, *keys):
        self.desktop.key(*keys)

    def type(self, text):
        self.desktop.type(text)

    def fill(self, values):
        """From the first field along the focus order: each field given is typed over (Tab
        selects a field's text), each box given as True is toggled with the space bar."""
        for name in FOCUS_ORDER:
            if name in values:
                if name.startswith("chk"):
                    if values[name]:
                        self.key("space")
                else:
                    self.key("ctrl+a")
                    self.type(values[name])
            self.key("Tab")

    # What the X server shows.
    def frame(self, window):
        """The window's outermost ancestor below the root: the window manager's frame, or
        the window itself without one."""
        root = self.desktop.root
        while True:
            parent = window.query_tree().parent
            if parent is None or parent.id == root.id or parent.id == 0:
                return self.desktop.geometry(window)
            window = parent

    def tallivo_windows(self):
        found = {}
        for name, window in self.desktop.windows().items():
            if (name.startswith("Tallivo") or name == "Secondary Screen") and \
                    name != "Tallivo Data Entry":
                try:
                    if self.desktop.mapped(window):
                        found[name] = window
                except Exception:
                    pass  # gone while looked at: a notice closed
        return found

    def check_clear(self, when):
        ex, ey, ew, eh = self.frame(self.board.entry)
        for name, window in self.tallivo_windows().items():
            try:
                x, y, w, h = self.frame(window)
            except Exception:
                continue
            if x < ex + ew and ex < x + w and y < ey + eh and ey < y + h:
                fail(f"{when}: {name!r} at {w}x{h}+{x}+{y} overlaps the entry window's frame "
                     f"{ew}x{eh}+{ex}+{ey}")

    def keyboard_in(self, target):
        window = self.desktop.x.get_input_focus().focus
        # Between two windows (a dialog gone, its owner not yet focused) the focus may be
        # nowhere or follow the pointer: a number, not a window.
        if isinstance(window, int):
            return False
        while window and window.id not in (target.id, self.desktop.root.id):
            window = window.query_tree().parent
        return bool(window) and window.id == target.id

    def keyboard_in_entry(self):
        return self.keyboard_in(self.board.entry)

    def check_keyboard(self, when):
        if not self.keyboard_in_entry():
            fail(f"{when}: the keyboard is not in the entry window")

    def notice_up(self, title):
        window = self.desktop.windows().get(title)
        try:
            return window is not None and self.desktop.mapped(window)
        except Exception:
            return False

    def expect_notice(self, title, up, when):
        wait_for(f"{when}: the notice {title!r} {'up' if up else 'down'}",
                 lambda: self.notice_up(title) == up)

    # A publish and what the operator must see after it.
    def publish(self, match, values, revision, corrected_from=None):
        self.key("ctrl+Return")
        said = f"tallivo: Match {match} revision {revision} published and kept"
        wait_for(f"the program to say {said!r}", lambda: said in self.board.output())
        self.expect_notice(CONFIRMATION, True, f"match {match} revision {revision}")
        self.check_keyboard(f"after publishing match {match}")
        self.check_clear(f"after publishing match {match} revision {revision}")
        self.kept.setdefault(match, []).append(revision)
        self.publishes += 1
        if corrected_from:
            self.from_kept[(match, revision)] = corrected_from
        else:
            self.typed[(match, revision)] = values

    def open_results(self, tab_key):
        self.key("ctrl+r")
        results = self.desktop.window(RESULTS)
        wait_for("the Results window to be mapped", lambda: self.desktop.mapped(results))
        wait_for("the keyboard in the Results window", lambda: self.keyboard_in(results))
        self.check_clear("with the Results window open")
        self.key(tab_key)
        return results

    # What the store says to the other programs while this one runs.
    def tallivo(self, *arguments):
        done = subprocess.run([self.binary, *arguments], env=self.home.env,
                              capture_output=True, text=True, timeout=TIMEOUT)
        if done.returncode != 0:
            fail(f"tallivo {' '.join(arguments)} ended with {done.returncode}: "
                 f"{done.stderr.strip()}")
        return done.stdout

    def schedule_state(self, match):
        for row in csv.DictReader(io.StringIO(self.tallivo("schedule", "show"))):
            if row["match"] == str(match):
                return row["state"]
        fail(f"`tallivo schedule show` has no match {match}")

    def back_in_entry(self, when):
        wait_for(f"{when}: the keyboard back in the entry window", self.keyboard_in_entry)


def play(event, match, difference=None):
    """One scheduled match: Ctrl+N, the scores, a wrong team when given, publish (a match
    whose revisions were all withdrawn gets the next revision)."""
    event.key("ctrl+n")
    values = dict(scores(match))
    if difference:
        values.update(difference)
    event.fill(values)
    event.publish(match, values, len(event.kept.get(match, [])) + 1)


def step_match(match, difference=None):
    return lambda event: play(event, match, difference)


def step_correct_wrong_team(event):
    """Match 5 went out with a wrong team: corrected from its kept revision in the Matches
    tab (typed "5", Return), the team typed, published: as scheduled, the notice goes."""
    event.expect_notice(SCHEDULE_NOTICE, True, "match 5 with a wrong team")
    event.open_results("alt+m")
    event.type("5")
    event.key("Return")
    event.back_in_entry("Return on match 5")
    event.fill({"txtTeamNo1_Blue": "305"})
    event.publish(5, None, 2, corrected_from=(1, {"blue": {"teamNo1": "305"}}))
    event.expect_notice(SCHEDULE_NOTICE, False, "match 5 published as scheduled")


def step_next_match_closes_notice(event):
    event.expect_notice(SCHEDULE_NOTICE, True, "match 9 with a wrong team")
    event.key("ctrl+n")
    event.expect_notice(SCHEDULE_NOTICE, False, "Ctrl+N after match 9")
    # Not played as scheduled, match 9 is the one Ctrl+N readied, with its scheduled teams:
    # published so, it is played and Ctrl+N comes to match 10.
    event.fill(scores(9))
    event.publish(9, scores(9), 2)
    event.expect_notice(SCHEDULE_NOTICE, False, "match 9 published as scheduled")
    play(event, 10)


def step_escape_closes_notice(event):
    event.expect_notice(SCHEDULE_NOTICE, True, "match 14 with a wrong team")
    event.key("Escape")
    event.expect_notice(SCHEDULE_NOTICE, False, "Esc after match 14")
    # Esc leaves match 14 to be played: Ctrl+N readies it again, with its scheduled teams.
    event.key("ctrl+n")
    event.fill(scores(14))
    event.publish(14, scores(14), 2)


def step_correct_from_schedule(event):
    """The Schedule tab on played match 3: the entry window as kept; published unchanged."""
    event.open_results("alt+u")
    event.type("3")
    event.key("Return")
    event.back_in_entry("Return on played match 3")
    event.publish(3, None, 2, corrected_from=(1, {}))


def step_correct_from_revisions(event):
    """Match 7's first revision from the revisions list with "Correct..." (Alt+C), Red's
    yellow count raised by two."""
    event.open_results("alt+m")
    event.type("7")
    event.key("alt+r")
    event.key("Tab", "Home", "alt+c")
    event.back_in_entry("Correct... on match 7's first revision")
    yellow = str(int(scores(7)["txtYellow_Red"]) + 2)
    event.fill({"txtYellow_Red": yellow})
    event.publish(7, None, 2, corrected_from=(1, {"red": {"yellow": yellow}}))


def step_wrong_match_number(event):
    """At match 12's turn the operator types "21" over the match number: 21 is kept with
    match 12's teams and scores. Withdrawn from the Results window (typed "21", Ctrl+Shift+W,
    the reason typed, Alt+W), the keyboard handed back with Esc; then match 21 is unplayed,
    counts in no standings and is no match's latest, and match 12 is published with the
    number put right."""
    match, typed = WRONG_NUMBER
    event.key("ctrl+n")
    event.key("shift+Tab", "ctrl+a")  # back from the first field to the match number
    event.type(str(typed))
    event.key("Tab")
    values = dict(scores(match))
    values.update({"txtTeamNo1_Red": teams(match)["red"][0],
                   "txtTeamNo2_Red": teams(match)["red"][1],
                   "txtTeamNo1_Blue": teams(match)["blue"][0],
                   "txtTeamNo2_Blue": teams(match)["blue"][1]})
    event.fill(values)
    event.publish(typed, values, 1)
    event.expect_notice(SCHEDULE_NOTICE, True, f"match {typed} with match {match}'s teams")
    if event.schedule_state(typed) != "not as scheduled":
        fail(f"match {typed} published with other teams is {event.schedule_state(typed)!r}")

    results = event.open_results("alt+m")
    event.type(str(typed))
    event.key("ctrl+shift+w")
    dialog = event.desktop.window(WITHDRAW)
    wait_for("the withdrawal's confirmation to be mapped", lambda: event.desktop.mapped(dialog))
    wait_for("the keyboard in the confirmation", lambda: event.keyboard_in(dialog))
    event.type(REASON)
    event.key("alt+w")
    wait_for("the keyboard back in the Results window", lambda: event.keyboard_in(results))
    event.key("Escape")
    event.back_in_entry("Esc in the Results window")

    # As if it had not been played.
    wait_for(f"`tallivo schedule show` to have match {typed} unplayed",
             lambda: event.schedule_state(typed) == "",
             last=lambda: repr(event.schedule_state(typed)))
    standings = json.loads(event.tallivo("standings", "--format", "json"))
    for row in standings["rows"]:
        counted = {m["matchNo"] for m in row["matches"]}
        if str(typed) in counted or str(match) in counted:
            fail(f"the standings count match {typed} or {match} for team {row['team']}")
    withdrawn = [n for n in standings["notCounted"] if n["matchNo"] == str(typed)]
    if [[(r["reason"], r["detail"]) for r in n["reasons"]] for n in withdrawn] != \
            [[("withdrawn", REASON)]]:
        fail(f"the standings' not counted for match {typed}: {withdrawn}")
    latest = json.loads(event.tallivo("export", "--format", "json"))
    if any(p["matchNo"] == str(typed) for p in latest):
        fail(f"match {typed} withdrawn is still a latest result")
    # The keyboard is back on the box it was on when the mistake went out, the one before
    # the match number: the number put right, match 12 is published. Ctrl+N comes back to
    # match 21 at its turn.
    event.key("Tab", "ctrl+a")
    event.type(str(match))
    event.publish(match, values, 1)
    event.expect_notice(SCHEDULE_NOTICE, False, f"match {match} published as scheduled")


def check_withdrawal(event, exported):
    """Kept and marked in both exports: the wrong revision alone."""
    typed = str(WRONG_NUMBER[1])
    marked = {(p["matchNo"], p["revision"]): p["withdrawn"]["reason"]
              for p in exported if "withdrawn" in p}
    if marked != {(typed, 1): REASON}:
        fail(f"withdrawn in the JSON export: {marked}")
    rows = csv.DictReader(io.StringIO(event.tallivo("export", "--format", "csv",
                                                    "--revisions")))
    marked = {(r["match_no"], r["revision"]): (r["withdrawn_reason"], r["withdrawn_station"])
              for r in rows if r["withdrawn"] == "true"}
    if list(marked) != [(typed, "1")] or not marked[(typed, "1")][1] or \
            marked[(typed, "1")][0] != REASON:
        fail(f"withdrawn in the CSV export: {marked}")


def step_menu_next_match(match, key):
    def run(event):
        """Next match from the entry window's menu, opened from the keyboard on a field."""
        event.key(key)
        event.key("n")
        event.fill(scores(match))
        event.publish(match, scores(match), 1)
    return run


def step_load_team_list(path):
    def run(event):
        """Ctrl+T, the file's whole name typed into the dialog, Return."""
        event.key("ctrl+t")
        dialog = event.desktop.window("Load team list")
        wait_for("the open dialog to be mapped", lambda: event.desktop.mapped(dialog))
        # Mapped is not yet focused: on a busy machine without a window manager the program
        # gives the dialog the keyboard a moment later, and what is typed before goes to the
        # entry window.
        wait_for("the keyboard in the open dialog", lambda: event.keyboard_in(dialog))
        event.type(path)
        event.key("Return")
        event.expect_notice("Tallivo: team list loaded", True, "Ctrl+T")
        event.back_in_entry("the team list loaded")
        event.check_clear("the team list loaded")
    return run


def steps(team_list):
    wrong = {5: {"txtTeamNo1_Blue": "9999"}, 9: {"txtTeamNo2_Red": "8888"},
             14: {"txtTeamNo1_Red": "7777"}}
    after = {5: [step_correct_wrong_team], 9: [step_next_match_closes_notice],
             14: [step_escape_closes_notice], 20: [step_correct_from_schedule],
             25: [step_correct_from_revisions]}
    menu_keys = {28: "shift+F10", 29: "Menu"}
    listed = [step_load_team_list(team_list)]
    match = 1
    while match <= MATCHES:
        if match in menu_keys:
            listed.append(step_menu_next_match(match, menu_keys[match]))
        elif match == WRONG_NUMBER[0]:
            listed.append(step_wrong_match_number)
        else:
            listed.append(step_match(match, wrong.get(match)))
        listed += after.get(match, [])
        match += 2 if match == 9 else 1  # match 10 is played within the step after 9
    return listed


def input_fields(publication):
    return {side: dict(publication[side]["inputs"]) for side in ("red", "blue")}


def typed_fields(match, values):
    t = teams(match)
    for side, key in (("red", "txtTeamNo1_Red"), ("red", "txtTeamNo2_Red"),
                      ("blue", "txtTeamNo1_Blue"), ("blue", "txtTeamNo2_Blue")):
        if key in values:
            t[side][int(key[9]) - 1] = values[key]
    fields = {}
    for side, suffix in (("red", "_Red"), ("blue", "_Blue")):
        fields[side] = {"teamNo1": t[side][0], "teamNo2": t[side][1],
                        "yellow": values["txtYellow" + suffix], "red": values["txtRed" + suffix],
                        "penalties": values["txtPenalties" + suffix],
                        "hang1": values["chkHang1" + suffix],
                        "hang2": values["chkHang2" + suffix]}
    return fields


def check_kept(event, exported):
    kept = {}
    for p in exported:
        kept[(p["matchNo"], p["revision"])] = p
    wanted = {(str(m), r) for m, revisions in event.kept.items() for r in revisions}
    if set(kept) != wanted:
        fail(f"kept {sorted(set(kept))}, published {sorted(wanted)}")
    for (match, revision), values in event.typed.items():
        p = kept[(str(match), revision)]
        if input_fields(p) != typed_fields(match, values):
            fail(f"match {match} revision {revision} kept {input_fields(p)}, typed "
                 f"{typed_fields(match, values)}")
    for (match, revision), (source, changed) in event.from_kept.items():
        p, before = kept[(str(match), revision)], kept[(str(match), source)]
        want = input_fields(before)
        for side, fields in changed.items():
            want[side].update(fields)
        got = input_fields(p)
        for side in ("red", "blue"):
            for field, value in want[side].items():
                if got[side][field] != value:
                    fail(f"match {match} revision {revision} (corrected from revision {source}):"
                         f" {side} {field} is {got[side][field]!r}, expected {value!r}")
    for (match, revision), p in kept.items():
        red, blue = expected_totals(input_fields(p))
        if (p["red"]["total"], p["blue"]["total"]) != (red, blue):
            fail(f"match {match} revision {revision}: totals {p['red']['total']}-"
                 f"{p['blue']['total']}, the rules give {red}-{blue}")


def start_window_manager(desktop):
    manager = start(["openbox", "--sm-disable"], env=desktop.env, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
    check = desktop.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
    wait_for("openbox to manage the screen",
             lambda: desktop.root.get_full_property(check, 0) is not None)
    return manager


def main():
    binary, manager_name, scale = sys.argv[1:4]
    if scale == "200":
        # Monitors twice as large: the same room for the windows as at 100 %.
        x11_end_to_end.PRIMARY = (2560, 1600)
        x11_end_to_end.SECOND = (2560, 1600)
    desktop = x11_end_to_end.Desktop()
    manager = None
    try:
        if manager_name == "openbox":
            manager = start_window_manager(desktop)
        with tempfile.TemporaryDirectory(prefix="tallivo-operator-") as root:
            home = Home(os.path.join(root, "home"))
            schedule = "match,red1,red2,blue1,blue2\n" + "".join(
                f"{m},{','.join(teams(m)['red'] + teams(m)['blue'])}\n"
                for m in range(1, MATCHES + 1))
            home.import_event(binary, schedule=schedule)
            team_list = os.path.join(root, "teams.csv")
            with open(team_list, "w") as f:
                f.write("team,name\n" + "".join(
                    f"{n},Team {n}\n" for m in range(1, MATCHES + 1)
                    for n in teams(m)["red"] + teams(m)["blue"]))
            if scale == "200":
                home.env["QT_SCALE_FACTOR"] = "2"
            board = Scoreboard(binary, home, desktop)
            try:
                desktop.run("xdotool", "windowfocus", "--sync", str(board.entry.id))
                event = Event(desktop, board, binary, home)
                for step in steps(team_list):
                    step(event)
                board.close()
            except BaseException:
                log(f"tallivo's output:\n{board.output()[-4000:]}")
                board.stop()
                raise
            exported = home.export(binary)
            check_kept(event, exported)
            check_withdrawal(event, exported)
            log(f"{len(event.kept)} matches, {event.publishes} publishes, "
                f"{len(event.from_kept)} corrections from kept revisions, "
                f"window manager: {manager_name}, scale {scale} %")
    finally:
        if manager:
            manager.terminate()
            manager.wait(timeout=TIMEOUT)
        desktop.close()
    log("PASS")


if __name__ == "__main__":
    main()
