#!/usr/bin/python3
"""Starts the built tallivo as its own process on a real X server with two monitors side by
side, drives it with real X input events and checks its windows from outside the process.

Usage: x11_end_to_end.py TALLIVO_BINARY ARTIFACT_DIR [SCREENSHOT_PREFIX]
Needs Xvfb, xrandr, xdotool, ImageMagick's import, python3-xlib and python3-pil (Debian
packages).
"""
import json
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image
from Xlib import X, display as xdisplay, protocol

PRIMARY = (1280, 800)
SECOND = (1280, 800)
TIMEOUT = 15.0
# Inside the rounded box around the match number, on the audience window.
MATCH_BOX = (388, 0, 636, 62)


def log(message):
    print(message, flush=True)


def fail(message):
    log("FAIL: " + message)
    raise SystemExit(1)


def wait_for(what, predicate, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def free_display():
    # A server in another root (a chroot) has its own /tmp but shares the abstract sockets.
    with open("/proc/net/unix") as sockets:
        abstract = sockets.read()
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock") \
                and f"@/tmp/.X11-unix/X{n}\n" not in abstract:
            return n
    fail("no free X display number")


class Desktop:
    def __init__(self):
        self.number = free_display()
        self.name = f":{self.number}"
        width = PRIMARY[0] + SECOND[0]
        height = max(PRIMARY[1], SECOND[1])
        # One screen twice as wide, split into two RandR monitors: that is what Qt's xcb
        # platform reports as two screens, the left one primary.
        self.server = subprocess.Popen(
            ["Xvfb", self.name, "-screen", "0", f"{width}x{height}x24", "-noreset",
             "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the X server", lambda: os.path.exists(f"/tmp/.X11-unix/X{self.number}"))
        self.env = dict(os.environ, DISPLAY=self.name)
        self.run("xrandr", "--setmonitor", "*LEFT",
                 f"{PRIMARY[0]}/338x{PRIMARY[1]}/211+0+0", "screen")
        self.run("xrandr", "--setmonitor", "RIGHT",
                 f"{SECOND[0]}/338x{SECOND[1]}/211+{PRIMARY[0]}+0", "none")
        log(self.run("xrandr", "--listmonitors").strip())
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root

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


def check_hang_boxes(shot, left, top):
    """Each 25x17 hang box shows its side's colour everywhere but in its indicator: what
    is not the side's colour fits in one indicator-sized square, and fills most of it."""
    for name, (box_left, side) in HANG_BOXES.items():
        other = [(i, j) for i in range(25) for j in range(17)
                 if shot.getpixel((left + box_left + i, top + 104 + j)) != side]
        if not other:
            fail(f"{name} shows no indicator")
        xs, ys = [i for i, _ in other], [j for _, j in other]
        width, height = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
        if width > 16 or height > 16:
            corner = shot.getpixel((left + box_left, top + 104))
            fail(f"{name}: {width}x{height} of its pixels are not {side} (corner {corner})")
        if 2 * len(other) < width * height:
            fail(f"{name}: its indicator is mostly the side's colour")
        log(f"{name}: {side} around a {width}x{height} indicator")


def main():
    binary, artifacts = sys.argv[1], sys.argv[2]
    prefix = sys.argv[3] if len(sys.argv) > 3 else "x11"
    os.makedirs(artifacts, exist_ok=True)
    desktop = Desktop()
    app = None
    home = tempfile.TemporaryDirectory(prefix="tallivo-x11-")
    try:
        # Results go to a throwaway home, never the user's.
        env = dict(desktop.env, QT_QPA_PLATFORM="xcb", XDG_DATA_HOME=home.name, HOME=home.name)
        env.pop("WAYLAND_DISPLAY", None)
        app = subprocess.Popen([binary], env=env)

        entry = desktop.window("Tallivo Data Entry")
        wait_for("the entry window to be mapped", lambda: desktop.mapped(entry))
        audience = desktop.window("Secondary Screen")
        time.sleep(0.5)  # let the start-up placement and hiding settle
        x, y, w, h = desktop.geometry(entry)
        log(f"entry window at {x},{y} size {w}x{h}")
        if (w, h) != (391, 269):
            fail(f"entry window is {w}x{h}, not 391x269")
        if desktop.mapped(audience):
            fail("the audience window is mapped at start")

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
        time.sleep(0.3)
        geometry = desktop.geometry(audience)
        log(f"audience window at {geometry}")
        if geometry != (PRIMARY[0], 0, PRIMARY[0], PRIMARY[1]):
            fail(f"audience window at {geometry}, expected on the second monitor at "
                 f"{PRIMARY[0]},0 with the primary screen's size {PRIMARY}")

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
        time.sleep(0.3)
        desktop.screenshot(primary_png, 0, *PRIMARY)
        desktop.screenshot(second_png, PRIMARY[0], *SECOND)
        log(f"screenshots: {primary_png}, {second_png}")
        check_hang_boxes(Image.open(primary_png).convert("RGB"), x, y)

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

        shown = match_ink()
        desktop.click(entry, 192 + 28, 8 + 9)     # txtMatchNo
        desktop.key("ctrl+a")
        desktop.type("12")
        desktop.key(*["Tab"] * 13)                # round the focus order to cmdUpdateSS
        time.sleep(0.3)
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
