#!/usr/bin/python3
"""Every publication survives the real program being killed, closed right after a burst,
and its store failing: a read-only data folder, a full disk, a garbage file.

Usage: results_end_to_end.py TALLIVO_BINARY
Needs Xvfb, xdotool, xrandr and python3-xlib; the two file system faults need root (to
mount small tmpfs file systems) and are reported as skipped without it (exit code 77).
"""
import os
import subprocess
import sys
import tempfile
import time

from scoreboard import (NOT_SAVED, SAVED, Home, Scoreboard, expect_revisions, fail, finish, log,
                        skip)
from x11_end_to_end import Desktop


def mount_tmpfs(path, options):
    os.makedirs(path, exist_ok=True)
    return subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tallivo-test", path],
                          capture_output=True).returncode == 0


def umount(path):
    # Lazily, so that a failed run whose program still holds a file does not leave it.
    subprocess.run(["umount", "--lazy", path], check=False)


def killed_after_publish(binary, desktop, root):
    home = Home(os.path.join(root, "kill"))
    for _ in range(20):
        board = Scoreboard(binary, home, desktop)
        board.publish()
        time.sleep(0.1)
        board.kill()
    expect_revisions(home.export(binary), 20)
    log("SIGKILL 100 ms after a publish, 20 times: all 20 kept")


def closed_after_burst(binary, desktop, root):
    home = Home(os.path.join(root, "burst"))
    board = Scoreboard(binary, home, desktop)
    board.publish(50, delay_ms=5)
    board.close()
    expect_revisions(home.export(binary), 50)
    log("closed right after 50 publishes: all 50 kept")


def read_only_folder(binary, desktop, root):
    home = Home(os.path.join(root, "readonly"))
    if not mount_tmpfs(home.folder, "ro,size=1m"):
        skip("read-only data folder", "cannot mount (not root)")
        return
    board = None
    try:
        board = Scoreboard(binary, home, desktop)
        board.notice(NOT_SAVED)
        board.publish(3)
        output = board.close(expect_box=True)
        if "could not be saved" not in output:
            fail("the close did not say that results were not saved:\n" + output)
        recovery = [f for f in os.listdir(home.tmp) if f.startswith("tallivo-recovery-")]
        if len(recovery) != 1:
            fail(f"expected one recovery file in {home.tmp}, found {recovery}")
    finally:
        if board:
            board.stop()
        umount(home.folder)
    # The folder can be written again: the next start stores the recovery file first.
    board = Scoreboard(binary, home, desktop)
    board.publish(1)
    board.close()
    expect_revisions(home.export(binary), 4)
    if any(f.startswith("tallivo-recovery-") for f in os.listdir(home.tmp)):
        fail(f"the recovery file was left behind: {os.listdir(home.tmp)}")
    log("read-only data folder: operator told, 3 publications recovered at the next start")


def full_disk(binary, desktop, root):
    home = Home(os.path.join(root, "full"))
    if not mount_tmpfs(home.folder, "size=2m"):
        skip("full disk", "cannot mount (not root)")
        return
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
    desktop = Desktop()
    try:
        with tempfile.TemporaryDirectory(prefix="tallivo-results-") as root:
            killed_after_publish(binary, desktop, root)
            closed_after_burst(binary, desktop, root)
            read_only_folder(binary, desktop, root)
            full_disk(binary, desktop, root)
            garbage_file(binary, desktop, root)
        finish()
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
