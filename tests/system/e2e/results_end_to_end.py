#!/usr/bin/python3
"""Every publication survives the real program being killed, ended by a signal, closed
right after a burst, and its store failing: a folder in the way, a read-only data folder, a
full disk, a drive that vanishes, a frozen file system, a garbage file; and a recovery file
planted by someone else is never stored.

Usage: results_end_to_end.py TALLIVO_BINARY [portable|root|web BROWSER_FOLDER]
Needs Xvfb, xdotool, xrandr and python3-xlib. "root" runs the rows that mount file systems
(tmpfs, bind and loop mounts, fsfreeze) and ends with 77, skipped, when not root. "web"
kills the program right after publishes with a viewer on the web view's live channel
(node and tests/browser/node_modules, from npm ci).
"""
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import uuid

from scoreboard import (NOT_SAVED, SAVED, Home, Scoreboard, expect_revisions, fail, log)
from web_session import get_json
from x11_end_to_end import Desktop, start, wait_for


def mount_tmpfs(path, options):
    os.makedirs(path, exist_ok=True)
    return subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tallivo-test", path],
                          capture_output=True).returncode == 0


def umount(path):
    # Lazily, so that a failed run whose program still holds a file does not leave it.
    subprocess.run(["umount", "--lazy", path], check=False)


def replay(binary, home, desktop):
    """What the last killed run held may still be in its journal alone, which the next start
    stores first: that start, closed again, before the store is read."""
    Scoreboard(binary, home, desktop).close()


def killed_after_publish(binary, desktop, root):
    """SIGKILL as soon as the program holds a publication safe from a crash: its web view
    hands out nothing else (/api/latest), so that is the earliest a viewer could have seen it,
    and the kill comes then whatever the machine's load."""
    home = Home(os.path.join(root, "kill"))
    for _ in range(20):
        port = free_port()
        board = Scoreboard(binary, home, desktop, "--listen", f"127.0.0.1:{port}")
        latest = f"http://127.0.0.1:{port}/api/latest"
        before = wait_for("the web view", lambda: get_json(latest))
        board.publish()
        wait_for("the publication to be safe", lambda: (get_json(latest) or before) != before,
                 last=lambda: get_json(latest))
        board.kill()
    replay(binary, home, desktop)
    expect_revisions(home.export(binary), 20)
    log("SIGKILL as soon as a publication is safe, 20 times: all 20 kept")


def closed_after_burst(binary, desktop, root):
    home = Home(os.path.join(root, "burst"))
    board = Scoreboard(binary, home, desktop)
    board.publish(50, delay_ms=5)
    board.close()
    expect_revisions(home.export(binary), 50)
    log("closed right after 50 publishes: all 50 kept")


def outage_then_signal(binary, desktop, root, number, name):
    """The store fails, three publishes, then the program is killed or told to end."""
    home = Home(os.path.join(root, f"outage-{name}"))
    # A folder where the file should be: SQLite cannot open it, even as root.
    os.makedirs(home.store)
    board = Scoreboard(binary, home, desktop)
    board.notice(NOT_SAVED)
    board.publish(3)
    # Given its time to reach the disk (a build without a journal would wait for ever).
    deadline = time.monotonic() + 15
    while journal_lines(home) < 3 and time.monotonic() < deadline:
        time.sleep(0.05)
    if number == signal.SIGKILL:
        board.kill()
    else:
        took = board.end_by_signal(number)
        log(f"  ended {took:.1f} s after {name}")
    shutil.rmtree(home.store)
    board = Scoreboard(binary, home, desktop)
    board.publish(1)
    board.close()
    expect_revisions(home.export(binary), 4)
    if home.journal_files():
        fail(f"journal files were left behind: {home.journal_files()}")
    log(f"store failing, 3 publishes, then {name}: all kept at the next start")


def journal_lines(home):
    count = 0
    for path in home.journal_files():
        with open(path, "rb") as f:
            count += sum(1 for line in f if line.strip())
    return count


def planted_recovery_file(binary, desktop, root):
    """A file in the journal's folder that another user could have written: never stored."""
    home = Home(os.path.join(root, "planted"))
    os.makedirs(home.journal, mode=0o700)
    template = {"matchNo": "666", "matchNum": "Match 666", "station": "intruder",
                "publishedAt": "2024-05-04T13:02:03.456Z", "warned": False}
    planted = []
    ways = ["writable by others"] + (["owned by nobody"] if os.getuid() == 0 else [])
    for way in ways:
        path = os.path.join(home.journal, f"journal-{uuid.uuid4().hex}.jsonl")
        with open(path, "w") as f:
            f.write(json.dumps(dict(template, uid=str(uuid.uuid4()))) + "\n")
        if way == "owned by nobody":
            os.chown(path, pwd.getpwnam("nobody").pw_uid, -1)
            os.chmod(path, 0o644)
        else:
            os.chmod(path, 0o666)
        planted.append(path)
    board = Scoreboard(binary, home, desktop)
    board.notice(NOT_SAVED)
    board.publish(1)
    output = board.close()
    exported = home.export(binary)
    if any(p["matchNo"] == "666" for p in exported):
        fail("a planted recovery file was stored")
    expect_revisions(exported, 1)
    for path in planted:
        aside = [f for f in os.listdir(home.journal)
                 if f.startswith(os.path.basename(path) + ".untrusted-")]
        if len(aside) != 1 or aside[0] not in output:
            fail(f"{path} was not set aside with the operator told:\n{output}")
    log(f"planted recovery files ({', '.join(ways)}): set aside unread, operator told")


def read_only_folder(binary, desktop, root):
    home = Home(os.path.join(root, "readonly"))
    if not mount_tmpfs(home.folder, "ro,size=1m"):
        fail("cannot mount a tmpfs")
    board = None
    try:
        board = Scoreboard(binary, home, desktop)
        board.notice(NOT_SAVED)
        board.publish(3)
        output = board.close(expect_box=True)
        if "could not be saved" not in output:
            fail("the close did not say that results were not saved:\n" + output)
        journals = home.journal_files()
        if len(journals) != 1 or not journals[0].startswith(home.state):
            fail(f"expected one journal in the state folder {home.state}, found {journals}")
    finally:
        if board:
            board.stop()
        umount(home.folder)
    # The folder can be written again: the next start stores the recovery file first.
    board = Scoreboard(binary, home, desktop)
    board.publish(1)
    board.close()
    expect_revisions(home.export(binary), 4)
    if home.journal_files():
        fail(f"the journal was left behind: {home.journal_files()}")
    log("read-only data folder: operator told, 3 publications recovered at the next start")


def full_disk(binary, desktop, root):
    home = Home(os.path.join(root, "full"))
    if not mount_tmpfs(home.folder, "size=2m"):
        fail("cannot mount a tmpfs")
    board = None
    try:
        board = Scoreboard(binary, home, desktop)
        board.publish(1)
        time.sleep(0.5)
        expect_revisions(home.export(binary), 1)
        filler = os.path.join(home.folder, "filler")
        subprocess.run(["dd", "if=/dev/zero", f"of={filler}", "bs=4k"], capture_output=True)
        board.publish(3)
        board.notice(NOT_SAVED)
        os.remove(filler)
        board.notice(SAVED)
        board.publish(1)
        board.close()
        expect_revisions(home.export(binary), 5)
    finally:
        if board:
            board.stop()
        umount(home.folder)
    log("full disk: operator told, saving resumed once there was room, nothing lost")


def vanished_drive(binary, desktop, root):
    """The data folder's drive goes away under the running program and comes back."""
    home = Home(os.path.join(root, "vanished"))
    drive = os.path.join(root, "vanished-drive")
    if not mount_tmpfs(drive, "size=8m"):
        fail("cannot mount a tmpfs")
    board = None
    try:
        os.makedirs(os.path.join(drive, "tallivo"))
        os.makedirs(home.folder)
        bind = ["mount", "--bind", os.path.join(drive, "tallivo"), home.folder]
        subprocess.run(bind, check=True)
        board = Scoreboard(binary, home, desktop)
        board.publish(2)
        wait_for("2 publications stored", lambda: len(home.export(binary)) == 2)
        umount(home.folder)
        board.publish(3)
        board.notice(NOT_SAVED)
        wait_for("the operator told the drive is gone", lambda: "is gone" in board.output())
        time.sleep(1.5)
        if os.listdir(home.folder):
            fail(f"something was made where the drive was: {os.listdir(home.folder)}")
        subprocess.run(bind, check=True)
        board.notice(SAVED)
        board.publish(1)
        board.close()
    finally:
        if board:
            board.stop()
    try:
        exported = home.export(binary)
    finally:
        umount(home.folder)
        umount(drive)
    expect_revisions(exported, 6)
    log("vanished drive: no new store started, operator told, all 6 kept once it was back")


def frozen_folder(binary, desktop, root):
    """The data folder's file system frozen (fsfreeze): a disk that does not answer."""
    home = Home(os.path.join(root, "frozen"))
    image = os.path.join(root, "frozen.img")
    subprocess.run(["truncate", "-s", "32M", image], check=True)
    subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True, capture_output=True)
    os.makedirs(home.folder)
    subprocess.run(["mount", "-o", "loop", image, home.folder], check=True)
    board = None
    frozen = False
    try:
        board = Scoreboard(binary, home, desktop)
        board.publish(1)
        wait_for("1 publication stored", lambda: len(home.export(binary)) == 1)
        subprocess.run(["fsfreeze", "-f", home.folder], check=True)
        frozen = True
        started = time.monotonic()
        board.publish(3)
        board.notice(NOT_SAVED, timeout=10.0)
        log(f"  told {time.monotonic() - started:.1f} s after the freeze")
        # The journal moves to the state folder while the data folder's disk hangs.
        wait_for("the 3 publications in the state folder's journal", lambda: sum(
            1 for path in home.journal_files() if path.startswith(home.state)
            for line in open(path, "rb") if line.strip()) == 3, timeout=10.0)
        # The kernel holds a thread inside a frozen file system until it thaws, so the
        # process itself can only go once it has; the close's work must be done before.
        def thaw():
            subprocess.run(["fsfreeze", "-u", home.folder], check=True)
        output = board.close(expect_box=True, within=5.0, before_exit=thaw)
        frozen = False
        if f"recovery journal in {home.state}" not in output:
            fail("the operator was not told where the publications went:\n" + output)
    finally:
        if frozen:
            subprocess.run(["fsfreeze", "-u", home.folder], check=False)
        if board:
            board.stop()
    try:
        board = Scoreboard(binary, home, desktop)
        board.publish(1)
        board.close()
        expect_revisions(home.export(binary), 5)
    finally:
        umount(home.folder)
    log("frozen folder: operator told within 10 s, closed within 5 s, all 5 kept")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def killed_with_web_viewer(binary, desktop, root, browser):
    """A viewer on the live channel kills the program 0-4 ms after it receives a publication:
    whatever the viewer got must be kept, since it has left the machine."""
    node = shutil.which("node")
    if not node or not os.path.isdir(os.path.join(browser, "node_modules", "ws")):
        fail(f"node or {browser}/node_modules/ws missing: run npm ci in tests/browser")
    home = Home(os.path.join(root, "web-kill"))
    received = []
    runs = 60
    for run in range(runs):
        port = free_port()
        board = Scoreboard(binary, home, desktop, "--listen", f"127.0.0.1:{port}")
        viewer = None
        try:
            wait_for("the web view to listen", lambda: accepts(port))
            viewer = start([node, "ws_viewer.js", f"ws://127.0.0.1:{port}/ws",
                                       str(board.process.pid)],
                                      cwd=browser, stdout=subprocess.PIPE, text=True)
            if viewer.stdout.readline().strip() != "open":
                fail("the viewer could not connect")
            board.publish()
            out, _ = viewer.communicate(timeout=30)
            board.process.wait(timeout=10)
        finally:
            board.stop()
            if viewer and viewer.poll() is None:
                viewer.kill()
                viewer.wait()
        for line in out.splitlines():
            publication = json.loads(line).get("publication")
            if publication:
                received.append((publication["publishedAt"], publication["station"]))
    replay(binary, home, desktop)
    kept = {(p["publishedAt"], p["station"]) for p in home.export(binary)}
    lost = [r for r in received if r not in kept]
    if lost:
        fail(f"{len(lost)} of the {len(received)} publications the viewer received were lost")
    if not received:
        fail("the viewer received no publication in {runs} runs")
    log(f"SIGKILL 0-4 ms after the viewer received a publication, {runs} times: all "
        f"{len(received)} kept")


def garbage_file(binary, desktop, root):
    home = Home(os.path.join(root, "garbage"))
    os.makedirs(home.folder)
    garbage = b"this is not a results store\n" * 100
    with open(home.store, "wb") as f:
        f.write(garbage)
    board = Scoreboard(binary, home, desktop)
    board.notice(SAVED)
    board.publish(2)
    output = board.close()
    aside = [f for f in os.listdir(home.folder) if ".damaged-" in f]
    if len(aside) != 1:
        fail(f"expected the damaged file set aside, found {os.listdir(home.folder)}")
    with open(os.path.join(home.folder, aside[0]), "rb") as f:
        if f.read() != garbage:
            fail("the damaged file was changed")
    if home.store not in output or aside[0] not in output:
        fail("the operator was not told where both files are:\n" + output)
    expect_revisions(home.export(binary), 2)
    log("garbage file: kept aside unchanged, a new store started, operator told")


def main():
    binary = sys.argv[1]
    rows = sys.argv[2] if len(sys.argv) > 2 else "portable"
    if rows == "root" and os.getuid() != 0:
        log("SKIP: the file system rows mount file systems, which needs root")
        sys.exit(77)
    desktop = Desktop()
    try:
        with tempfile.TemporaryDirectory(prefix="tallivo-results-") as root:
            if rows == "web":
                killed_with_web_viewer(binary, desktop, root, sys.argv[3])
            elif rows == "root":
                read_only_folder(binary, desktop, root)
                full_disk(binary, desktop, root)
                vanished_drive(binary, desktop, root)
                frozen_folder(binary, desktop, root)
            else:
                killed_after_publish(binary, desktop, root)
                closed_after_burst(binary, desktop, root)
                outage_then_signal(binary, desktop, root, signal.SIGKILL, "SIGKILL")
                outage_then_signal(binary, desktop, root, signal.SIGTERM, "SIGTERM")
                outage_then_signal(binary, desktop, root, signal.SIGINT, "SIGINT")
                outage_then_signal(binary, desktop, root, signal.SIGHUP, "SIGHUP")
                garbage_file(binary, desktop, root)
                planted_recovery_file(binary, desktop, root)
        log("PASS")
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
