#!/usr/bin/env python3
"""Threads of the program's main process once it has settled: starts build/src/veloria-display
(the display page, a fresh HOME) in a private X server, waits WAIT seconds after its window
appears, prints how many threads the main process has and their names (/proc/PID/task/*/comm),
then ends it with SIGTERM. The web engine's own processes are not counted. With --autostart the
display is on from the start, showing a page of a loopback server at a one-second period.

Usage: bench/thread_count.py [--build DIR] [--wait SECONDS] [--session-bus] [--autostart]
(build folder: --build, else $VELORIA_BUILD_DIR, else build/)
"""
import argparse
import collections
import json
import os
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import BUILD, LoopbackServer, Program, TestHome, XServer  # noqa: E402


def thread_names(pid):
    names = []
    for task in sorted(Path(f"/proc/{pid}/task").iterdir(), key=lambda p: int(p.name)):
        try:
            names.append((task / "comm").read_text().strip())
        except (FileNotFoundError, ProcessLookupError):
            pass  # ended while being read
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=BUILD,
                        help="the build folder whose src/veloria-display runs")
    parser.add_argument("--wait", type=float, default=5.0,
                        help="seconds to wait after the window appears")
    parser.add_argument("--session-bus", action="store_true",
                        help="give the program a private D-Bus session bus, as a desktop has")
    parser.add_argument("--autostart", action="store_true",
                        help="switch the display on at start, showing a loopback page")
    options = parser.parse_args()
    binary = options.build.resolve() / "src" / "veloria-display"
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary} is missing: build that folder first")

    home = TestHome(prefix="veloria-threads-")
    xserver = XServer(home.env()).start()
    program = None
    server = None
    if options.autostart:
        server = LoopbackServer({"/site": ("text/html", "<!doctype html><body>site</body>")})
        server.start()
        home.write_settings(json.dumps({"url": server.url("/site"), "autostart": True,
                                        "intervalTime": 1000}))
    try:
        if options.session_bus:
            xserver.start_session_bus()
        program = Program(xserver, home, binary).start()
        program.wait_window(timeout=30)
        time.sleep(options.wait)
        if not program.alive():
            sys.exit(f"the program ended early: {program.stderr()}")
        names = thread_names(program.proc.pid)
        print(f"{binary}: {len(names)} threads in process {program.proc.pid} "
              f"{options.wait:g} s after the window appeared")
        for name, count in sorted(collections.Counter(names).items()):
            print(f"  {count:3d}  {name}")
        err = program.stderr()
        if err:
            print(f"standard error:\n{err}", end="" if err.endswith("\n") else "\n")
    finally:
        if program:
            program.stop()
        xserver.stop()
        if server:
            server.stop()
        home.remove()


if __name__ == "__main__":
    main()
