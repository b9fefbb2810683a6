#!/usr/bin/env python3
"""Kiosk benchmark: Veloria Display against the bare web engine and Chromium.

Up to four programs show the same framed page (served from a loopback HTTP server) and replace
its frame at the same refresh period:

  A   ours      veloria-display with a prepared store.json (autostart, url, intervalTime)
  A0  before    an earlier build of veloria-display (--ours-before), prepared the same way
  B   engine    WebKitGTK's MiniBrowser, full screen, on /wrapper.html?period=MS
  C   chromium  Chromium in kiosk mode on the same wrapper page

The launches alternate (A B C A B C ...), each in a fresh temporary HOME. Per launch we measure
start-up (exec to the first request of /framed), the PSS of the whole process tree after a settle
time, the reload cadence and the CPU time per reload over a window of ticks. Afterwards each
program runs one soak of many reloads at a short period, with the PSS sampled every few seconds.

Python 3 standard library only. Everything runs on 127.0.0.1 inside a private Xvfb display.
The display, the loopback server, the temporary HOMEs and the launches are the end-to-end tests'
harness (tests/e2e/harness.py). This file reads the command line and runs the launches and
soaks; the modules beside it do the rest: pages.py (the pages served), launch.py (starting and
stopping each program), probes.py (reading its process tree), measure.py (a launch, a soak),
stats.py, report.py and plot.py. See README.md beside this file.
"""
import argparse
import json
import os
import shlex
import signal
import subprocess
import sys
import time
from pathlib import Path

from e2e_harness import TestHome, XServer
from launch import add_program_options, check_programs, log, program_list, versions
from measure import END_SOAK, measure_launch, measure_soak
from pages import bench_server
from plot import soak_plot
from report import build_report
from result_files import default_report, raw_file, report_of_raw


def parse_args(argv, measuring=True):
    """The options of a run; `measuring=False` reads a finished run's recorded options, whose
    programs need not exist any more."""
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    add_program_options(p)
    p.add_argument("--programs", default="ours,engine,chromium",
                   help="comma-separated subset of ours,before,engine,chromium")
    p.add_argument("--launches", type=int, default=5, help="launches per program")
    p.add_argument("--period", type=int, default=1000, help="refresh period of the launches, ms")
    p.add_argument("--settle", type=float, default=5.0,
                   help="seconds after the first /framed request before the PSS sample")
    p.add_argument("--ticks", type=int, default=30,
                   help="reloads in each launch's cadence and CPU window")
    p.add_argument("--soak-reloads", type=int, default=3000, help="reloads per soak; 0: no soak")
    p.add_argument("--soak-period", type=int, default=200, help="refresh period of the soak, ms")
    p.add_argument("--soak-playlist", type=int, default=0, metavar="N",
                   help="ours shows N addresses of the framed page in turn in its soak, each "
                   "for the soak period (1000 ms at the least), so that every reload is a change "
                   "between items; 0: one address")
    p.add_argument("--soak-sample", type=float, default=30.0, help="seconds between PSS samples")
    p.add_argument("--soak-warmup", type=float, default=60.0,
                   help="seconds of soak before the samples that enter the growth fit")
    p.add_argument("--ours-env", action="append", default=[], metavar="VAR=VALUE",
                   help="an environment variable for ours (repeatable)")
    p.add_argument("--plot", type=Path, default=None,
                   help="also draw each soak's PSS against its reloads into this SVG file")
    p.add_argument("--startup-timeout", type=float, default=30.0)
    p.add_argument("--pause", type=float, default=2.0, help="seconds between launches")
    p.add_argument("--engine-sandbox", action="store_true",
                   help="run MiniBrowser with --enable-sandbox, as ours runs its web process")
    p.add_argument("--no-session-bus", dest="session_bus", action="store_false",
                   help="run without a D-Bus session bus (GLib then autolaunches one per "
                        "program that asks for it)")
    p.add_argument("--caching", choices=("no-store", "static"), default="no-store",
                   help="how the loopback server answers: every response `Cache-Control: "
                   "no-store`, or as a static file server (`Last-Modified`, no caching headers)")
    p.add_argument("--width", type=int, default=1280)
    p.add_argument("--height", type=int, default=800)
    p.add_argument("--quick", action="store_true",
                   help="development run: 2 launches, 20 ticks, a 100-reload soak sampled "
                        "every 5 s")
    p.add_argument("--output", type=Path, default=None,
                   help="report file; default bench/results/kiosk-YYYY-MM-DD.md "
                        "(-quick.md with --quick); the raw figures go to raw/ beside it")
    p.add_argument("--report-from", type=Path, default=None, metavar="RUN.json",
                   help="measure nothing: write the report (and the plot with --plot) of a "
                        "finished run again from its raw file, with this version's report; "
                        "--output defaults to the raw file's .md, beside its raw/ folder")
    if "--quick" in argv:
        # Smaller defaults; options given explicitly still win.
        p.set_defaults(launches=2, ticks=20, soak_reloads=100, soak_sample=5.0, soak_warmup=5.0)
    args = p.parse_args(argv)
    args.programs = program_list(p, args.programs)
    if args.report_from is not None and args.output is None:
        args.output = report_of_raw(args.report_from)
    if not measuring or args.report_from is not None:
        return args
    check_programs(p, args)
    if args.soak_playlist and args.soak_period < 1000:
        p.error("--soak-playlist needs a --soak-period of 1000 ms at the least: an item's time "
                "is 1 s to 24 h")
    if args.output is None:
        args.output = default_report("quick" if args.quick else "")
    return args


def write_plot(path, soaks):
    if path and soaks:
        path.write_text(soak_plot(soaks), encoding="utf-8")
        log(f"wrote {path}")


def report_again(args):
    """Writes the report of a finished run from its raw file, read with the run's own options."""
    raw = json.loads(args.report_from.read_text(encoding="utf-8"))
    info = raw["info"]
    run_args = parse_args(shlex.split(info["command"])[1:], measuring=False)
    report, _ = build_report(run_args, raw["launches"], raw["soaks"], info)
    args.output.write_text(report, encoding="utf-8")
    log(f"wrote {args.output}")
    write_plot(args.plot, raw["soaks"])
    return 0


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    if args.report_from is not None:
        return report_again(args)
    info = {"nproc": os.cpu_count(), "load_start": os.getloadavg()[0],
            "command": " ".join(["bench/kiosk/run.py"] + (sys.argv[1:] if argv is None else argv))}
    try:
        with open("/proc/meminfo") as f:
            info["mem_gib"] = int(f.readline().split()[1]) / 1024 / 1024
    except OSError:
        info["mem_gib"] = float("nan")
    try:
        info["nproc"] = int(subprocess.run(["nproc"], capture_output=True,
                                           text=True).stdout.strip())
    except (OSError, ValueError):
        pass

    # The X server, openbox and the session bus get a temporary HOME of their own.
    display_home = TestHome(prefix="veloria-kiosk-x-")
    server = bench_server(args.caching)
    xserver = XServer(display_home.env(), args.width, args.height, own_session=True)
    try:
        xserver.start()
        if args.session_bus:
            xserver.start_session_bus()
    except BaseException:
        xserver.stop()
        server.stop()
        display_home.remove()
        raise
    log(f"display {xserver.display}, server http://127.0.0.1:{server.port}"
        + (", private session bus" if args.session_bus else ", no session bus"))
    results, soaks = [], []
    interrupted = False
    # `kill -USR1` ends a soak early at its next sample and reports it as far as it came.
    signal.signal(signal.SIGUSR1, lambda *_: END_SOAK.set())
    try:
        info["versions"] = versions(args, xserver)
        for i in range(args.launches):
            for kind in args.programs:
                time.sleep(args.pause)
                log(f"launch {i + 1}/{args.launches}: {kind}")
                r = measure_launch(kind, args, server, xserver)
                results.append(r)
                if r.get("ok"):
                    log(f"  start-up {r['startup_ms']:.0f} ms, PSS {r['pss_mib']:.1f} MiB, "
                        f"cadence median {r['cadence']['median_ms']:.1f} ms worst dev "
                        f"{r['cadence']['worst_dev_ms']:.1f} ms, CPU/reload "
                        f"{r['cpu_per_reload_ms']:.1f} ms")
                else:
                    log(f"  failed: {r.get('error')}")
        if args.soak_reloads > 0:
            for kind in args.programs:
                time.sleep(args.pause)
                log(f"soak: {kind}, {args.soak_reloads} reloads at {args.soak_period} ms")
                s = measure_soak(kind, args, server, xserver)
                soaks.append(s)
                log(f"  growth {s.get('growth_mib_per_1000', float('nan')):+.2f} MiB per 1,000 "
                    f"reloads, up: {s.get('up')}")
    except KeyboardInterrupt:
        interrupted = True
        log("interrupted: reporting what was measured")
    finally:
        xserver.stop()
        server.stop()
        display_home.remove()
    info["load_end"] = os.getloadavg()[0]
    report, table = build_report(args, results, soaks, info)
    print()
    print(report)
    args.output.parent.mkdir(parents=True, exist_ok=True)
    args.output.write_text(report, encoding="utf-8")
    raw = raw_file(args.output)
    raw.parent.mkdir(parents=True, exist_ok=True)
    raw.write_text(json.dumps({"info": info, "args": {k: str(v) for k, v in vars(args).items()},
                               "launches": results, "soaks": soaks}, indent=1), encoding="utf-8")
    log(f"wrote {args.output} and {raw.relative_to(args.output.parent)}")
    write_plot(args.plot, soaks)
    return 1 if interrupted else 0


if __name__ == "__main__":
    sys.exit(main())
