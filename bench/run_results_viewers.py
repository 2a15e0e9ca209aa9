#!/usr/bin/python3
"""1,000 viewers of the results feed on a store of 100,000 kept matches (bench_make_store):
the whole program started on the store as the operator starts it (offscreen, web view on),
then 10 Node processes of 100 viewers of /ws?feed=results opened at once: how long until
every viewer has its kept matches, the size of that message, and the program's resident
memory and its peak (the kernel's high-water mark) before and after they went out.

Usage: run_results_viewers.py BUILD_DIR [VIEWERS]
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def memory_kib(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                figures[key] = int(value.split()[0])
    return figures["VmRSS"], figures["VmHWM"]


def main():
    build = sys.argv[1]
    viewers = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    processes = 10
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "viewers",
                          "results_viewers.js")
    with tempfile.TemporaryDirectory() as root:
        store = os.path.join(root, "results.sqlite")
        subprocess.run([os.path.join(build, "bench", "bench_make_store"), "sqlite:" + store,
                        "100000", "4000"], check=True)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_DATA_HOME=root,
                   XDG_CONFIG_HOME=root, XDG_STATE_HOME=root, XDG_CACHE_HOME=root)
        port = free_port()
        program = subprocess.Popen([os.path.join(build, "app", "tallivo"), "--database",
                                    "sqlite:" + store, "--listen", f"127.0.0.1:{port}"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        crowd = []
        try:
            # Loaded once /api/matches answers; at most a minute.
            for _ in range(600):
                try:
                    with urllib.request.urlopen(
                            f"http://127.0.0.1:{port}/api/matches?limit=1", timeout=1) as a:
                        if json.load(a)["matches"]:
                            break
                except OSError:
                    pass
                time.sleep(0.1)
            else:
                raise SystemExit("the program did not serve its kept matches")
            before, peak_before = memory_kib(program.pid)
            started = time.time() * 1000
            crowd = [subprocess.Popen(["node", script, str(port), str(viewers // processes)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                     for _ in range(processes)]
            lines = [c.stdout.readline().split() for c in crowd]
            if any(len(line) != 4 for line in lines):
                raise SystemExit(f"the viewers did not all get their matches: {lines}")
            last = max(float(line[3]) for line in lines)
            size = int(lines[0][1])
            after, peak = memory_kib(program.pid)
        finally:
            for c in crowd:
                c.stdin.close()
                c.wait(timeout=30)
            program.terminate()
            program.wait(timeout=30)
    print(f"{viewers} viewers of /ws?feed=results, 100,000 kept matches: every one had its "
          f"first message ({size / 1e3:.1f} kB) {(last - started) / 1e3:.2f} s after they "
          f"opened; resident {before / 1024:.1f} MiB before, {after / 1024:.1f} MiB after; "
          f"peak {peak_before / 1024:.1f} MiB before, {peak / 1024:.1f} MiB after")


if __name__ == "__main__":
    main()
