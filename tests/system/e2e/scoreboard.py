"""The real tallivo as its own process on an X server of its own, driven with real X input
(xdotool), its data in a temporary home so that nothing touches the user's files."""
import json
import os
import signal
import subprocess
import time

from x11_end_to_end import (TIMEOUT, Desktop, fail, log, private_home, program_env, start,
                            wait_for)

UPDATE_BUTTON = (8 + 92, 224 + 20)  # cmdUpdateSS inside the entry window
NOT_SAVED = "Tallivo: results NOT saved"
SAVED = "Tallivo: results saved"
CLOSE_BOX = "Tallivo: results not saved"


class Home:
    """A temporary home: HOME, the XDG folders and TMPDIR for every tallivo started in it."""

    def __init__(self, root):
        self.root = root
        self.data = os.path.join(root, "data")
        self.tmp = os.path.join(root, "tmp")
        self.state = os.path.join(root, "state")
        os.makedirs(self.data, exist_ok=True)
        os.makedirs(self.tmp, exist_ok=True)
        self.env = program_env(dict(private_home(os.environ, root), XDG_DATA_HOME=self.data,
                                    TMPDIR=self.tmp, XDG_STATE_HOME=self.state))
        self.folder = os.path.join(self.data, "tallivo")
        self.store = os.path.join(self.folder, "results.sqlite")
        self.journal = self.store + ".recovery"

    def journal_files(self):
        """The journal files runs left: beside the store and in the state folder."""
        found = []
        for folder, _, files in os.walk(self.root):
            found += [os.path.join(folder, f) for f in files
                      if f.startswith("journal-") and f.endswith(".jsonl")]
        return found

    def export(self, binary, *arguments):
        done = subprocess.run([binary, "export", "--format", "json", "--revisions", *arguments],
                              env=self.env, capture_output=True, text=True, timeout=TIMEOUT)
        if done.returncode != 0:
            fail(f"tallivo export ended with {done.returncode}: {done.stderr.strip()}")
        return json.loads(done.stdout)

    def import_event(self, binary, **files):
        """Each file (teams, schedule: its CSV text) written into this home and imported into
        its store with `tallivo KIND import`, as an operator would before the event."""
        for kind, text in files.items():
            path = os.path.join(self.root, kind + ".csv")
            with open(path, "w") as f:
                f.write(text)
            done = subprocess.run([binary, kind, "import", path], env=self.env,
                                  capture_output=True, text=True, timeout=TIMEOUT)
            if done.returncode != 0:
                fail(f"{kind} import: {done.stderr}")


class Scoreboard:
    def __init__(self, binary, home, desktop, *arguments):
        self.desktop = desktop
        self.log_path = os.path.join(home.root, f"tallivo-{time.monotonic_ns()}.log")
        self.log_file = open(self.log_path, "w")
        env = program_env(dict(home.env, DISPLAY=desktop.name))
        # The store's runs have no use for the web view, and two stations on one machine
        # would both reach for its port.
        self.process = start([binary, "--listen", "none", *arguments], env=env,
                             stdout=self.log_file, stderr=subprocess.STDOUT)
        try:
            self.entry = desktop.window("Tallivo Data Entry")
            wait_for("the entry window to be mapped", lambda: desktop.mapped(self.entry))
        except BaseException:
            # Not yet handed to the test, so its way out would not find it.
            self.stop()
            log(f"tallivo's output:\n{self.output()[-4000:]}")
            raise

    def publish(self, times=1, delay_ms=30):
        self.desktop.run("xdotool", "mousemove", "--window", str(self.entry.id),
                         str(UPDATE_BUTTON[0]), str(UPDATE_BUTTON[1]), "click", "--repeat",
                         str(times), "--delay", str(delay_ms), "1")

    def notice(self, title, timeout=TIMEOUT):
        window = self.desktop.window(title) if timeout else None
        wait_for(f"the notice {title!r}", lambda: title in self.desktop.windows(), timeout)
        return window

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=TIMEOUT)
        self.log_file.close()

    def end_by_signal(self, number, within=5.0):
        """Sends the signal; the program must end by itself, with 0, within the given time."""
        started = time.monotonic()
        self.process.send_signal(number)
        try:
            code = self.process.wait(timeout=within + 25)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail(f"tallivo did not end after signal {number}")
        took = time.monotonic() - started
        self.log_file.close()
        if code != 0:
            fail(f"tallivo ended with {code} after signal {number}:\n{self.output()}")
        if took > within:
            fail(f"tallivo took {took:.1f} s to end after signal {number} (at most {within})")
        return took

    def close(self, expect_box=False, within=None, before_exit=None):
        started = time.monotonic()
        boxed = 0.0
        self.desktop.request_close(self.entry)
        if expect_box:
            box = self.desktop.window(CLOSE_BOX)
            wait_for("the close message to be mapped", lambda: self.desktop.mapped(box))
            # The close's own work is done once it says what it did; the rest is the reader.
            boxed = time.monotonic() - started
            if before_exit:
                before_exit()
            self.desktop.run("xdotool", "windowfocus", "--sync", str(box.id), "key", "Return")
        try:
            code = self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            fail(f"tallivo did not end within {TIMEOUT:.0f} s of the close request")
        self.log_file.close()
        if code != 0:
            fail(f"tallivo ended with {code}:\n{self.output()[-6000:]}")
        took = boxed if expect_box else time.monotonic() - started
        if within is not None:
            log(f"  closed {took:.1f} s after the close request (at most {within})")
            if took > within:
                fail(f"tallivo took {took:.1f} s to end after the close (at most {within})")
        return self.output()

    def output(self):
        with open(self.log_path) as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.log_file.closed:
            self.log_file.close()


def revisions(exported, match="1"):
    return sorted(p["revision"] for p in exported if p["matchNo"] == match)


def expect_revisions(exported, count, match="1"):
    got = revisions(exported, match)
    if got != list(range(1, count + 1)):
        fail(f"match {match}: expected revisions 1..{count}, found {got}")


# Rows that cannot run here (a fault that needs root to stage): each says why, and the run
# then ends with SKIPPED, which CTest reports as a skip rather than a pass.
SKIPPED = 77
skipped = []


def skip(row, reason):
    skipped.append(row)
    log(f"SKIP {row}: {reason}")


def finish():
    """Ends a run whose rows all passed: PASS, or a skip naming the rows that did not run."""
    if skipped:
        log(f"PASS for every row that ran; skipped: {', '.join(skipped)}")
        raise SystemExit(SKIPPED)
    log("PASS")
