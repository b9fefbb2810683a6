#!/usr/bin/env python3
"""The start-up timeline of Veloria Display: where the time goes from the exec to the site's
first request and its first picture on the screen.

Runs one or more builds configured with -DVELORIA_STARTUP_TIMELINE=ON, which write a mark on
standard error at each step of the start (see src/base/startup_timeline.h), in turns, each
launch in a fresh temporary HOME with a store.json that switches the display on at start and
shows the kiosk benchmark's framed page from the loopback server; the display, the server and
the launches are run.py's. Beside the program's own marks, each launch gets two from outside:
the server's arrival of the first /framed request, and the first sample of the screen (one
pixel, read every 4 ms) that shows the framed page's colour. Prints a Markdown table: per mark,
the median (min-max) milliseconds after the exec over the launches, one column per build.

Usage: bench/kiosk/timeline.py [--launches N] [--period MS] LABEL=BUILD_DIR ...
(each BUILD_DIR a build folder holding src/veloria-display)
"""
import argparse
import collections
import statistics
import sys
import time
from pathlib import Path

from e2e_harness import TestHome, XServer
from launch import Launch, log
from probes import CLK_TCK, pid_start, tree_pids
from pages import PICTURE_COLOUR, PICTURE_POINT, bench_server
from screen_probe import FirstPicture

MARK = "veloria-timeline "
REQUEST = "server: first /framed request"
PICTURE = "screen: first picture of the site"


def launch_marks(binary, period, server, xserver, env=()):
    """One launch's marks: {name: ms after the exec}, a repeated mark numbered from its second
    time on ("call x (2)"); in the order they came."""
    args = argparse.Namespace(ours=binary, ours_before=None, ours_env=list(env))
    launch = Launch("ours", args, server, xserver, period)
    probe = FirstPicture(xserver.display, *PICTURE_POINT, PICTURE_COLOUR)
    marks = {}
    try:
        first = launch.wait_framed(1, 30)
        picture = probe.wait(10)
        time.sleep(1.0)  # the marks that follow the picture (the swap's report)
        if first is not None:
            marks[REQUEST] = (first[0] - launch.t_exec) * 1000.0
        if picture is not None:
            marks[PICTURE] = (picture - launch.t_exec) * 1000.0
        seen = collections.Counter()
        for line in launch.output_lines(MARK):
            micros, _, what = line[line.index(MARK) + len(MARK):].partition(" ")
            if len(what) > 90:
                what = what[:87] + "..."  # a data: address
            seen[what] += 1
            name = what if seen[what] == 1 else f"{what} ({seen[what]})"
            marks[name] = int(micros) / 1000.0 - launch.t_exec * 1000.0
        # When each process of the tree started, to the kernel's clock tick (10 ms): the
        # starttime counts from the boot, as the steady clock does on a machine that never slept.
        for pid in sorted(tree_pids(launch.tree), key=lambda p: pid_start(p) or 0):
            start = pid_start(pid)
            try:
                name = Path(f"/proc/{pid}/comm").read_text().strip()
            except OSError:
                continue
            if start is None or pid == launch.proc.pid:
                continue
            seen[f"process {name}"] += 1
            count = seen[f"process {name}"]
            label = f"process started: {name}" + (f" ({count})" if count > 1 else "")
            marks[label] = start / CLK_TCK * 1000.0 - launch.t_exec * 1000.0
    finally:
        probe.stop()
        launch.stop()
    return marks


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("builds", nargs="+", metavar="LABEL=BUILD_DIR")
    parser.add_argument("--launches", type=int, default=5, help="launches per build")
    parser.add_argument("--period", type=int, default=1000, help="the display's period, ms")
    parser.add_argument("--env", action="append", default=[], metavar="VAR=VALUE",
                        help="an environment variable for every launch (repeatable)")
    parser.add_argument("--pause", type=float, default=2.0, help="seconds between launches")
    options = parser.parse_args()
    builds = []
    for item in options.builds:
        label, _, folder = item.partition("=")
        binary = Path(folder).resolve() / "src" / "veloria-display"
        if not label or not binary.is_file():
            parser.error(f"{item}: not LABEL=BUILD_DIR with src/veloria-display in it")
        builds.append((label, binary))

    display_home = TestHome(prefix="veloria-timeline-x-")
    server = bench_server()
    xserver = XServer(display_home.env(), own_session=True)
    runs = {label: [] for label, _ in builds}
    try:
        xserver.start()
        xserver.start_session_bus()
        for i in range(options.launches):
            for label, binary in builds:
                time.sleep(options.pause)
                marks = launch_marks(binary, options.period, server, xserver, options.env)
                log(f"launch {i + 1}/{options.launches} {label}: request "
                    f"{marks.get(REQUEST, float('nan')):.0f} ms, picture "
                    f"{marks.get(PICTURE, float('nan')):.0f} ms")
                runs[label].append(marks)
    finally:
        xserver.stop()
        server.stop()
        display_home.remove()

    # The marks in the order of the first build's medians.
    names = {}
    for label, _ in builds:
        for marks in runs[label]:
            for name, ms in marks.items():
                names.setdefault(name, []).append(ms)
    order = sorted(names, key=lambda n: statistics.median(names[n]))
    print(f"Milliseconds after the exec, median (min-max) of {options.launches} launches, "
          f"period {options.period} ms, on {len(__import__('os').sched_getaffinity(0))} cores.\n")
    print("| mark | " + " | ".join(label for label, _ in builds) + " |")
    print("|---|" + "---|" * len(builds))
    for name in order:
        cells = []
        for label, _ in builds:
            values = [m[name] for m in runs[label] if name in m]
            cells.append(f"{statistics.median(values):.0f} ({min(values):.0f}-{max(values):.0f})"
                         if values else "")
        print(f"| {name} | " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
