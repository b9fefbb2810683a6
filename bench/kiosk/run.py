#!/usr/bin/env python3
"""Kiosk benchmark: Veloria Display against the bare web engine and Chromium.

Three programs show the same framed page (served from a loopback HTTP server) and replace its
frame at the same refresh period:

  A  ours      veloria-display with a prepared store.json (autostart, url, intervalTime)
  B  engine    WebKitGTK's MiniBrowser, full screen, on /wrapper.html?period=MS
  C  chromium  Chromium in kiosk mode on the same wrapper page

The launches alternate (A B C A B C ...), each in a fresh temporary HOME. Per launch we measure
start-up (exec to the first request of /framed), the PSS of the whole process tree after a settle
time, the reload cadence and the CPU time per reload over a window of ticks. Afterwards each
program runs one soak of many reloads at a short period, with the PSS sampled every few seconds.

Python 3 standard library only. Everything runs on 127.0.0.1 inside a private Xvfb display.
The display, the loopback server, the temporary HOMEs and the launches are the end-to-end tests'
harness (tests/e2e/harness.py). See README.md beside this file.
"""
import argparse
import array
import collections
import datetime
import json
import os
import shlex
import signal
import statistics
import subprocess
import sys
import time
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
from harness import REPO, LoopbackServer, Program, StaticFileServer, TestHome, XServer  # noqa: E402

DEFAULT_OURS = REPO / "build-bench" / "src" / "veloria-display"
DEFAULT_MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
DEFAULT_CHROMIUM = "/usr/bin/chromium"
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
PFN_MASK = (1 << 55) - 1
MIB = 1024.0 * 1024.0
# What ours writes when it renews its web content process because its memory has crept up.
RENEWAL_REPORT = "since it settled; renewing"

PROGRAMS = {
    "ours": "A ours (veloria-display)",
    "before": "A0 ours before (--ours-before)",
    "engine": "B bare engine (MiniBrowser)",
    "chromium": "C Chromium (kiosk)",
}

# The framed site: a small page with a little script, the same for every program.
FRAMED_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Framed</title>
<style>
html, body { margin: 0; height: 100%; }
body { display: flex; align-items: center; justify-content: center; flex-direction: column;
       background: #1d3557; color: #f1faee; font: 48px sans-serif; }
small { font-size: 20px; opacity: .8; }
</style></head>
<body><div>Veloria kiosk bench</div><small id="stamp"></small>
<script>document.getElementById("stamp").textContent = new Date().toISOString();</script>
</body></html>
"""

# The wrapper for the other two programs: frames /framed (or the address in `src`) full-window
# and replaces the iframe element every `period` ms, as the display page does with its keyed
# frame.
WRAPPER_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Wrapper</title>
<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }
iframe { display: block; border: 0; width: 100%; height: 100%; }
</style></head>
<body>
<script>
const query = new URLSearchParams(location.search);
const period = Number(query.get("period")) || 1000;
const site = query.get("src") || "/framed";
function tick() {
  const frame = document.createElement("iframe");
  frame.src = site;
  // The frame is all there is to see: it gets the focus, as a page shown on its own has it
  // (a dashboard may stop drawing while its window has no focus).
  frame.addEventListener("load", () => frame.contentWindow.focus());
  const old = document.querySelector("iframe");
  if (old) old.replaceWith(frame); else document.body.appendChild(frame);
}
tick();
setInterval(tick, period);
</script>
</body></html>
"""


def log(msg):
    print(f"[{time.strftime('%H:%M:%S')}] {msg}", flush=True)


# ---------------------------------------------------------------------------------------------
# Loopback HTTP server: the harness's, with the two pages


def bench_server(caching="no-store"):
    """The harness's loopback server answering /framed and /wrapper.html, each request logged
    with its time.monotonic() on arrival. With `caching` "no-store" every response is
    `Cache-Control: no-store`; with "static" the server answers as a plain static file server
    does (`Last-Modified` an hour ago, no caching headers, 304 to a conditional request)."""
    html = "text/html; charset=utf-8"
    if caching == "static":
        hour_ago = time.time() - 3600
        return StaticFileServer({"/framed": (html, FRAMED_PAGE, hour_ago),
                                 "/wrapper.html": (html, WRAPPER_PAGE, hour_ago)}).start()
    return LoopbackServer({"/framed": (html, FRAMED_PAGE),
                           "/wrapper.html": (html, WRAPPER_PAGE)}).start()


# ---------------------------------------------------------------------------------------------
# Process tree: PSS and CPU


def read_stat(pid):
    """(ppid, cpu ticks of the process itself, cpu ticks of its reaped children, starttime)."""
    with open(f"/proc/{pid}/stat", "rb") as f:
        data = f.read()
    rest = data[data.rindex(b")") + 2:].split()
    # rest[i] is field i+3 of proc(5): ppid 4, utime 14, stime 15, cutime 16, cstime 17, start 22
    return (int(rest[1]), int(rest[11]) + int(rest[12]), int(rest[13]) + int(rest[14]),
            int(rest[19]))


class Tree:
    """A launch's processes: the started process with all its descendants, plus the processes
    that left the tree (daemonized helpers reparented to init, such as Chromium's crash handler
    or an autolaunched D-Bus) but carry the launch's private HOME in their environment."""

    def __init__(self, pid, home):
        self.pid = pid
        self.marker = f"\0HOME={home}\0".encode()


def tree_pids(root):
    """The pids of a Tree (or of a pid and its descendants), as a list."""
    tree = root if isinstance(root, Tree) else Tree(root, "\0")
    children, tops = {}, [tree.pid]
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        pid = int(name)
        try:
            ppid = read_stat(pid)[0]
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(pid)
        if ppid == 1 and pid != tree.pid:
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if tree.marker in b"\0" + f.read():
                        tops.append(pid)
            except OSError:
                pass
    result, todo = [], list(tops)
    while todo:
        pid = todo.pop()
        if pid in result:
            continue
        if pid != tree.pid or os.path.exists(f"/proc/{pid}"):
            result.append(pid)
        todo.extend(children.get(pid, []))
    return result


def process_label(pid):
    """A short name for a process: the program's file name plus Chromium's process type."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        argv = []
    if not argv:
        try:
            with open(f"/proc/{pid}/comm") as f:
                return f.read().strip()
        except OSError:
            return "?"
    if len(argv) == 1 and " " in argv[0]:
        # Chromium's child processes rewrite their command line as one space-separated string.
        argv = argv[0].split()
    label = os.path.basename(argv[0])
    kind = sub = None
    for arg in argv[1:]:
        if arg.startswith("--type="):
            kind = arg[len("--type="):]
        elif arg.startswith("--utility-sub-type="):
            sub = arg.rsplit(".", 1)[-1]
    if kind:
        label += f" {kind}" + (f":{sub}" if sub else "")
    return label


def pss_bytes(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


def private_bytes(pid, fields=("Private_Clean:", "Private_Dirty:")):
    """The memory only this process maps (by default Private_Clean + Private_Dirty), in bytes."""
    total = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(fields):
                    total += int(line.split()[1]) * 1024
    except OSError:
        pass
    return total


def tree_labels(root):
    """{pid: label} of the tree. The engine's web content processes are told apart by age: the
    first one started shows the program's own page ("page"), later ones the site in views of its
    own ("site"; ours only: the others show the site in a frame of the page)."""
    pids = tree_pids(root)
    labels = {pid: process_label(pid) for pid in pids}
    web = sorted((pid for pid, label in labels.items() if label == "WebKitWebProcess"),
                 key=lambda pid: (pid_start(pid) or 0, pid))
    for n, pid in enumerate(web):
        labels[pid] += " page" if n == 0 else " site"
    return labels


def tree_memory(root):
    """Total PSS of the tree in bytes, a per-label breakdown of it, of the private memory and of
    the private memory written to (Private_Dirty: the heaps and whatever else the process
    wrote; unlike Private_Clean, it does not move when another process maps the same library
    files)."""
    total, by_label, private, dirty = 0, {}, {}, {}
    for pid, label in tree_labels(root).items():
        pss = pss_bytes(pid)
        total += pss
        by_label[label] = by_label.get(label, 0) + pss
        private[label] = private.get(label, 0) + private_bytes(pid)
        dirty[label] = dirty.get(label, 0) + private_bytes(pid, ("Private_Dirty:",))
    return total, by_label, private, dirty


def resident_pages(pid):
    """(physical frame numbers of the pages in the mappings that share pages with any other
    process, bytes of the mappings whose resident pages are all this process's own). Frame
    numbers come from /proc/PID/pagemap, which shows them to root only."""
    shared_ranges, own = [], 0
    vmas = []  # [lo, hi, rss kB, shared kB]
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                first = line.split(" ", 1)[0]
                if "-" in first and not first.endswith(":"):
                    lo, hi = first.split("-")
                    vmas.append([int(lo, 16), int(hi, 16), 0, 0])
                elif vmas and first == "Rss:":
                    vmas[-1][2] = int(line.split()[1])
                elif vmas and first in ("Shared_Clean:", "Shared_Dirty:"):
                    vmas[-1][3] += int(line.split()[1])
        for lo, hi, rss, shared in vmas:
            if shared:
                shared_ranges.append((lo, hi))
            else:
                own += rss
        frames = set()
        fd = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
        try:
            for lo, hi in shared_ranges:
                entries = array.array("Q")
                entries.frombytes(os.pread(fd, (hi - lo) // PAGE * 8, lo // PAGE * 8))
                frames.update(e & PFN_MASK for e in entries if e & PRESENT)
        finally:
            os.close(fd)
        frames.discard(0)
        return frames, own * 1024
    except OSError:
        return set(), 0


def tree_alone(root):
    """Resident memory of the tree counted as if nothing outside it shared its pages: the
    distinct physical pages mapped by its processes, in bytes, and per label the PSS computed
    among the tree's processes only. PSS divides a shared library's pages among every process
    on the machine that maps them, so other programs on the same engine (tests running beside
    the benchmark) lower it by tens of MiB; these figures do not move with them."""
    per_process, counts = [], collections.Counter()
    labels = tree_labels(root)
    for pid in labels:
        frames, own = resident_pages(pid)
        counts.update(frames)
        per_process.append((labels.get(pid, "?"), frames, own))
    by_label = {}
    for label, frames, own in per_process:
        share = own + sum(1.0 / counts[f] for f in frames) * PAGE
        by_label[label] = by_label.get(label, 0.0) + share
    return len(counts) * PAGE + sum(own for _, _, own in per_process), by_label


def tree_unique_bytes(root):
    return tree_alone(root)[0]


def foreign_sharers(root, needles=(b"libwebkit2gtk-4.1.so", b"/usr/lib/chromium/")):
    """Processes outside the tree that map the engines' code (they lower the tree's PSS), as
    "pid label" strings."""
    inside = set(tree_pids(root))
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in inside or int(name) == os.getpid():
            continue
        try:
            with open(f"/proc/{name}/maps", "rb") as f:
                maps = f.read()
        except OSError:
            continue
        if any(n in maps for n in needles):
            found.append(f"{name} {process_label(int(name))}")
    return found


def tree_cpu(root):
    """CPU seconds of the tree: for each live process its own utime+stime plus the times of its
    children that it has reaped (cutime+cstime). A process that ends inside a measuring window
    moves its time into its parent's reaped-children counters, so the difference of two samples
    stays correct while the parent lives; only processes reparented outside the tree are lost.
    Returns (total seconds, per-label seconds, {(pid, start): label})."""
    total, by_label, members = 0, {}, {}
    for pid, label in tree_labels(root).items():
        try:
            _, own, reaped, start = read_stat(pid)
        except (OSError, ValueError, IndexError):
            continue
        ticks = own + reaped
        total += ticks
        by_label[label] = by_label.get(label, 0.0) + ticks / CLK_TCK
        members[(pid, start)] = label
    return total / CLK_TCK, by_label, members


def pid_start(pid):
    try:
        return read_stat(pid)[3]
    except (OSError, ValueError, IndexError):
        return None


def xvfb_cpu(xserver):
    """CPU seconds of the X server so far."""
    try:
        _, own, reaped, _ = read_stat(xserver.xvfb.pid)
        return (own + reaped) / CLK_TCK
    except (OSError, ValueError, IndexError):
        return 0.0


# ---------------------------------------------------------------------------------------------
# One launch of one program


class Launch:
    """One program started through the harness in a fresh temporary HOME on the shared display,
    with its process tree and the /framed requests that arrived since it was executed.

    `site` is the address shown in place of the server's /framed (ours loads it, the wrapper
    page frames it), `env` adds environment variables for every program, `chromium_args` adds
    to Chromium's command line."""

    def __init__(self, kind, args, server, xserver, period_ms, site=None, env=None,
                 chromium_args=()):
        self.kind, self.server = kind, server
        common_env, env = dict(env or {}), {}
        self.home = TestHome(prefix=f"veloria-kiosk-{kind}-")
        # Every program finds its configuration folder in place, not only ours.
        self.home.config.mkdir(parents=True)
        self.wrapper = f"/wrapper.html?period={period_ms}"
        if site is not None:
            self.wrapper += "&src=" + urllib.parse.quote(site, safe="")
        if kind in ("ours", "before"):
            self.home.write_settings(json.dumps({
                "url": site or server.url("/framed"),
                "autostart": True,
                "intervalMin": f"{period_ms / 60000:g}",
                "intervalTime": period_ms,
            }))
            binary, argv = (args.ours if kind == "ours" else args.ours_before), []
            env = dict(item.split("=", 1) for item in args.ours_env)
        elif kind == "engine":
            binary, argv = args.minibrowser, ["--full-screen"]
            if args.engine_sandbox:
                argv.append("--enable-sandbox")
            argv.append(server.url(self.wrapper))
        elif kind == "chromium":
            profile = self.home.root / "chromium-profile"
            binary = args.chromium
            argv = ["--kiosk", f"--user-data-dir={profile}",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", "--no-first-run", "--disable-quic",
                    "--no-default-browser-check", "--password-store=basic", *chromium_args]
            if os.geteuid() == 0:
                argv.append("--no-sandbox")
            argv.append(server.url(self.wrapper))
        else:
            raise ValueError(kind)
        self.program = Program(xserver, self.home, binary, args=argv, with_stdout=True,
                               own_session=True, env={**common_env, **env})
        try:
            self.program.start()
        except OSError:
            self.home.remove()
            raise
        self.cmd = self.program.command
        self.t_exec = self.program.started_at
        self.proc = self.program.proc
        self.tree = Tree(self.proc.pid, self.home.home)

    def alive(self):
        return self.program.alive()

    def framed(self, since=None):
        """Arrival times of the /framed requests since `since` (default: the exec)."""
        return self.server.log.times("/framed", self.t_exec if since is None else since)

    def wait_framed(self, count, timeout, since=None):
        """Waits for `count` /framed requests since `since` (default: the exec); their times, or
        None on timeout or when the program ended."""
        return self.server.log.wait_count("/framed", count,
                                          self.t_exec if since is None else since,
                                          timeout, self.alive)

    def output_lines(self, needle):
        """The lines of the program's output that hold `needle`."""
        try:
            text = self.program.stderr_path.read_text(errors="replace")
        except OSError:
            return []
        return [line for line in text.splitlines() if needle in line]

    def output_tail(self, lines=8):
        try:
            text = self.program.stderr_path.read_text(errors="replace")
        except OSError:
            return ""
        return "\n".join(text.splitlines()[-lines:])

    def stop(self):
        """SIGTERM to the program, then SIGKILL to whatever is left of the tree it had (each by
        its pid, checked against its start time), then removes the temporary HOME."""
        members = []
        if self.alive():
            members = [(p, pid_start(p)) for p in tree_pids(self.tree)]
        self.program.stop(timeout=8)
        deadline = time.monotonic() + 3
        while True:
            left = [(p, s) for p, s in members if s is not None and pid_start(p) == s]
            if not left or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        for pid, start in left:
            if pid_start(pid) == start:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        self.home.remove()


# ---------------------------------------------------------------------------------------------
# Measurements


def percentile(values, q):
    values = sorted(values)
    if not values:
        return float("nan")
    k = (len(values) - 1) * q
    lo = int(k)
    hi = min(lo + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def cadence(times, period_ms):
    intervals = [(b - a) * 1000.0 for a, b in zip(times, times[1:])]
    return {
        "intervals_ms": intervals,
        "median_ms": statistics.median(intervals),
        "p95_ms": percentile(intervals, 0.95),
        "worst_dev_ms": max(abs(i - period_ms) for i in intervals),
    }


def measure_launch(kind, args, server, xserver):
    """One launch: start-up, PSS after the settle time, cadence and CPU over `ticks` reloads."""
    period = args.period
    launch = Launch(kind, args, server, xserver, period)
    result = {"program": kind, "ok": False, "loadavg_before": os.getloadavg()[0]}
    try:
        first = launch.wait_framed(1, args.startup_timeout)
        if first is None:
            result["error"] = "no request of /framed" + ("" if launch.alive() else
                                                          f" (exited {launch.proc.returncode})")
            result["output"] = launch.output_tail()
            return result
        t_first = first[0]
        result["startup_ms"] = (t_first - launch.t_exec) * 1000.0
        wrapper = server.log.times(launch.wrapper, launch.t_exec)
        if wrapper:
            result["wrapper_request_ms"] = (wrapper[0] - launch.t_exec) * 1000.0

        time.sleep(max(0.0, t_first + args.settle - time.monotonic()))
        if not launch.alive():
            result["error"] = "exited during the settle time"
            return result
        pss, pss_by, _private, _dirty = tree_memory(launch.tree)
        result["pss_mib"] = pss / MIB
        result["pss_by_mib"] = {k: v / MIB for k, v in pss_by.items()}
        alone, alone_by = tree_alone(launch.tree)
        result["alone_mib"] = alone / MIB
        result["alone_by_mib"] = {k: v / MIB for k, v in alone_by.items()}
        result["foreign_list"] = foreign_sharers(launch.tree)
        result["foreign"] = len(result["foreign_list"])
        result["processes"] = len(tree_pids(launch.tree))

        # The measuring window starts at the next tick and spans `ticks` reloads.
        start_count = len(launch.framed())
        times = launch.wait_framed(start_count + 1, period / 1000 * 5 + 5)
        if times is None:
            result["error"] = "reloads stopped before the measuring window"
            return result
        cpu0, cpu0_by, _ = tree_cpu(launch.tree)
        x0 = xvfb_cpu(xserver)
        k0 = len(times) - 1
        times = launch.wait_framed(k0 + 1 + args.ticks, args.ticks * period / 1000 * 2 + 10)
        if times is None:
            result["error"] = "reloads stopped inside the measuring window"
            return result
        cpu1, cpu1_by, _ = tree_cpu(launch.tree)
        x1 = xvfb_cpu(xserver)
        window = times[k0:k0 + 1 + args.ticks]
        result["cadence"] = cadence(window, period)
        result["cpu_per_reload_ms"] = (cpu1 - cpu0) * 1000.0 / args.ticks
        result["cpu_by_ms"] = {k: (v - cpu0_by.get(k, 0.0)) * 1000.0 / args.ticks
                               for k, v in cpu1_by.items()}
        result["xvfb_cpu_per_reload_ms"] = (x1 - x0) * 1000.0 / args.ticks
        pss_end, _, _, _ = tree_memory(launch.tree)
        result["pss_end_mib"] = pss_end / MIB
        result["alone_end_mib"] = tree_unique_bytes(launch.tree) / MIB
        result["foreign"] = max(result["foreign"], len(foreign_sharers(launch.tree)))
        result["alive"] = launch.alive()
        result["ok"] = result["alive"]
        if not result["ok"]:
            result["error"] = "process tree ended inside the measuring window"
        return result
    finally:
        result["command"] = launch.cmd
        launch.stop()


def linear_fit(xs, ys):
    n = len(xs)
    if n < 2:
        return float("nan")
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    if sxx == 0:
        return float("nan")
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx


def floor_fit(xs, ys, stretches=8):
    """Growth of the lows: the samples cut into `stretches` runs of equal length, the lowest
    sample of each, a least-squares line through those. A process whose garbage collector and
    caches swing it by tens of MiB between samples moves a line through every sample by more
    than a leak of a tenth of that would; its lows rise only when something is kept."""
    n = len(xs)
    if n < 2 * stretches:
        return float("nan")
    points = list(zip(xs, ys))
    lows = [min(points[i * n // stretches:(i + 1) * n // stretches], key=lambda p: p[1])
            for i in range(stretches)]
    return linear_fit([x for x, _ in lows], [y for _, y in lows])


def process_growth(soak, key="private_by_process_mib", fit_line=floor_fit):
    """Each kind of process's growth per 1,000 reloads of the memory the samples hold under
    `key`, over the samples after the warm-up (the last `fit_samples`); by default the growth of
    the lows of its private memory."""
    fit = soak["samples"][len(soak["samples"]) - soak.get("fit_samples", 0):]
    labels = sorted({k for s in fit for k in s.get(key, {})})
    return {k: fit_line([s["reloads"] for s in fit], [s[key].get(k, 0.0) for s in fit]) * 1000.0
            for k in labels}


def measure_soak(kind, args, server, xserver):
    """One long run at the soak period: PSS sampled every `soak_sample` s until `soak_reloads`
    reloads; memory growth per 1,000 reloads from a least-squares line after the warm-up."""
    period = args.soak_period
    launch = Launch(kind, args, server, xserver, period)
    result = {"program": kind, "ok": False, "period_ms": period, "samples": []}
    try:
        first = launch.wait_framed(1, args.startup_timeout)
        if first is None:
            result["error"] = "no request of /framed"
            result["output"] = launch.output_tail()
            return result
        t_first = first[0]
        expected = args.soak_reloads * period / 1000.0
        deadline = t_first + expected * 2 + 120
        initial = {(p, pid_start(p)): process_label(p) for p in tree_pids(launch.tree)}
        next_sample = t_first + min(args.settle, args.soak_sample)
        cpu_start = None
        up = True
        while True:
            now = time.monotonic()
            if next_sample > now:
                time.sleep(min(next_sample - now, 1.0))
                if not launch.alive():
                    up = False
                    break
                continue
            if not launch.alive():
                up = False
                break
            count = len(launch.framed(t_first))
            pss, by_label, private, dirty = tree_memory(launch.tree)
            cpu, _, _ = tree_cpu(launch.tree)
            sample = {"t_s": now - t_first, "reloads": count, "pss_mib": pss / MIB, "cpu_s": cpu,
                      "by_process_mib": {k: v / MIB for k, v in by_label.items()},
                      "private_by_process_mib": {k: v / MIB for k, v in private.items()},
                      "dirty_by_process_mib": {k: v / MIB for k, v in dirty.items()},
                      "renewals": len(launch.output_lines(RENEWAL_REPORT)),
                      "alone_mib": tree_unique_bytes(launch.tree) / MIB,
                      "foreign": len(foreign_sharers(launch.tree)),
                      "processes": len(tree_pids(launch.tree))}
            result["samples"].append(sample)
            if cpu_start is None and sample["t_s"] >= args.soak_warmup:
                cpu_start = sample
            log(f"  soak {kind}: {count} reloads, PSS {pss / MIB:.1f} MiB, alone "
                f"{sample['alone_mib']:.1f} MiB, {sample['processes']} processes, "
                f"{sample['foreign']} other engine processes")
            if count >= args.soak_reloads:
                break
            if now > deadline:
                result["error"] = "too slow: the reloads did not reach the target in time"
                break
            next_sample += args.soak_sample
            if count >= args.soak_reloads - (args.soak_sample * 1000 / period):
                # The last sample is taken at the target count.
                launch.wait_framed(args.soak_reloads, args.soak_sample + 5, t_first)
                next_sample = time.monotonic()

        times = launch.framed(t_first)
        result["reloads"] = len(times)
        result["duration_s"] = (times[-1] - t_first) if times else 0.0
        result["up"] = up and launch.alive()
        # The cadence leaves out the start-up (the page may create its first frame twice).
        steady = [t for t in times if t >= t_first + args.settle]
        if len(steady) > 2:
            c = cadence(steady, period)
            result["cadence"] = {k: v for k, v in c.items() if k != "intervals_ms"}
            result["max_gap_ms"] = max(c["intervals_ms"])
        final = {(p, pid_start(p)) for p in tree_pids(launch.tree)} if launch.alive() else set()
        result["ended_processes"] = sorted(label for key, label in initial.items()
                                           if key not in final)
        fit = [s for s in result["samples"] if s["t_s"] >= args.soak_warmup]
        result["fit_samples"] = len(fit)
        result["growth_mib_per_1000"] = linear_fit([s["reloads"] for s in fit],
                                                   [s["pss_mib"] for s in fit]) * 1000.0
        result["alone_growth_mib_per_1000"] = linear_fit([s["reloads"] for s in fit],
                                                         [s["alone_mib"] for s in fit]) * 1000.0
        # Which process grows: the same fit for each kind of process in the tree.
        labels = sorted({k for s in fit for k in s["by_process_mib"]})
        result["growth_by_process_mib_per_1000"] = {
            k: linear_fit([s["reloads"] for s in fit],
                          [s["by_process_mib"].get(k, 0.0) for s in fit]) * 1000.0
            for k in labels}
        private_labels = sorted({k for s in fit for k in s.get("private_by_process_mib", {})})
        result["private_growth_by_process_mib_per_1000"] = {
            k: linear_fit([s["reloads"] for s in fit],
                          [s["private_by_process_mib"].get(k, 0.0) for s in fit]) * 1000.0
            for k in private_labels}
        result["foreign_max"] = max((s["foreign"] for s in result["samples"]), default=0)
        # How far the tree rose above its level at the end of the warm-up (its settled level).
        if fit:
            result["settled_mib"] = fit[0]["pss_mib"]
            result["max_above_settled_mib"] = max(s["pss_mib"] for s in fit) - fit[0]["pss_mib"]
        result["renewals"] = len(launch.output_lines(RENEWAL_REPORT))
        last = result["samples"][-1] if result["samples"] else None
        if cpu_start and last and last["reloads"] > cpu_start["reloads"]:
            result["cpu_per_reload_ms"] = ((last["cpu_s"] - cpu_start["cpu_s"]) * 1000.0 /
                                           (last["reloads"] - cpu_start["reloads"]))
        result["ok"] = result["up"] and "error" not in result
        return result
    finally:
        result["command"] = launch.cmd
        launch.stop()


# ---------------------------------------------------------------------------------------------
# Report


def soak_plot(soaks, width=900, height=420):
    """An SVG line chart of each soak's PSS (MiB, solid) and memory counted alone (dashed)
    against its reloads. PSS falls while other programs on the same engine run beside the soak
    (shared pages are divided among more processes); the memory counted alone does not."""
    left, right, top, bottom = 70, 20, 30, 50
    points = [(s["program"], [(x["reloads"], x["pss_mib"]) for x in s["samples"]]) for s in soaks]
    points += [(s["program"] + " alone", [(x["reloads"], x["alone_mib"]) for x in s["samples"]])
               for s in soaks]
    xs = [r for _, p in points for r, _ in p] or [0, 1]
    ys = [m for _, p in points for _, m in p] or [0, 1]
    x_max = max(xs) or 1
    y_min, y_max = min(ys) - 5, max(ys) + 5

    def sx(v):
        return left + (width - left - right) * v / x_max

    def sy(v):
        return top + (height - top - bottom) * (1 - (v - y_min) / (y_max - y_min))

    colours = {"ours": "#c0392b", "before": "#e67e22", "engine": "#2c3e50",
               "chromium": "#27ae60"}
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<line x1="{left}" y1="{height - bottom}" x2="{width - right}" '
           f'y2="{height - bottom}" stroke="black"/>',
           f'<line x1="{left}" y1="{top}" x2="{left}" y2="{height - bottom}" stroke="black"/>',
           f'<text x="{width / 2}" y="{height - 12}" text-anchor="middle">reloads</text>',
           f'<text x="14" y="{height / 2}" transform="rotate(-90 14 {height / 2})" '
           f'text-anchor="middle">memory of the process tree (MiB)</text>']
    for i in range(6):
        v = x_max * i / 5
        out.append(f'<text x="{sx(v):.0f}" y="{height - bottom + 16}" '
                   f'text-anchor="middle">{v:,.0f}</text>')
        w = y_min + (y_max - y_min) * i / 5
        out.append(f'<text x="{left - 6}" y="{sy(w) + 4:.0f}" text-anchor="end">{w:.0f}</text>')
    for n, (kind, p) in enumerate(points):
        program, _, alone = kind.partition(" ")
        colour = colours.get(program, "#888")
        dash = ' stroke-dasharray="6 3"' if alone else ""
        path = " ".join(f"{sx(r):.1f},{sy(m):.1f}" for r, m in p)
        out.append(f'<polyline fill="none" stroke="{colour}" stroke-width="1.5"{dash} '
                   f'points="{path}"/>')
        label = PROGRAMS.get(program, program) + (": memory counted alone" if alone else ": PSS")
        out.append(f'<text x="{left + 10 + 300 * (n % 2)}" y="{top - 14 + 14 * (n // 2)}" '
                   f'fill="{colour}">{label}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def versions(args, xserver):
    out = {}
    try:
        head = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", str(REPO), "status", "--porcelain",
                                "--untracked-files=no"], capture_output=True,
                               text=True).stdout.strip()
        out["ours"] = (f"veloria-display 0.3.0; repository at {head}"
                       f"{' (modified tree)' if dirty else ''} when the run started")
    except OSError:
        out["ours"] = "veloria-display 0.3.0"
    try:
        built = datetime.datetime.fromtimestamp(os.stat(args.ours).st_mtime)
        out["ours"] += f"; program {args.ours} built {built:%Y-%m-%d %H:%M}"
    except OSError:
        pass
    if args.ours_before is not None:
        try:
            built = datetime.datetime.fromtimestamp(os.stat(args.ours_before).st_mtime)
            out["before"] = f"program {args.ours_before} built {built:%Y-%m-%d %H:%M}"
        except OSError:
            out["before"] = str(args.ours_before)
    try:
        mb = subprocess.run([args.minibrowser, "--version"], capture_output=True, text=True,
                            env=xserver.env(), timeout=20)
        out["engine"] = (mb.stdout.strip() or mb.stderr.strip()).splitlines()[-1]
    except (OSError, subprocess.TimeoutExpired, IndexError):
        out["engine"] = "?"
    try:
        out["engine"] += " (libwebkit2gtk-4.1-0 " + subprocess.run(
            ["dpkg-query", "-W", "-f", "${Version}", "libwebkit2gtk-4.1-0"],
            capture_output=True, text=True).stdout.strip() + ")"
    except OSError:
        pass
    if args.engine_sandbox:
        out["engine"] += ", --enable-sandbox"
    try:
        out["chromium"] = subprocess.run([args.chromium, "--version"], capture_output=True,
                                         text=True, timeout=30).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        out["chromium"] = "?"
    return out


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values),
            "n": len(values)}


def fmt_range(s, digits):
    if s is None:
        return "n/a"
    if s["n"] == 1:
        return f"{s['median']:.{digits}f}"
    return f"{s['median']:.{digits}f} ({s['min']:.{digits}f}–{s['max']:.{digits}f})"


def fmt_ratio(a, b, digits=2):
    if a is None or b is None or not b["median"]:
        return "n/a"
    return f"{a['median'] / b['median']:.{digits}f}"


def status(met):
    return "met" if met else "**missed**"


def soak_targets(so, period):
    """What a soak of ours must show: no crash, growth under 1 MiB per 1,000 reloads, the last
    sample less than 16 MiB above the settled level, the cadence median within 1 % of the
    period."""
    out = []
    # Judged on the memory each process wrote (older runs: all its private memory), through its
    # lows: the line through every sample follows the garbage collector's swing.
    key, what = (("dirty_by_process_mib", "written private memory (Private_Dirty)")
                 if any("dirty_by_process_mib" in s for s in so["samples"])
                 else ("private_by_process_mib", "private memory"))
    floor = process_growth(so, key)
    every = process_growth(so, key, linear_fit)
    web = {k: v for k, v in floor.items() if k.startswith("WebKitWebProcess")}
    if web and all(v == v for v in web.values()):
        worst = max(abs(v) for v in web.values())
        out.append(f"- Soak: each web content process's {what} grows less than 0.2 MiB per "
                   f"1,000 reloads (its lows), no crash: {status(worst < 0.2 and so['up'])} — "
                   + ", ".join(f"{k} {v:+.3f}" for k, v in sorted(floor.items()))
                   + " MiB per 1,000 reloads through the lows; through every sample: "
                   + ", ".join(f"{k} {v:+.3f}" for k, v in sorted(every.items())) + ".")
    g, ga = so["growth_mib_per_1000"], so["alone_growth_mib_per_1000"]
    # Other programs on the engine starting or ending move the PSS by tens of MiB.
    judged = ga if so["foreign_max"] else g
    out.append(f"- Soak growth under 1 MiB per 1,000 reloads, no crash: "
               f"{status(judged < 1 and so['up'])} — PSS {g:+.2f}, counted alone "
               f"{ga:+.2f} MiB per 1,000 reloads over {so['reloads']} reloads"
               f"{' (judged on the latter: other engine processes ran meanwhile)' if so['foreign_max'] else ''}"
               f", tree {'stayed up' if so['up'] else 'ended'}.")
    if "settled_mib" not in so:
        return out
    last = so["samples"][-1]
    above = last["pss_mib"] - so["settled_mib"]
    foreign = (f"; {last['foreign']} other engine processes at the last sample lowered it"
               if last["foreign"] else "")
    out.append(f"- Soak ends less than 16 MiB above its settled level: {status(above < 16)} — "
               f"last sample {last['pss_mib']:.1f} MiB after {last['reloads']} reloads, settled "
               f"level {so['settled_mib']:.1f} MiB ({above:+.1f}); highest "
               f"+{so['max_above_settled_mib']:.1f}{foreign}.")
    if "cadence" in so:
        med = so["cadence"]["median_ms"]
        rel = abs(med - period) / period * 100
        out.append(f"- Soak cadence median within 1 % of the period: {status(rel < 1)} — "
                   f"{med:.1f} ms at {period} ms ({rel:.2f} %).")
    return out


def build_report(args, results, soaks, info):
    kinds = [k for k in ("ours", "before", "engine", "chromium") if k in args.programs]
    ok = {k: [r for r in results if r["program"] == k and r.get("ok")] for k in kinds}

    def stat(kind, getter):
        vals = []
        for r in ok[kind]:
            try:
                vals.append(getter(r))
            except (KeyError, TypeError):
                pass
        return summary(vals)

    rows = [
        ("startup", "Start-up: exec to first /framed request (ms)", lambda r: r["startup_ms"], 0),
        ("pss", f"PSS of the process tree {args.settle:g} s after the first /framed (MiB)",
         lambda r: r["pss_mib"], 1),
        ("pss_end", f"PSS at the end of the CPU window, {args.ticks} reloads later (MiB)",
         lambda r: r["pss_end_mib"], 1),
        ("alone", "Memory of the tree counted alone, at the PSS sample (MiB)",
         lambda r: r["alone_mib"], 1),
        ("foreign", "Other processes mapping an engine's code at the samples (max)",
         lambda r: r["foreign"], 0),
        ("processes", "Processes in the tree", lambda r: r["processes"], 0),
        ("cad_median", "Cadence: median interval (ms)", lambda r: r["cadence"]["median_ms"], 1),
        ("cad_p95", "Cadence: p95 interval (ms)", lambda r: r["cadence"]["p95_ms"], 1),
        ("cad_worst", "Cadence: worst deviation from the period (ms)",
         lambda r: r["cadence"]["worst_dev_ms"], 1),
        ("cpu", "CPU per reload, whole tree (ms)", lambda r: r["cpu_per_reload_ms"], 1),
        ("xvfb", "Xvfb CPU per reload, not in the tree (ms)",
         lambda r: r["xvfb_cpu_per_reload_ms"], 1),
        ("load", "Machine's 1-minute load average at the launch",
         lambda r: r["loadavg_before"], 2),
    ]
    lines = []
    header = "| Measure | " + " | ".join(PROGRAMS[k] for k in kinds)
    sep = "|---|" + "---:|" * len(kinds)
    ratio_cols = [k for k in kinds if k != "ours"] if "ours" in kinds else []
    header += "".join(f" | ours / {k}" for k in ratio_cols) + " |"
    sep += "---:|" * len(ratio_cols)
    lines += [header, sep]
    stats = {}
    for key, title, getter, digits in rows:
        cells = []
        for k in kinds:
            stats[(key, k)] = stat(k, getter)
            cells.append(fmt_range(stats[(key, k)], digits))
        ratios = [fmt_ratio(stats[(key, "ours")], stats[(key, k)],
                            3 if key == "cad_median" else 2)
                  if key not in ("foreign", "load", "processes") else "" for k in ratio_cols]
        lines.append(f"| {title} | " + " | ".join(cells + ratios) + " |")
    launches = {k: f"{len(ok[k])}/{len([r for r in results if r['program'] == k])}"
                for k in kinds}
    lines.append("| Launches measured / started | " + " | ".join(launches[k] for k in kinds) +
                 " |" + " |" * len(ratio_cols))

    soak_by = {s["program"]: s for s in soaks}
    if soaks:
        def soak_cell(k, fn):
            s = soak_by.get(k)
            if s is None:
                return "n/a"
            try:
                return fn(s)
            except (KeyError, TypeError, ValueError, IndexError):
                return "n/a"

        def soak_ratio(fn):
            out = []
            for k in ratio_cols:
                try:
                    a, b = fn(soak_by["ours"]), fn(soak_by[k])
                    out.append(f"{a / b:.2f}" if b else "n/a")
                except (KeyError, TypeError, ValueError, ZeroDivisionError):
                    out.append("n/a")
            return out

        soak_rows = [
            (f"Soak: reloads at {args.soak_period} ms (duration)",
             lambda s: f"{s['reloads']} ({s['duration_s'] / 60:.1f} min)", None),
            ("Soak: PSS first → last sample (MiB)",
             lambda s: f"{s['samples'][0]['pss_mib']:.1f} → {s['samples'][-1]['pss_mib']:.1f}",
             None),
            ("Soak: settled level (first sample after the warm-up) → highest above it (MiB)",
             lambda s: f"{s['settled_mib']:.1f} → +{s['max_above_settled_mib']:.1f}", None),
            ("Soak: renewals of the web content process",
             lambda s: f"{s['renewals']}", None),
            ("Soak: PSS growth per 1,000 reloads (MiB, linear fit)",
             lambda s: f"{s['growth_mib_per_1000']:+.2f}", lambda s: s["growth_mib_per_1000"]),
            ("Soak: memory counted alone, first → last sample (MiB)",
             lambda s: f"{s['samples'][0]['alone_mib']:.1f} → {s['samples'][-1]['alone_mib']:.1f}",
             None),
            ("Soak: growth of the memory counted alone per 1,000 reloads (MiB)",
             lambda s: f"{s['alone_growth_mib_per_1000']:+.2f}",
             lambda s: s["alone_growth_mib_per_1000"]),
            ("Soak: other processes mapping an engine's code (max)",
             lambda s: f"{s['foreign_max']}", None),
            ("Soak: CPU per reload (ms)", lambda s: f"{s['cpu_per_reload_ms']:.1f}",
             lambda s: s["cpu_per_reload_ms"]),
            ("Soak: cadence median / worst deviation (ms)",
             lambda s: f"{s['cadence']['median_ms']:.1f} / {s['cadence']['worst_dev_ms']:.1f}",
             None),
            ("Soak: longest gap between reloads (ms)", lambda s: f"{s['max_gap_ms']:.0f}", None),
            ("Soak: process tree stayed up",
             lambda s: ("yes" if s["up"] else "**no**") +
             (f"; ended: {', '.join(s['ended_processes'])}" if s["ended_processes"] else ""),
             None),
        ]
        for title, fn, num in soak_rows:
            cells = [soak_cell(k, fn) for k in kinds]
            ratios = soak_ratio(num) if num else ["" for _ in ratio_cols]
            lines.append(f"| {title} | " + " | ".join(cells + ratios) + " |")
    table = "\n".join(lines)

    # Targets for ours.
    targets = []
    if "ours" in kinds and ok["ours"]:
        up, e_up = stats[("startup", "ours")], stats.get(("startup", "engine"))
        if e_up:
            targets.append(f"- Start-up no slower than the bare engine: "
                           f"{status(up['median'] <= e_up['median'])} — median {up['median']:.0f} "
                           f"ms against {e_up['median']:.0f} ms (ratio "
                           f"{up['median'] / e_up['median']:.2f}).")
        pss, alone = stats[("pss", "ours")], stats[("alone", "ours")]
        targets.append(f"- PSS at most 200 MiB: {status(pss['median'] <= 200)} — median "
                       f"{pss['median']:.1f} MiB, worst launch {pss['max']:.1f} MiB; counted "
                       f"alone {alone['median']:.1f} MiB.")
        cpu = stats[("cpu", "ours")]
        targets.append(f"- CPU per reload at most 60 ms: {status(cpu['median'] <= 60)} — median "
                       f"{cpu['median']:.1f} ms (range {cpu['min']:.1f}–{cpu['max']:.1f}).")
        med, dev = stats[("cad_median", "ours")], stats[("cad_worst", "ours")]
        rel = abs(med["median"] - args.period) / args.period * 100
        targets.append(f"- Cadence median within 0.2 % of the period: {status(rel <= 0.2)} — "
                       f"{med['median']:.1f} ms at {args.period} ms ({rel:.3f} %).")
        targets.append(f"- No tick off by more than 10 ms: {status(dev['max'] <= 10)} — worst "
                       f"{dev['max']:.1f} ms over all launches (median of the launches' worst "
                       f"{dev['median']:.1f} ms).")
        p95 = stats[("cad_p95", "ours")]
        targets.append(f"- Cadence p95 within 5 ms of the period: "
                       f"{status(abs(p95['median'] - args.period) <= 5)} — {p95['median']:.1f} ms "
                       f"at {args.period} ms.")
        c_cpu = stats.get(("cpu", "chromium"))
        if c_cpu:
            targets.append(f"- CPU per reload of the tree no higher than Chromium's: "
                           f"{status(cpu['median'] <= c_cpu['median'])} — {cpu['median']:.1f} ms "
                           f"against {c_cpu['median']:.1f} ms (ratio "
                           f"{cpu['median'] / c_cpu['median']:.2f}).")
        b_pss = stats.get(("pss", "before"))
        if b_pss:
            targets.append(f"- Footprint at most 60 MiB above ours before: "
                           f"{status(pss['median'] - b_pss['median'] <= 60)} — PSS median "
                           f"{pss['median']:.1f} MiB against {b_pss['median']:.1f} MiB "
                           f"({pss['median'] - b_pss['median']:+.1f}).")
    so = soak_by.get("ours")
    if so and "growth_mib_per_1000" in so:
        targets += soak_targets(so, args.soak_period)

    # Where the memory and CPU go, by process (medians over the launches).
    breakdown = []
    for k in kinds:
        labels = sorted({lab for r in ok[k] for lab in r.get("pss_by_mib", {})})
        parts = []
        for lab in labels:
            pss = statistics.median([r["pss_by_mib"].get(lab, 0.0) for r in ok[k]])
            alone = statistics.median([r["alone_by_mib"].get(lab, 0.0) for r in ok[k]])
            cpu = statistics.median([r["cpu_by_ms"].get(lab, 0.0) for r in ok[k]])
            parts.append((alone, f"{lab}: PSS {pss:.1f} MiB, alone {alone:.1f} MiB, "
                                 f"{cpu:.1f} ms/reload"))
        parts.sort(reverse=True)
        breakdown.append(f"- {PROGRAMS[k]}: " + "; ".join(p for _, p in parts))

    failures = [f"- {r['program']}: {r.get('error')}" + (f"\n  ```\n  {r['output']}\n  ```"
                                                          if r.get("output") else "")
                for r in results + soaks if not r.get("ok")]

    now = datetime.datetime.now()
    text = [
        f"# Kiosk benchmark, {now:%Y-%m-%d %H:%M}",
        "",
        f"- Machine: {info['nproc']} cores (nproc), {info['mem_gib']:.1f} GiB RAM, "
        f"load average {info['load_start']:.2f} at the start, {info['load_end']:.2f} at the end.",
        f"- Display: Xvfb {args.width}x{args.height}x24, openbox, "
        f"{'a private D-Bus session bus' if args.session_bus else 'no session bus'}, "
        "NO_AT_BRIDGE=1; loopback HTTP server, "
        + ("`Cache-Control: no-store`." if args.caching == "no-store" else
           "answering as a static file server: `Last-Modified` an hour ago, no caching headers, "
           "304 to a conditional request."),
        f"- ours: {info['versions']['ours']}",
        *([f"- ours before: {info['versions']['before']}"] if "before" in info["versions"]
          else []),
        f"- bare engine: {info['versions']['engine']}",
        f"- Chromium: {info['versions']['chromium']}",
        f"- Launches: {args.launches} per program, alternating; period {args.period} ms; settle "
        f"{args.settle:g} s; CPU and cadence over {args.ticks} reloads per launch.",
        f"- Soak: {args.soak_reloads} reloads at {args.soak_period} ms per program, one after "
        f"the other; PSS every {args.soak_sample:g} s, fit after {args.soak_warmup:g} s.",
        f"- Command: `{info['command']}`",
        "",
        "Cells: median (min–max) over the launches. PSS and CPU cover the program's whole process "
        "tree (web, network and helper processes included; the X server is not).",
        "",
        table,
        "",
    ]
    if targets:
        text += ["## Targets for ours", ""] + targets + [""]
    text += ["## By process", "",
             "Medians over the launches: PSS and the PSS counted among the tree's processes only "
             "(\"alone\") after the settle time, CPU per reload in the window.", ""] + \
        breakdown + [""]
    growth = [f"- {PROGRAMS[s['program']]}: " + ", ".join(
        f"{label} {mib:+.2f}" for label, mib in s["growth_by_process_mib_per_1000"].items())
        for s in soaks if s.get("growth_by_process_mib_per_1000")]
    private = [f"- {PROGRAMS[s['program']]}: " + ", ".join(
        f"{label} {mib:+.3f}" for label, mib in
        s["private_growth_by_process_mib_per_1000"].items())
        for s in soaks if s.get("private_growth_by_process_mib_per_1000")]
    if growth:
        text += ["## Soak growth by process", "",
                 "PSS growth per 1,000 reloads (MiB, linear fit after the warm-up) of each kind of "
                 "process in the tree.", ""] + growth + [""]
    if private:
        text += ["Private memory (Private_Clean + Private_Dirty) growth per 1,000 reloads (MiB, "
                 "the same fit); the engine's web content processes by age: \"page\" the first, "
                 "\"site\" the later ones.", ""] + private + [""]
        floors = [f"- {PROGRAMS[s['program']]}: " + ", ".join(
            f"{label} {mib:+.3f}" for label, mib in process_growth(s).items())
            for s in soaks if s.get("private_growth_by_process_mib_per_1000")]
        text += ["The same private memory through its lows (the samples after the warm-up cut "
                 "into 8 runs of equal length, a line through the lowest sample of each; MiB per "
                 "1,000 reloads): what is kept, without the garbage collector's swing. Its clean "
                 "part moves when other processes map the same library files.", ""] + \
            floors + [""]
        dirty = [f"- {PROGRAMS[s['program']]}: " + ", ".join(
            f"{label} {process_growth(s, 'dirty_by_process_mib', linear_fit)[label]:+.3f} "
            f"(lows {mib:+.3f})"
            for label, mib in process_growth(s, "dirty_by_process_mib").items())
            for s in soaks if any("dirty_by_process_mib" in x for x in s["samples"])]
        if dirty:
            text += ["The private memory each process wrote (Private_Dirty: its heaps), per 1,000 "
                     "reloads through every sample and through the lows (MiB).", ""] + \
                dirty + [""]
    if failures:
        text += ["## Failed launches", ""] + failures + [""]
    return "\n".join(text), table


# ---------------------------------------------------------------------------------------------


def parse_args(argv, measuring=True):
    """The options of a run; `measuring=False` reads a finished run's recorded options, whose
    programs need not exist any more."""
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    p.add_argument("--ours", type=Path, default=DEFAULT_OURS, help="the veloria-display program")
    p.add_argument("--ours-before", type=Path, default=None,
                   help="an earlier build of veloria-display, measured as the program \"before\"")
    p.add_argument("--minibrowser", default=DEFAULT_MINIBROWSER, help="WebKitGTK's MiniBrowser")
    p.add_argument("--chromium", default=DEFAULT_CHROMIUM, help="the Chromium launcher")
    p.add_argument("--programs", default="ours,engine,chromium",
                   help="comma-separated subset of ours,engine,chromium")
    p.add_argument("--launches", type=int, default=5, help="launches per program")
    p.add_argument("--period", type=int, default=1000, help="refresh period of the launches, ms")
    p.add_argument("--settle", type=float, default=5.0,
                   help="seconds after the first /framed request before the PSS sample")
    p.add_argument("--ticks", type=int, default=30,
                   help="reloads in each launch's cadence and CPU window")
    p.add_argument("--soak-reloads", type=int, default=3000, help="reloads per soak; 0: no soak")
    p.add_argument("--soak-period", type=int, default=200, help="refresh period of the soak, ms")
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
                        "(-quick.md with --quick)")
    p.add_argument("--report-from", type=Path, default=None, metavar="RUN.json",
                   help="measure nothing: write the report (and the plot with --plot) of a "
                        "finished run again from its raw file, with this version's report; "
                        "--output defaults to the raw file's .md")
    if "--quick" in argv:
        # Smaller defaults; options given explicitly still win.
        p.set_defaults(launches=2, ticks=20, soak_reloads=100, soak_sample=5.0, soak_warmup=5.0)
    args = p.parse_args(argv)
    args.programs = [k.strip() for k in args.programs.split(",") if k.strip()]
    for k in args.programs:
        if k not in PROGRAMS:
            p.error(f"unknown program {k}")
    if args.report_from is not None and args.output is None:
        args.output = args.report_from.with_suffix(".md")
    if not measuring or args.report_from is not None:
        return args
    if "ours" in args.programs and not os.access(args.ours, os.X_OK):
        p.error(f"{args.ours} is not an executable; build it first (see README.md)")
    if "before" in args.programs and not (args.ours_before and os.access(args.ours_before, os.X_OK)):
        p.error("--ours-before must name an executable when the programs include \"before\"")
    if args.output is None:
        suffix = "-quick" if args.quick else ""
        args.output = (REPO / "bench" / "results" /
                       f"kiosk-{datetime.date.today():%Y-%m-%d}{suffix}.md")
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
    raw = args.output.with_suffix(".json")
    raw.write_text(json.dumps({"info": info, "args": {k: str(v) for k, v in vars(args).items()},
                               "launches": results, "soaks": soaks}, indent=1), encoding="utf-8")
    log(f"wrote {args.output} and {raw.name}")
    write_plot(args.plot, soaks)
    return 1 if interrupted else 0


if __name__ == "__main__":
    sys.exit(main())
