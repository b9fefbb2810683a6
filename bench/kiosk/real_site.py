#!/usr/bin/env python3
"""Kiosk benchmark on a real site: a live dashboard (netdata, Prometheus) instead of run.py's page.

Two modes, each on an address of a server that runs on this machine's loopback:

  playing  ours against Chromium (and optionally ours before and the bare engine), launches
           alternating, each showing the site for --minutes at --period: the process tree's CPU
           seconds per minute and its PSS (sampled: median and max)
  soak     ours alone for --minutes at --period: the tree's PSS and each web content process's
           every --sample seconds, the low and the swing of each window of --window-minutes,
           the renewals the program reports, and screenshots compared pairwise

Both take screenshots of the screen every --shot-every seconds and count the consecutive pairs
whose middle differs: a dashboard that plays differs almost always, a paused one shows identical
frames between reloads.

The launches, process-tree measurements and versions are run.py's (launch.py and probes.py
beside it, on the end-to-end tests' harness, tests/e2e/harness.py). Every program is given a
proxy on 127.0.0.1 that refuses and counts whatever the site asks of another address. See
README.md beside this file.
"""
import argparse
import datetime
import http.server
import ipaddress
import json
import math
import os
import shutil
import statistics
import sys
import threading
import time
import urllib.parse
from pathlib import Path

from e2e_harness import ServedOnLoopback, TestHome, XServer, images_differ
from launch import (PROGRAMS, RENEWAL_REPORT, Launch, add_program_options, check_programs, log,
                    program_list, versions)
from pages import bench_server
from probes import (CLK_TCK, MIB, foreign_sharers, pss_bytes, read_stat, tree_labels,
                    tree_memory, tree_pids, tree_unique_bytes, xvfb_cpu)
from report import fmt_range, fmt_ratio
from result_files import default_report, raw_file, raw_folder
from stats import summary

CHROMIUM_ARGS = ("--disable-notifications",)
# A web content process of either engine: WebKit's (labelled "page" or "site" by age by probes.py)
# and Chromium's renderers.
WEB_PROCESSES = ("WebKitWebProcess", "chromium renderer")


# ---------------------------------------------------------------------------------------------
# What the site asks of other addresses


class RefusingProxy(ServedOnLoopback):
    """An HTTP proxy on 127.0.0.1 that forwards nothing: it answers every request (a plain one
    with an absolute address, or a CONNECT for https) with 403 and logs (time.monotonic(), method,
    target). The programs are told to use it for everything but loopback, so a site's request to
    another address ends here instead of leaving the machine."""

    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def refuse(self):
                with proxy.lock:
                    proxy.entries.append((time.monotonic(), self.command, self.path))
                self.send_response(403)
                self.send_header("Content-Length", "0")
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True

            do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = do_CONNECT = refuse

        self.serve(Handler)

    def since(self, start, end=None):
        with self.lock:
            return [(m, t) for when, m, t in self.entries
                    if when >= start and (end is None or when <= end)]

    def environment(self):
        """The variables that send every program's traffic for other addresses here."""
        address = self.url("")
        return {"http_proxy": address, "https_proxy": address, "HTTP_PROXY": address,
                "HTTPS_PROXY": address, "no_proxy": "127.0.0.1,localhost,::1",
                "NO_PROXY": "127.0.0.1,localhost,::1"}

    def chromium_args(self):
        # Chromium never sends loopback addresses through a proxy.
        return (f"--proxy-server={self.url('')}",)


def refused_hosts(entries):
    """{host: count} of refused requests."""
    hosts = {}
    for method, target in entries:
        host = target.split(":", 1)[0] if method == "CONNECT" else \
            (urllib.parse.urlsplit(target).hostname or target)
        hosts[host] = hosts.get(host, 0) + 1
    return hosts


def is_loopback(url):
    host = urllib.parse.urlsplit(url).hostname or ""
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


# ---------------------------------------------------------------------------------------------
# Watching one launch


def web_process_memory(tree):
    """{"label pid": PSS MiB} of each web content process of the tree."""
    out = {}
    for pid, label in tree_labels(tree).items():
        if label.startswith(WEB_PROCESSES):
            out[f"{label} {pid}"] = pss_bytes(pid) / MIB
    return out


class CpuLedger:
    """CPU seconds of a tree that renews its processes: the last seen utime+stime of every
    process ever seen in it (by pid and start time). A web content process that is renewed ends
    and takes its time with it (its reaper is not always a process of the tree), so the tree's
    reaped-children counters cannot be relied on; read often, the ledger loses only what a
    process used since the last reading."""

    def __init__(self, tree):
        self.tree, self.seen = tree, {}

    def read(self):
        for pid in tree_pids(self.tree):
            try:
                _, own, _reaped, start = read_stat(pid)
            except (OSError, ValueError, IndexError):
                continue
            self.seen[(pid, start)] = own
        return sum(self.seen.values()) / CLK_TCK


def middle(width, height):
    """The middle quarter of the screen (x, y, w, h): clear of edges, bars and the cursor."""
    return (width // 4, height // 4, width // 2, height // 2)


class Screenshots:
    """Screenshots of the whole screen compared with the one before over the middle of the
    screen; keeps the first, the one nearest `middle_index` and the last as PNGs in `keep_dir`
    named `prefix-first.png` and so on, and throws the others away. The kept ones are named as
    seen from the report, which sits beside `keep_dir`."""

    def __init__(self, launch, folder, keep_dir, prefix, middle_index, region):
        self.launch, self.folder, self.region = launch, folder, region
        self.keep_dir, self.prefix, self.middle_index = keep_dir, prefix, middle_index
        self.folder.mkdir(parents=True, exist_ok=True)
        self.count, self.previous, self.pairs, self.kept = 0, None, [], {}

    def take(self, t_s):
        path = self.folder / f"shot-{self.count}.png"
        try:
            self.launch.program.screenshot(path)
        except AssertionError:
            return
        if self.previous is not None:
            try:
                pixels = images_differ(self.launch.program.xserver.env(), self.previous[1], path,
                                       self.region)
            except (ValueError, IndexError):
                pixels = None
            self.pairs.append({"t_s": t_s, "pixels": pixels})
        if self.count == 0:
            self.keep("first", path)
        elif self.count == self.middle_index:
            self.keep("middle", path)
        if self.previous is not None and self.previous[0] not in (0, self.middle_index):
            self.previous[1].unlink(missing_ok=True)
        self.previous = (self.count, path)
        self.count += 1

    def keep(self, name, path):
        self.keep_dir.mkdir(parents=True, exist_ok=True)
        target = self.keep_dir / f"{self.prefix}-{name}.png"
        shutil.copyfile(path, target)
        self.kept[name] = str(target.relative_to(self.keep_dir.parent))

    def finish(self):
        if self.previous is not None and self.count > 1:
            self.keep("last", self.previous[1])

    def summary(self):
        judged = [p for p in self.pairs if p["pixels"] is not None]
        differing = [p for p in judged if p["pixels"] > 0]
        return {"shots": self.count, "pairs": len(judged), "pairs_differing": len(differing),
                "median_pixels_differing": statistics.median([p["pixels"] for p in differing])
                if differing else 0, "kept": self.kept}


def watch(launch, args, xserver, minutes, keep_prefix):
    """Shows the site for `minutes` after the warm-up: samples the tree every `sample` s (PSS,
    each web content process's PSS, CPU, the memory counted alone) and takes a screenshot every
    `shot_every` s. Returns the launch's record."""
    result = {"program": launch.kind, "ok": False, "command": launch.cmd, "samples": [],
              "loadavg_before": os.getloadavg()[0]}
    start = launch.t_exec + args.warmup
    while time.monotonic() < start and launch.alive():
        time.sleep(0.2)
    if not launch.alive():
        result["error"] = f"ended during the warm-up (exit {launch.proc.returncode})"
        result["output"] = launch.output_tail()
        return result
    end = start + minutes * 60.0
    shots = None
    if args.shot_every > 0:
        shots = Screenshots(launch, launch.home.root / "shots", raw_folder(args.output),
                            keep_prefix, int(minutes * 60 / args.shot_every) // 2,
                            middle(args.width, args.height))
    x0 = xvfb_cpu(xserver)
    ledger = CpuLedger(launch.tree)
    next_sample = next_shot = start
    while True:
        now = time.monotonic()
        if not launch.alive():
            result["error"] = f"ended after {(now - start) / 60:.1f} min of the window"
            break
        cpu = ledger.read()
        last = now >= end
        if now >= next_sample or last:
            pss, by_label, _private, _dirty = tree_memory(launch.tree)
            sample = {"t_s": now - start, "pss_mib": pss / MIB, "cpu_s": cpu,
                      "by_process_mib": {k: v / MIB for k, v in by_label.items()},
                      "web_mib": web_process_memory(launch.tree),
                      "alone_mib": tree_unique_bytes(launch.tree) / MIB,
                      "foreign": len(foreign_sharers(launch.tree)),
                      "processes": len(tree_pids(launch.tree)),
                      "renewals": len(launch.output_lines(RENEWAL_REPORT))}
            result["samples"].append(sample)
            log(f"  {launch.kind} {sample['t_s'] / 60:4.1f} min: PSS {sample['pss_mib']:.1f} MiB, "
                f"CPU {cpu:.1f} s, web " + ", ".join(f"{v:.0f}" for v in
                                                      sample["web_mib"].values()))
            next_sample += args.sample
        if last:
            break
        if shots is not None and now >= next_shot:
            shots.take(now - start)
            next_shot += args.shot_every
        wake = min(next_sample, end, next_shot if shots is not None else end)
        time.sleep(max(0.0, min(wake - time.monotonic(), 1.0)))
    result["xvfb_cpu_s_per_min"] = (xvfb_cpu(xserver) - x0) / minutes
    samples = result["samples"]
    if len(samples) >= 2:
        span = (samples[-1]["t_s"] - samples[0]["t_s"]) / 60.0
        result["minutes"] = span
        result["cpu_s_per_min"] = (samples[-1]["cpu_s"] - samples[0]["cpu_s"]) / span
        # CPU of each whole minute of the window, from the samples nearest its ends.
        per_minute = []
        for m in range(int(span + 0.05)):  # a last sample a moment early still ends a minute
            a = min(samples, key=lambda s: abs(s["t_s"] - m * 60))
            b = min(samples, key=lambda s: abs(s["t_s"] - (m + 1) * 60))
            if b["t_s"] > a["t_s"]:
                per_minute.append((b["cpu_s"] - a["cpu_s"]) * 60 / (b["t_s"] - a["t_s"]))
        result["cpu_s_by_minute"] = per_minute
        pss = [s["pss_mib"] for s in samples]
        result["pss_median_mib"], result["pss_max_mib"] = statistics.median(pss), max(pss)
        result["alone_median_mib"] = statistics.median(s["alone_mib"] for s in samples)
        result["foreign_max"] = max(s["foreign"] for s in samples)
    if shots is not None:
        shots.finish()
        result["shots"] = shots.summary()
        result["shot_pairs"] = shots.pairs
    renewals = launch.output_lines(RENEWAL_REPORT)
    result["renewals"], result["renewal_lines"] = len(renewals), renewals
    result["ok"] = "error" not in result and len(samples) >= 2
    return result


def launch_and_watch(kind, args, xserver, server, proxy, minutes, keep_prefix):
    chromium_args = CHROMIUM_ARGS + proxy.chromium_args()
    launch = Launch(kind, args, server, xserver, args.period * 1000, site=args.real_site,
                    env=proxy.environment(), chromium_args=chromium_args)
    try:
        result = watch(launch, args, xserver, minutes, keep_prefix)
    finally:
        launch.stop()
    refused = proxy.since(launch.t_exec)
    result["refused"] = len(refused)
    result["refused_hosts"] = refused_hosts(refused)
    return result


# ---------------------------------------------------------------------------------------------
# Figures


def window_count(samples, span):
    """How many windows of `span` seconds the samples cover; the last sample, taken at the end
    of the run, closes the last window instead of opening one of its own."""
    end = max((s["t_s"] for s in samples), default=0.0)
    return max(1, math.ceil(end / span - 0.01))


def window_of(t_s, span, count):
    return min(int(t_s // span), count - 1)


def windows(samples, minutes):
    """The samples cut into windows of `minutes`: for each its start (min), the tree's lowest
    PSS and swing (max - min), and per web content process its lowest PSS and swing."""
    out = []
    span = minutes * 60.0
    count = window_count(samples, span)
    for i in range(count):
        inside = [s for s in samples if window_of(s["t_s"], span, count) == i]
        if not inside:
            continue
        pss = [s["pss_mib"] for s in inside]
        web = {}
        for key in sorted({k for s in inside for k in s["web_mib"]}):
            values = [s["web_mib"][key] for s in inside if key in s["web_mib"]]
            web[key] = {"low": min(values), "swing": max(values) - min(values),
                        "samples": len(values)}
        out.append({"start_min": i * minutes, "samples": len(inside), "low": min(pss),
                    "swing": max(pss) - min(pss), "web": web})
    return out


def pairs_by_window(pairs, samples, minutes):
    span = minutes * 60.0
    count = window_count(samples, span)
    out = {}
    for p in pairs:
        if p["pixels"] is None:
            continue
        i = window_of(p["t_s"], span, count)
        seen, differing = out.get(i, (0, 0))
        out[i] = (seen + 1, differing + (p["pixels"] > 0))
    return out


def shots_cell(r):
    s = r.get("shots")
    if not s:
        return "n/a"
    return f"{s['pairs_differing']}/{s['pairs']}"


def header(args, info, what):
    return [
        f"# Kiosk benchmark on a real site ({what}), {datetime.datetime.now():%Y-%m-%d %H:%M}",
        "",
        f"- Site: {args.label}, `{args.real_site}`; refresh period {args.period:g} s; "
        f"{args.minutes:g} min per launch after a warm-up of {args.warmup:g} s.",
        f"- Machine: {info['nproc']} cores, load average {info['load_start']:.2f} at the start, "
        f"{info['load_end']:.2f} at the end.",
        f"- Display: Xvfb {args.width}x{args.height}x24, openbox, a private D-Bus session bus; "
        "every program's requests for other addresses go to a refusing proxy on 127.0.0.1.",
        *[f"- {PROGRAMS[k]}: {v}" for k, v in info["versions"].items()
          if k in args.programs],
        f"- Samples of the process tree every {args.sample:g} s; a screenshot every "
        f"{args.shot_every:g} s, consecutive pairs compared over the middle quarter of the "
        "screen.",
        f"- Command: `{info['command']}`",
        "",
    ]


def playing_report(args, results, info):
    kinds = [k for k in ("ours", "before", "engine", "chromium") if k in args.programs]
    ok = {k: [r for r in results if r["program"] == k and r.get("ok")] for k in kinds}
    rows = [
        ("cpu", "CPU of the process tree (s per minute)", lambda r: r["cpu_s_per_min"], 2),
        ("cpu_min", "Its quietest minute (s)", lambda r: min(r["cpu_s_by_minute"]), 2),
        ("cpu_max", "Its busiest minute (s)", lambda r: max(r["cpu_s_by_minute"]), 2),
        ("pss", "PSS of the tree, median of the samples (MiB)", lambda r: r["pss_median_mib"], 1),
        ("pss_max", "PSS of the tree, highest sample (MiB)", lambda r: r["pss_max_mib"], 1),
        ("alone", "Memory counted alone, median (MiB)", lambda r: r["alone_median_mib"], 1),
        ("xvfb", "Xvfb CPU, not in the tree (s per minute)", lambda r: r["xvfb_cpu_s_per_min"], 2),
        ("foreign", "Other processes mapping an engine's code (max)",
         lambda r: r["foreign_max"], 0),
        ("renewals", "Renewals reported", lambda r: r["renewals"], 0),
        ("refused", "Requests for other addresses, refused", lambda r: r["refused"], 0),
    ]
    ratio_cols = [k for k in kinds if k != "ours"] if "ours" in kinds else []
    lines = ["| Measure | " + " | ".join(PROGRAMS[k] for k in kinds) +
             "".join(f" | ours / {k}" for k in ratio_cols) + " |",
             "|---|" + "---:|" * (len(kinds) + len(ratio_cols))]
    for key, title, getter, digits in rows:
        stats = {}
        for k in kinds:
            values = []
            for r in ok[k]:
                try:
                    values.append(getter(r))
                except (KeyError, ValueError):
                    pass
            stats[k] = summary(values)
        ratios = [fmt_ratio(stats["ours"], stats[k]) if key in ("cpu", "pss", "pss_max")
                  else "" for k in ratio_cols]
        lines.append(f"| {title} | " + " | ".join(
            [fmt_range(stats[k], digits) for k in kinds] + ratios) + " |")
    lines.append("| Screenshot pairs that differ (per launch) | " + " | ".join(
        ", ".join(shots_cell(r) for r in ok[k]) or "n/a" for k in kinds) +
        " |" * (len(ratio_cols) + 1))
    lines.append("| Launches measured / started | " + " | ".join(
        f"{len(ok[k])}/{len([r for r in results if r['program'] == k])}" for k in kinds) +
        " |" * (len(ratio_cols) + 1))
    text = header(args, info, "playing") + [
        f"Launches alternate, {args.runs} per program, each in a fresh temporary HOME. Cells: "
        "median (min–max) over the launches. CPU per minute is the tree's CPU time over the "
        "window divided by its length.", "", *lines, "", "## Launches", ""]
    for n, r in enumerate(results, 1):
        if not r.get("ok"):
            text.append(f"{n}. {r['program']}: **failed**: {r.get('error')}")
            continue
        text.append(f"{n}. {r['program']}: {r['cpu_s_per_min']:.2f} CPU s/min (minutes "
                    + ", ".join(f"{v:.1f}" for v in r["cpu_s_by_minute"]) +
                    f"), PSS median {r['pss_median_mib']:.1f} MiB, max {r['pss_max_mib']:.1f}, "
                    f"screenshot pairs differing {shots_cell(r)}"
                    + (f", picture {r['shots']['kept']['middle']}"
                       if r.get("shots", {}).get("kept", {}).get("middle") else "")
                    + (f"; refused {r['refused_hosts']}" if r["refused"] else "") + ".")
    return "\n".join(text) + "\n"


def soak_report(args, r, info):
    text = header(args, info, "soak")
    if not r.get("samples"):
        return "\n".join(text + [f"**Failed**: {r.get('error')}", "", r.get("output", "")]) + "\n"
    wins = windows(r["samples"], args.window_minutes)
    pairs = pairs_by_window(r.get("shot_pairs", []), r["samples"], args.window_minutes)
    web = sorted({k for w in wins for k in w["web"]})
    lines = ["| Window (min) | Samples | Tree: low | Tree: swing | Pairs differing | " +
             " | ".join(f"{k}: low / swing" for k in web) + " |",
             "|---|" + "---:|" * (4 + len(web))]
    for i, w in enumerate(wins):
        seen, differing = pairs.get(i, (0, 0))
        cells = [f"{w['web'][k]['low']:.1f} / {w['web'][k]['swing']:.1f}" if k in w["web"]
                 else "–" for k in web]
        lines.append(f"| {w['start_min']:g}–{w['start_min'] + args.window_minutes:g} | "
                     f"{w['samples']} | {w['low']:.1f} | {w['swing']:.1f} | "
                     f"{differing}/{seen} | " + " | ".join(cells) + " |")
    s = r.get("shots", {})
    text += [
        f"- Tree {'stayed up' if r.get('ok') else 'ended: ' + str(r.get('error'))}; "
        f"{len(r['samples'])} samples; PSS median {r.get('pss_median_mib', 0):.1f} MiB, "
        f"highest {r.get('pss_max_mib', 0):.1f} MiB; counted alone, median "
        f"{r.get('alone_median_mib', 0):.1f} MiB; up to {r.get('foreign_max', 0)} other "
        "processes mapping an engine's code.",
        f"- CPU of the tree: {r.get('cpu_s_per_min', float('nan')):.2f} s per minute.",
        f"- Screenshot pairs that differ: {s.get('pairs_differing', 0)} of {s.get('pairs', 0)} "
        f"(median {s.get('median_pixels_differing', 0):g} pixels of a differing pair); kept: "
        + ", ".join(s.get("kept", {}).values()) + ".",
        f"- Renewals reported: {r['renewals']}" + (":" if r["renewals"] else "."),
        *[f"  - `{line}`" for line in r["renewal_lines"]],
        f"- Requests for other addresses, refused: {r['refused']}"
        + (f" ({r['refused_hosts']})" if r["refused"] else "") + ".",
        "",
        f"## PSS by window of {args.window_minutes:g} minutes (MiB)",
        "",
        "The lowest sample of each window and its swing (highest minus lowest), for the whole "
        "process tree and for each web content process (named by its pid; \"page\" the first "
        "one started, \"site\" the later ones). Pairs: consecutive screenshots whose middle "
        "differs, of those compared in the window.",
        "",
        *lines,
        "",
    ]
    return "\n".join(text)


# ---------------------------------------------------------------------------------------------


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    p.add_argument("--real-site", required=True, metavar="URL",
                   help="the address shown; on 127.0.0.1, localhost or ::1 only")
    p.add_argument("--mode", choices=("playing", "soak"), required=True)
    p.add_argument("--label", default="site", help="the site's name in the report and its file")
    p.add_argument("--minutes", type=float, default=None,
                   help="minutes measured per launch (default: playing 10, soak 30)")
    p.add_argument("--period", type=float, default=60.0, help="refresh period, seconds")
    p.add_argument("--runs", type=int, default=2, help="playing: launches per program")
    p.add_argument("--programs", default="ours,chromium",
                   help="playing: comma-separated subset of ours,before,engine,chromium")
    p.add_argument("--warmup", type=float, default=30.0,
                   help="seconds from the exec to the start of the measured window")
    p.add_argument("--sample", type=float, default=30.0, help="seconds between samples")
    p.add_argument("--shot-every", type=float, default=5.0,
                   help="seconds between screenshots; 0: none")
    p.add_argument("--window-minutes", type=float, default=5.0,
                   help="soak: length of the windows of the lows and swings")
    add_program_options(p)
    p.add_argument("--ours-env", action="append", default=[], metavar="VAR=VALUE",
                   help="an environment variable for ours (repeatable)")
    p.add_argument("--pause", type=float, default=2.0, help="seconds between launches")
    p.add_argument("--width", type=int, default=1280)
    p.add_argument("--height", type=int, default=800)
    p.add_argument("--output", type=Path, default=None,
                   help="report file; default bench/results/kiosk-YYYY-MM-DD-MODE-LABEL.md; "
                   "the raw figures and the screenshots kept go to raw/ beside it")
    args = p.parse_args(argv)
    if not is_loopback(args.real_site):
        p.error("--real-site must be an address on 127.0.0.1, localhost or ::1")
    args.programs = ["ours"] if args.mode == "soak" else program_list(p, args.programs)
    if args.minutes is None:
        args.minutes = 10.0 if args.mode == "playing" else 30.0
    check_programs(p, args)
    args.engine_sandbox = False  # what the launches and versions read
    if args.output is None:
        args.output = default_report(f"{args.mode}-{args.label}")
    return args


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    args = parse_args(argv)
    info = {"nproc": os.cpu_count(), "load_start": os.getloadavg()[0],
            "command": " ".join(["bench/kiosk/real_site.py"] + argv)}
    display_home = TestHome(prefix="veloria-kiosk-x-")
    server = bench_server()  # the wrapper page of the engine and Chromium
    proxy = RefusingProxy().start()
    xserver = XServer(display_home.env(), args.width, args.height, own_session=True)
    results, interrupted = [], False
    try:
        xserver.start()
        xserver.start_session_bus()
        info["versions"] = versions(args, xserver)
        stem = args.output.with_suffix("").name
        if args.mode == "playing":
            for i in range(args.runs):
                for kind in args.programs:
                    time.sleep(args.pause)
                    log(f"launch {i + 1}/{args.runs}: {kind} on {args.real_site}")
                    r = launch_and_watch(kind, args, xserver, server, proxy, args.minutes,
                                         f"{stem}-{kind}-{i + 1}")
                    results.append(r)
                    log(f"  {r.get('cpu_s_per_min', float('nan')):.2f} CPU s/min, PSS median "
                        f"{r.get('pss_median_mib', float('nan')):.1f} MiB, pairs differing "
                        f"{shots_cell(r)}" + ("" if r.get("ok") else f"; {r.get('error')}"))
        else:
            log(f"soak: ours on {args.real_site} for {args.minutes:g} min")
            results.append(launch_and_watch("ours", args, xserver, server, proxy, args.minutes,
                                            stem))
    except KeyboardInterrupt:
        interrupted = True
        log("interrupted: reporting what was measured")
    finally:
        xserver.stop()
        server.stop()
        proxy.stop()
        display_home.remove()
    info["load_end"] = os.getloadavg()[0]
    # The raw figures first: a run of half an hour is not lost to a fault in the report.
    args.output.parent.mkdir(parents=True, exist_ok=True)
    raw = raw_file(args.output)
    raw.parent.mkdir(parents=True, exist_ok=True)
    raw.write_text(json.dumps({"info": info, "args": {k: str(v) for k, v in vars(args).items()},
                               "launches": results}, indent=1), encoding="utf-8")
    if args.mode == "playing":
        report = playing_report(args, results, info)
    else:
        report = soak_report(args, results[0] if results else {"samples": []}, info)
    print()
    print(report)
    args.output.write_text(report, encoding="utf-8")
    log(f"wrote {args.output} and {raw.relative_to(args.output.parent)}")
    return 1 if interrupted else 0


if __name__ == "__main__":
    sys.exit(main())
