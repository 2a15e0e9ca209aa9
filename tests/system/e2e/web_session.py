"""What every test of the web view in a real browser does around its own checks: starts the
built tallivo on the test's X server with --listen on a loopback port and waits until its
entry window is mapped and its web view answers; talks to one of tests/browser's drivers
(one JSON command a line in, one JSON answer a line out); and ends all of it, whatever
happened, so that no run leaves a program, a browser or an X server behind.
"""
import json
import os
import subprocess
import urllib.request

from x11_end_to_end import fail, program_env, start, wait_for


def get_json(url):
    try:
        with urllib.request.urlopen(url, timeout=2) as answer:
            return json.load(answer)
    except OSError:
        return None


class Driver:
    """A driver from tests/browser in node, against base. Every answer is checked: a driver
    that ended, a command it could not do and anything the pages did wrong (a script error,
    a policy refusal, a box a script opened) fail the test. where names the pages in that
    last failure."""

    def __init__(self, directory, script, base, where="pages"):
        self.where = where
        self.process = start(
            ["/usr/bin/node", os.path.join(directory, script), base],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def answer(self, command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            fail(f"the browser driver ended during {command}")
        answer = json.loads(line)
        if not answer.get("ok"):
            state = f" state={answer.get('state')}" if "state" in answer else ""
            fail(f"{command['cmd']}: {answer.get('error')}{state}")
        if answer.get("problems"):
            fail(f"in the {self.where}: {answer['problems']}")
        return answer

    def __call__(self, **command):
        return self.answer(command)

    def close(self):
        if self.process.poll() is None:
            try:
                self(cmd="quit")
                self.process.wait(timeout=20)
            except (OSError, subprocess.TimeoutExpired, SystemExit):
                self.process.kill()


class Program:
    """The built tallivo on desktop, its web view on 127.0.0.1:port; arguments follow
    --listen. Ready once its entry window is mapped and /api/latest answers. popen goes to
    subprocess.Popen as it is (env, where its output goes)."""

    def __init__(self, desktop, binary, port, arguments, **popen):
        self.desktop = desktop
        popen["env"] = program_env(popen.get("env", os.environ))
        self.process = start([binary, "--listen", f"127.0.0.1:{port}", *arguments], **popen)
        try:
            self.entry = desktop.window("Tallivo Data Entry")
            wait_for("the entry window to be mapped", lambda: desktop.mapped(self.entry))
            wait_for("the web view", lambda: get_json(f"http://127.0.0.1:{port}/api/latest"))
        except BaseException:
            # Not yet handed to the test, so its way out would not find it.
            self.kill()
            raise

    def stop(self):
        self.desktop.request_close(self.entry)
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("tallivo did not end after the close request")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()


def end(desktop, browser, app):
    """The way out of every run, passed or failed: the browser driver told to quit (killed
    if it will not), the program killed if it still runs, then the X server."""
    if browser:
        browser.close()
    if app:
        app.kill()
    desktop.close()
