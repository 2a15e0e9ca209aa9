#!/usr/bin/python3
"""Runs an end-to-end test once everything it needs is there; otherwise fails at once and
says what is missing and which Debian package (or step) brings it. A test whose tool is
missing must fail, never drop out of the run: this is what keeps it in.

Usage: needs.py [--program NAME=PACKAGE | --path PATH=REMEDY | --module NAME=PACKAGE]...
                -- COMMAND [ARGUMENT...]

The command's exit code is passed on unchanged (77 included, which CTest reports as a skip).
"""
import importlib.util
import os
import shutil
import sys


def main():
    arguments = sys.argv[1:]
    if "--" not in arguments:
        print("needs.py: no command after --", flush=True)
        return 2
    split = arguments.index("--")
    wants, command = arguments[:split], arguments[split + 1:]
    if len(wants) % 2 or not command:
        print("needs.py: expected pairs of --program/--path/--module NAME=WHAT, then -- COMMAND",
              flush=True)
        return 2
    missing = []
    for kind, want in zip(wants[0::2], wants[1::2]):
        name, _, remedy = want.partition("=")
        if kind == "--program":
            found = shutil.which(name) is not None
        elif kind == "--path":
            found = os.path.exists(name)
        elif kind == "--module":
            found = importlib.util.find_spec(name) is not None
        else:
            print(f"needs.py: unknown kind {kind}", flush=True)
            return 2
        if not found:
            missing.append(f"{name} ({remedy})")
    if missing:
        print("FAIL: this test cannot run, missing: " + "; ".join(missing), flush=True)
        print("scripts/test.sh installs all of them (scripts/deps.sh, npm ci in tests/browser).",
              flush=True)
        return 1
    sys.stdout.flush()
    os.execvp(command[0], command)
    return 1  # not reached


if __name__ == "__main__":
    sys.exit(main())
