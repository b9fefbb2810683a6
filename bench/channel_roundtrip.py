#!/usr/bin/env python3
"""Round trip of a command from the page to the native side and back, measured in the page over
COUNT sequential calls in the real window under Xvfb. The page's clock
ticks in whole milliseconds, so the page times batches of BATCH calls and reports each batch's
mean; the percentiles are over those batch means. Uses the end-to-end tests' build of the program
(the tests' own page).

Usage: bench/channel_roundtrip.py [--call version|get|set|save] [--count N] [--batch N]
(build folder: $VELORIA_BUILD_DIR or build/)

  version  plugin:app|version, a trivial command (the default)
  get      plugin:store|get of a key of the settings store
  set      plugin:store|set of a small value
  save     plugin:store|save, which rewrites the store's file (fsync included)
"""
import argparse
import json
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import TEST_PROGRAM, LoopbackServer, Program, TestHome, XServer, wait_for  # noqa: E402


CALLS = {
    "version": ("plugin:app|version", {}),
    "get": ("plugin:store|get", {"rid": "$rid", "key": "server"}),
    "set": ("plugin:store|set", {"rid": "$rid", "key": "bench", "value": "a small value"}),
    "save": ("plugin:store|save", {"rid": "$rid"}),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--call", choices=sorted(CALLS), default="version")
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--batch", type=int, default=20)
    options = parser.parse_args()
    count, batch = options.count, options.batch
    command, args = CALLS[options.call]
    home = TestHome()
    xserver = XServer(home.env()).start()
    web = LoopbackServer().start()
    program = None
    try:
        folder = home.config / "de.quendrel.veloria-display"
        folder.mkdir(parents=True)
        (folder / "e2e.json").write_text(json.dumps(
            {"server": web.url("").rstrip("/"), "scenario": "roundtrip", "count": count,
             "batch": batch, "command": command, "args": args}))
        program = Program(xserver, home, TEST_PROGRAM).start()
        body = wait_for(lambda: (web.log.bodies("/report/roundtrip") or [None])[0],
                        timeout=600, what="the measurements")
        times = sorted(json.loads(body))
        def pct(p):
            return times[min(len(times) - 1, int(p / 100 * len(times)))]
        print(f"{command}: {count} calls in {len(times)} batches of {batch}; per call:")
        print(f"p50: {pct(50):.3f} ms  p90: {pct(90):.3f} ms  p99: {pct(99):.3f} ms  "
              f"max: {times[-1]:.3f} ms  mean: {statistics.fmean(times):.3f} ms")
    finally:
        if program:
            program.stop()
        web.stop()
        xserver.stop()
        home.remove()


if __name__ == "__main__":
    main()
