#!/usr/bin/python3
"""Starts the built tallivo as its own process on a real X server with two monitors side by
side, drives it with real X input events and checks its windows from outside the process.

Usage: x11_end_to_end.py TALLIVO_BINARY ARTIFACT_DIR [SCREENSHOT_PREFIX]
Needs Xvfb, xrandr, xdotool, ImageMagick's import, python3-xlib and python3-pil (Debian
packages). Every wait polls and is sized for a loaded two-core machine running the
sanitizer build; TALLIVO_E2E_TIMEOUT (seconds) changes it.
"""
import atexit
import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import time

from PIL import Image
from Xlib import X, display as xdisplay, protocol

PRIMARY = (1280, 800)
SECOND = (1280, 800)
TIMEOUT = float(os.environ.get("TALLIVO_E2E_TIMEOUT", "120"))
# Inside the rounded box around the match number, on the audience window.
MATCH_BOX = (388, 0, 636, 62)


def log(message):
    print(message, flush=True)


def fail(message):
    log("FAIL: " + message)
    raise SystemExit(1)


def wait_for(what, predicate, timeout=TIMEOUT, last=None):
    """Polls predicate until it gives a true value, which it returns. On time-out the failure
    names what was awaited, for how long, and (from last, if given) what was seen instead."""
    start = time.monotonic()
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() - start > timeout:
            seen = f"; last seen: {last()}" if last else ""
            fail(f"timed out after {timeout:.0f} s waiting for {what}{seen}")
        time.sleep(0.05)


_programs = []


def start(command, **popen):
    """subprocess.Popen, with the program ended when this run ends, however it ends: a run
    that fails leaves nothing of its own running behind it."""
    process = subprocess.Popen(command, **popen)
    _programs.append(process)
    return process


@atexit.register
def _end_programs():
    for process in reversed(_programs):
        if process.poll() is None:
            process.kill()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass


def program_env(base):
    """base for a program of Qt's this run starts on its X server: the platform is xcb
    whatever the caller's environment says (an offscreen one would draw where no test
    looks), and no desktop's theme."""
    env = dict(base, QT_QPA_PLATFORM="xcb", QT_QPA_PLATFORMTHEME="")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def private_home(base, root):
    """base with every per-user folder of a program (home, data, state, configuration,
    cache, runtime, temporary files) inside root, so a run never reads or writes the user's
    own, nor another run's."""
    env = dict(base, HOME=root)
    for variable, folder in (("XDG_DATA_HOME", ".local/share"), ("XDG_STATE_HOME", ".local/state"),
                             ("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"),
                             ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp")):
        env[variable] = os.path.join(root, folder)
        os.makedirs(env[variable], mode=0o700, exist_ok=True)
    return env


def free_port():
    """A loopback port nobody listens on now, for a server this run starts."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Desktop:
    def __init__(self, detached=False):
        """detached: the server is left running when this process ends (a fixture's)."""
        width = PRIMARY[0] + SECOND[0]
        height = max(PRIMARY[1], SECOND[1])
        # The server picks a free display number itself and says which: two runs choosing
        # one at the same moment could otherwise both think the one that won is theirs.
        chosen, told = os.pipe()
        try:
            # One screen twice as wide, split into two RandR monitors: that is what Qt's xcb
            # platform reports as two screens, the left one primary.
            self.server = (subprocess.Popen if detached else start)(
                ["Xvfb", "-displayfd", str(told), "-screen", "0", f"{width}x{height}x24",
                 "-noreset", "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, pass_fds=(told,), start_new_session=detached)
            os.close(told)
            told = None
            number = b""
            deadline = time.monotonic() + TIMEOUT
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([chosen], [], [], left)[0]:
                    self.server.kill()
                    fail(f"Xvfb did not say its display within {TIMEOUT:.0f} s")
                more = os.read(chosen, 16)
                if not more:
                    fail(f"Xvfb ended with {self.server.wait()} before it chose a display")
                number += more
        finally:
            os.close(chosen)
            if told is not None:
                os.close(told)
        self.number = int(number)
        self.name = f":{self.number}"
        wait_for(f"the X server on {self.name} to answer", self.answers)
        self.env = dict(os.environ, DISPLAY=self.name)
        self.run("xrandr", "--setmonitor", "*LEFT",
                 f"{PRIMARY[0]}/338x{PRIMARY[1]}/211+0+0", "screen")
        self.run("xrandr", "--setmonitor", "RIGHT",
                 f"{SECOND[0]}/338x{SECOND[1]}/211+{PRIMARY[0]}+0", "none")
        log(self.run("xrandr", "--listmonitors").strip())
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root

    def answers(self):
        if not os.path.exists(f"/tmp/.X11-unix/X{self.number}"):
            return False
        try:
            xdisplay.Display(self.name).close()
            return True
        except Exception:
            return False

    def run(self, *command):
        return subprocess.run(command, env=self.env, check=True, capture_output=True,
                              text=True).stdout

    def close(self):
        self.x.close()
        self.server.terminate()
        self.server.wait(timeout=10)

    def windows(self):
        found = {}

        def walk(window):
            try:
                name = window.get_wm_name()
                children = window.query_tree().children
            except Exception:
                return
            if name:
                found.setdefault(name, window)
            for child in children:
                walk(child)

        walk(self.root)
        return found

    def window(self, title):
        return wait_for(f"a window titled {title!r}", lambda: self.windows().get(title))

    def mapped(self, window):
        return window.get_attributes().map_state == X.IsViewable

    def geometry(self, window):
        g = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return (-origin.x, -origin.y, g.width, g.height)

    def click(self, window, x, y):
        self.run("xdotool", "mousemove", "--window", str(window.id), str(x), str(y),
                 "click", "1")

    def type(self, text):
        self.run("xdotool", "type", "--delay", "30", text)

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "30", *keys)

    def request_close(self, window):
        # The close request a window manager sends for the close box or the system menu.
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()

    def check_off_task_bar(self, window):
        """Task lists and pagers leave out a window whose _NET_WM_STATE asks so; it also
        must not have taken the keyboard."""
        prop = window.get_full_property(self.x.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
        states = {self.x.get_atom_name(a) for a in (prop.value if prop else [])}
        log(f"audience window _NET_WM_STATE: {sorted(states)}")
        for wanted in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
            if wanted not in states:
                fail(f"the audience window's _NET_WM_STATE lacks {wanted}")
        if self.x.get_input_focus().focus.id == window.id:
            fail("the audience window took the keyboard")

    def screenshot(self, path, left, width, height):
        self.run("import", "-window", "root", "-crop", f"{width}x{height}+{left}+0", "+repage",
                 path)


HANG_BOXES = {"chkHang1_Red": (48, (255, 0, 0)), "chkHang2_Red": (88, (255, 0, 0)),
              "chkHang1_Blue": (248, (0, 0, 255)), "chkHang2_Blue": (288, (0, 0, 255))}


def hang_box_problem(shot, left, top):
    """Each 25x17 hang box shows its side's colour everywhere but in its indicator: what
    is not the side's colour fits in one indicator-sized square, and fills most of it.
    Gives what is wrong, or None."""
    found = []
    for name, (box_left, side) in HANG_BOXES.items():
        other = [(i, j) for i in range(25) for j in range(17)
                 if shot.getpixel((left + box_left + i, top + 104 + j)) != side]
        if not other:
            return f"{name} shows no indicator"
        xs, ys = [i for i, _ in other], [j for _, j in other]
        width, height = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
        if width > 16 or height > 16:
            corner = shot.getpixel((left + box_left, top + 104))
            return f"{name}: {width}x{height} of its pixels are not {side} (corner {corner})"
        if 2 * len(other) < width * height:
            return f"{name}: its indicator is mostly the side's colour"
        found.append(f"{name}: {side} around a {width}x{height} indicator")
    for line in found:
        log(line)
    return None


RED, BLUE, BLACK, WHITE = (255, 0, 0), (0, 0, 255), (0, 0, 0), (255, 255, 255)


def ink(shot, box, background):
    """The pixels of box (left, top, width, height) that are not the background."""
    left, top, width, height = box
    return [(x, y) for y in range(top, top + height) for x in range(left, left + width)
            if shot.getpixel((x, y)) != background]


def audience_problem(shot):
    """The published audience window as its layout describes it, at 96 DPI on a monitor
    larger than its 1024x768 design: gives what is wrong, or None. Red: yellow 2, red 3,
    both hangs, no penalties; Blue all zero."""
    width, height = shot.size
    # Where the window is larger than the design area, its black background shows to the
    # right of and below the panels.
    for x, y in [(1030, 10), (width - 1, height - 1), (1200, 400), (10, 780), (700, 790)]:
        if shot.getpixel((x, y)) != BLACK:
            return f"outside the design area at {x},{y}: {shot.getpixel((x, y))}, not black"
    # The two halves in their solid colours.
    for x, y, colour in [(8, 760, RED), (500, 300, RED), (1016, 760, BLUE), (520, 300, BLUE)]:
        if shot.getpixel((x, y)) != colour:
            return f"panel at {x},{y}: {shot.getpixel((x, y))}, not {colour}"
    # No penalties on either side: their row shows nothing but the panel.
    for box, panel, side in [((16, 520, 481, 48), RED, "red"), ((536, 520, 481, 48), BLUE, "blue")]:
        if ink(shot, box, panel):
            return f"the {side} half's penalties row is drawn, though hidden"
    # Captions in black: ink on a panel only darkens it towards black.
    for box, panel, side in [((248, 680, 177, 57), RED, "red"), ((768, 680, 177, 57), BLUE, "blue")]:
        pixels = [shot.getpixel(p) for p in ink(shot, box, panel)]
        if not pixels:
            return f"the {side} total shows nothing"
        darkest = min(pixels, key=sum)
        if sum(darkest) > 90 or any(c > p + 8 for px in pixels for c, p in zip(px, panel)):
            return f"the {side} total is not drawn in black on its panel (darkest {darkest})"
    # Team numbers centred in their boxes (between the match box and the balls, which
    # their boxes overlap);
    # totals right-aligned in theirs.
    for box, panel, what in [((40, 75, 337, 58), RED, "red team numbers"),
                             ((600, 75, 337, 58), BLUE, "blue team numbers")]:
        xs = [x for x, _ in ink(shot, box, panel)]
        if not xs:
            return f"the {what} show nothing"
        middle, centre = (min(xs) + max(xs)) / 2, box[0] + box[2] / 2
        if abs(middle - centre) > 3:
            return f"the {what} are not centred: ink {min(xs)}-{max(xs)}, box centre {centre}"
    for box, panel, what in [((248, 680, 177, 57), RED, "red total"),
                             ((768, 680, 177, 57), BLUE, "blue total")]:
        xs = [x for x, _ in ink(shot, box, panel)]
        right = box[0] + box[2]
        if not right - 10 <= max(xs) < right or min(xs) < box[0] + box[2] / 2:
            return f"the {what} is not right-aligned: ink {min(xs)}-{max(xs)} in {box}"
    # The rule under each sum: 4 pixels of black, panel above and below.
    for x0, panel, side in [(32, RED, "red"), (552, BLUE, "blue")]:
        column = [shot.getpixel((x0 + 200, y)) for y in range(652, 660)]
        if column != [panel, panel] + [BLACK] * 4 + [panel, panel]:
            return f"the {side} rule at y 652-659 reads {column}"
    # The match number on its opaque white box, drawn in black.
    match = [shot.getpixel(p) for p in ink(shot, (408, 0, 204, 61), WHITE)]
    if not match or min(sum(p) for p in match) > 90:
        return "the match number is not drawn in black on white"
    return None


def main():
    binary, artifacts = sys.argv[1], sys.argv[2]
    prefix = sys.argv[3] if len(sys.argv) > 3 else "x11"
    os.makedirs(artifacts, exist_ok=True)
    desktop = Desktop()
    app = None
    home = tempfile.TemporaryDirectory(prefix="tallivo-x11-")
    try:
        # Results go to a throwaway home, never the user's.
        env = program_env(private_home(desktop.env, home.name))
        # The web view (in a build that has one) on a port chosen now: another program on
        # the machine may hold any fixed one, the default included.
        usage = subprocess.run([binary, "--help"], env=env, capture_output=True, text=True,
                               timeout=TIMEOUT).stdout
        listen = ["--listen", f"127.0.0.1:{free_port()}"] if "--listen" in usage else []
        app = start([binary, *listen], env=env)

        entry = desktop.window("Tallivo Data Entry")
        wait_for("the entry window to be mapped", lambda: desktop.mapped(entry))
        # The audience window was shown and hidden again before the entry window was
        # mapped; the X server handles one client's requests in order.
        audience = desktop.window("Secondary Screen")
        if desktop.mapped(audience):
            fail("the audience window is mapped at start")
        wait_for("the entry window at 391x269", lambda: desktop.geometry(entry)[2:] == (391, 269),
                 last=lambda: desktop.geometry(entry))
        x, y, w, h = desktop.geometry(entry)
        log(f"entry window at {x},{y} size {w}x{h}")

        # The operator types into the first field, which has the focus at start.
        desktop.run("xdotool", "windowfocus", "--sync", str(entry.id))
        desktop.key("ctrl+a")
        desktop.type("2")
        desktop.key("Tab", "Tab", "Tab")  # to txtRed_Red
        desktop.key("ctrl+a")
        desktop.type("3")
        desktop.click(entry, 48 + 12, 104 + 8)    # chkHang1_Red
        desktop.click(entry, 88 + 12, 104 + 8)    # chkHang2_Red
        desktop.click(entry, 216 + 8, 240 + 8)    # chkShowSS
        wait_for("the audience window to be mapped", lambda: desktop.mapped(audience))
        desktop.check_off_task_bar(audience)
        geometry = (PRIMARY[0], 0, PRIMARY[0], PRIMARY[1])
        wait_for(f"the audience window on the second monitor at {PRIMARY[0]},0 with the primary "
                 f"screen's size {PRIMARY}", lambda: desktop.geometry(audience) == geometry,
                 last=lambda: desktop.geometry(audience))
        log(f"audience window at {geometry}")

        desktop.click(entry, 8 + 92, 224 + 20)    # cmdUpdateSS
        primary_png = os.path.join(artifacts, f"{prefix}-primary.png")
        second_png = os.path.join(artifacts, f"{prefix}-second.png")

        # The pictures came through (image plugin and resources): the red ball's centre on
        # the red half is a red of the ball's own, its box's corner the panel's red. Polled,
        # since a loaded machine may take a moment to paint.
        def ball_drawn():
            desktop.screenshot(second_png, PRIMARY[0], *SECOND)
            shot = Image.open(second_png).convert("RGB")
            ball = shot.getpixel((16 + 64, 136 + 68))
            corner = shot.getpixel((16 + 1, 136 + 1))
            return corner == (255, 0, 0) and ball[0] > 2 * ball[1] and ball != (255, 0, 0)

        wait_for("the red ball to be drawn on the audience window", ball_drawn)

        # Polled until painted: the audience window as published, the entry window with
        # both red hang boxes checked.
        problem = []

        def audience_as_published():
            desktop.screenshot(second_png, PRIMARY[0], *SECOND)
            problem[:] = [audience_problem(Image.open(second_png).convert("RGB"))]
            return problem[0] is None

        wait_for("the published audience window", audience_as_published, last=lambda: problem[0])
        log("audience window: black beyond the design area, solid halves, no penalties rows, "
            "black captions, team numbers centred, totals right-aligned, 4-pixel rules")

        def hang_boxes_drawn():
            desktop.screenshot(primary_png, 0, *PRIMARY)
            problem[:] = [hang_box_problem(Image.open(primary_png).convert("RGB"), x, y)]
            return problem[0] is None

        wait_for("the hang boxes in their sides' colours", hang_boxes_drawn,
                 last=lambda: problem[0])
        log(f"screenshots: {primary_png}, {second_png}")

        desktop.click(entry, 216 + 8, 240 + 8)    # chkShowSS off
        wait_for("the audience window to be unmapped", lambda: not desktop.mapped(audience))
        desktop.click(entry, 216 + 8, 240 + 8)    # and on again, in the same place
        wait_for("the audience window to be mapped again", lambda: desktop.mapped(audience))
        desktop.check_off_task_bar(audience)
        if desktop.geometry(audience) != geometry:
            fail("the audience window moved between hide and show")
        if app.poll() is not None:
            fail(f"tallivo exited early with {app.returncode}")

        # The keyboard alone publishes: a new match number, Tab on to the button, Return.
        # The caption grows by a digit from where it stands, so its ink keeps its left edge
        # and reaches further right.
        return_png = os.path.join(artifacts, f"{prefix}-second-return.png")

        def match_ink():
            desktop.screenshot(return_png, PRIMARY[0], *SECOND)
            shot = Image.open(return_png).convert("L")
            left, top, right, bottom = MATCH_BOX
            columns = [x for x in range(left, right)
                       if any(shot.getpixel((x, y)) < 128 for y in range(top, bottom))]
            return (columns[0], columns[-1]) if columns else None

        def entry_region(left, top, width, height):
            desktop.screenshot(primary_png, 0, *PRIMARY)
            return Image.open(primary_png).convert("L").crop(
                (x + left, y + top, x + left + width, y + top + height))

        def dark_columns(region):
            return sum(1 for i in range(region.width)
                       if any(region.getpixel((i, j)) < 100 for j in range(3, region.height - 3)))

        shown = match_ink()
        field = (192, 8, 57, 19)                  # txtMatchNo
        button = (8, 224, 185, 41)                # cmdUpdateSS
        digit = dark_columns(entry_region(*field))
        desktop.click(entry, 192 + 28, 8 + 9)     # txtMatchNo
        desktop.key("ctrl+a")
        desktop.type("12")
        # A second digit (and the cursor) drawn: the typing has been handled.
        wait_for("the typed match number in txtMatchNo",
                 lambda: dark_columns(entry_region(*field)) >= digit + 4,
                 last=lambda: f"{dark_columns(entry_region(*field))} dark columns, "
                              f"{digit} before")
        button_before = entry_region(*button).tobytes()
        desktop.key(*["Tab"] * 13)                # round the focus order to cmdUpdateSS
        # Once the button shows the focus, every key before it has been handled.
        wait_for("the focus on cmdUpdateSS",
                 lambda: entry_region(*button).tobytes() != button_before)
        if match_ink() != shown:
            fail("the match number changed before it was published")
        desktop.key("Return")
        grown = wait_for("the new match number on the audience window",
                         lambda: (ink := match_ink()) and ink[0] == shown[0]
                         and ink[1] >= shown[1] + 10 and ink)
        log(f"Return on the focused button published: match number ink {shown} -> {grown}")

        # An emptied count makes the publish warn; Return closes the box, and the keyboard
        # is the entry window's again.
        desktop.click(entry, 80 + 20, 56 + 9)     # txtYellow_Red
        desktop.key("ctrl+a", "BackSpace")
        desktop.click(entry, 8 + 92, 224 + 20)    # cmdUpdateSS
        box = desktop.window("Error")
        wait_for("the warning box to be mapped", lambda: desktop.mapped(box))
        desktop.key("Return")
        wait_for("the warning box to close", lambda: "Error" not in desktop.windows())
        wait_for("the keyboard back in the entry window",
                 lambda: desktop.x.get_input_focus().focus.id == entry.id)
        log("warning box shown and closed; keyboard back in the entry window")

        desktop.request_close(entry)
        try:
            code = app.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            fail("tallivo did not end after the close request")
        if code != 0:
            fail(f"tallivo ended with exit code {code}")
        log("close request ended tallivo with exit code 0")

        exported = json.loads(subprocess.run(
            [binary, "export", "--format", "json", "--revisions"], env=env, check=True,
            capture_output=True, text=True).stdout)
        kept = [(p["matchNum"], p["revision"], p["warned"]) for p in exported]
        # The click, Return on the focused button after "12" was typed, the warned click.
        if kept != [("Match 12", 2, True), ("Match 12", 1, False), ("Match 1", 1, False)]:
            fail(f"the store does not hold the three publishes: {kept}")
        if exported[1]["red"]["captions"]["total"] != "31":
            fail(f"the first publish was kept with Red's total {exported[1]['red']['captions']}")
        log(f"the three publishes kept, newest first: {kept}")
        log("PASS")
    finally:
        if app and app.poll() is None:
            app.kill()
        desktop.close()
        home.cleanup()


if __name__ == "__main__":
    main()
