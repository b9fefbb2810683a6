#!/usr/bin/env python3
"""The fleet benchmark: many screens on one broker, all on 127.0.0.1.

  run.py changes [--links 100] [--changes 20]
      A broker of the run's own (tests/e2e/support/broker.py), the links of --links screens in
      one process (veloria_bench_fleet_links: the program's own ScreenLink with stand-in pages)
      and two real program instances under Xvfb, all in one group. --changes group changes are
      published one after another, each a new rev with the other of two loopback sites; each is
      let settle before the next. For each: the time from the publish to every in-process link's
      `reported` with the new rev, and for the real instances the time to `reported` with the new
      rev and to `shows.state` "live" at the new address. The broker's resident memory with all
      the clients connected.
  run.py idle [--idle-minutes 20]
      Two real instances side by side with the same settings (display on, a period of an hour):
      one with remote.json, connected to a broker of its own, one without. The CPU time of the
      program's own process and the PSS of its process tree over the minutes, stated per hour.
  run.py report
      The report bench/results/fleet-DATE.md from the raw files of both runs; a section
      "## Notes" written by hand at its end is kept.

Each run writes its raw figures to bench/results/raw/fleet-DATE-changes.json or -idle.json
(--date names another day's files). Pin it with taskset; its children inherit the cores."""
import argparse
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "tests" / "e2e"))
sys.path.insert(0, str(HERE.parent / "kiosk"))

from harness import BUILD, REPO, Program, TestHome, XServer, wait_for  # noqa: E402
from probes import CLK_TCK, MIB, Tree, read_stat, tree_memory  # noqa: E402
from stats import percentile  # noqa: E402
from support.broker import Broker, Client, group_topic, write_remote  # noqa: E402
from support.sites import Site, framed_page  # noqa: E402

LINKS_PROGRAM = BUILD / "bench" / "veloria_bench_fleet_links"
RESULTS = REPO / "bench" / "results"
GROUP = "bench"
HOUR_MS = 3600 * 1000
COLOURS = ("#00a000", "#0000c0")
REAL_IDS = ("real-1", "real-2")
# How long a change may take before the run gives up on it.
CHANGE_LIMIT_S = 30.0
# The pause after a change has reached everyone, so that its cache writes (a second after the
# change) are done before the next one.
SETTLE_S = 2.0


def quiet_broker_config(broker):
    """The tests' configuration with the broker's log cut to notices and worse: the tests log
    every message, which at a hundred clients is the broker's own work, not the link's."""
    lines = broker.config_text().splitlines()
    lines = [line for line in lines if line != "log_type all"]
    lines[1:1] = ["log_type error", "log_type warning", "log_type notice"]
    return "\n".join(lines) + "\n"


def vm_rss(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def machine_facts():
    version = subprocess.run(["/usr/sbin/mosquitto", "-h"], capture_output=True,
                             text=True).stdout.splitlines()
    commit = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"],
                            capture_output=True, text=True).stdout.strip()
    dirty = subprocess.run(["git", "-C", str(REPO), "status", "--porcelain", "--",
                            "src", "bench", "page/src"], capture_output=True,
                           text=True).stdout.strip()
    return {"nproc": os.cpu_count(), "cores_used": sorted(os.sched_getaffinity(0)),
            "load_start": os.getloadavg(), "kernel": platform.release(),
            "broker": version[0] if version else "", "commit": commit,
            "modified_tree": bool(dirty), "started": datetime.datetime.now().isoformat(
                timespec="seconds")}


def real_settings(url):
    return {"url": url, "autostart": True, "intervalTime": HOUR_MS}


class RealScreen:
    """The real program on an X server of its own, in a HOME of its own; with `remote` a
    remote.json for that screen id."""

    def __init__(self, url, remote=None):
        self.home = TestHome(prefix="veloria-fleet-bench-")
        self.home.write_settings(json.dumps(real_settings(url)))
        if remote is not None:
            write_remote(self.home, remote)
        self.xserver = XServer(self.home.env(), own_session=True).start()
        self.program = Program(self.xserver, self.home, own_session=True)

    def start(self):
        self.program.start()
        self.program.wait_window(timeout=30)
        wait_for(self.program.is_fullscreen, 30, what="full screen")
        return self

    @property
    def pid(self):
        return self.program.proc.pid

    def stop(self):
        try:
            self.program.stop()
        finally:
            self.xserver.stop()
            self.home.remove()


def remote_for(screen_id, broker, groups=(GROUP,)):
    return {"host": "127.0.0.1", "port": broker.port, "tls": False, "id": screen_id,
            "groups": list(groups)}


def reported_topic_id(topic):
    # veloria/v1/screen/<id>/reported
    return topic.split("/")[3]


def document(message):
    try:
        return message.json()
    except ValueError:
        return None


def group_rev(doc):
    return (doc or {}).get("revs", {}).get(f"group:{GROUP}")


def wait_everyone(admin, ids, predicate, after, timeout, what):
    """{id: arrival time} of each id's first `reported` from index `after` on that satisfies
    `predicate`, once every id has one."""
    found = {}

    def scan():
        with admin.lock:
            messages = admin.messages[after:]
        for message in messages:
            if not message.topic.endswith("/reported"):
                continue
            screen = reported_topic_id(message.topic)
            if screen in ids and screen not in found and predicate(document(message)):
                found[screen] = message.at
        return len(found) == len(ids)

    wait_for(scan, timeout, interval=0.005,
             what=f"{what} ({len(ids) - len(found)} of {len(ids)} missing)")
    return found


def run_changes(args):
    facts = machine_facts()
    broker = Broker()
    broker.start_with(quiet_broker_config(broker), [broker.port])
    sites = [Site(lambda _n, c=c: (200, {}, framed_page(c)), path=f"/{c[1:]}").start()
             for c in COLOURS]
    urls = [site.url() for site in sites]
    admin = Client(broker.port, user="admin").connect()
    admin.subscribe("veloria/v1/screen/+/reported", "veloria/v1/screen/+/status")
    links, reals = None, []
    link_ids = [f"link-{n:03d}" for n in range(args.links)]
    result = {"facts": facts, "links": args.links, "changes": [], "sites": urls}
    try:
        mark = admin.mark()
        links = subprocess.Popen([str(LINKS_PROGRAM), "--port", str(broker.port), "--links",
                                  str(args.links), "--group", GROUP, "--url", urls[0]],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                 start_new_session=True)
        started = json.loads(links.stdout.readline())
        assert started.get("started") == args.links, started
        for screen_id in REAL_IDS:
            reals.append(RealScreen(urls[0], remote_for(screen_id, broker)).start())
        everyone = link_ids + list(REAL_IDS)
        wait_everyone(admin, set(everyone), lambda d: d is not None, mark, 60,
                      "every screen's first report")
        wait_everyone(admin, set(REAL_IDS),
                      lambda d: d and d["shows"]["state"] == "live"
                      and d["shows"]["address"] == urls[0], mark, 60,
                      "the real screens live at the first address")
        result["broker_rss_connected"] = vm_rss(broker.pid)
        result["clients"] = len(everyone) + 1
        time.sleep(SETTLE_S)
        for n in range(args.changes):
            rev, url = n + 1, urls[(n + 1) % 2]
            mark = admin.mark()
            published = time.monotonic()
            admin.publish(group_topic(GROUP, "desired"), {"rev": rev, "url": url},
                          retained=True)
            acknowledged = time.monotonic()
            got = wait_everyone(admin, set(everyone), lambda d, r=rev: group_rev(d) == r,
                                mark, CHANGE_LIMIT_S, f"rev {rev} reported")
            live = wait_everyone(admin, set(REAL_IDS),
                                 lambda d, r=rev, u=url: group_rev(d) == r
                                 and d["shows"]["state"] == "live"
                                 and d["shows"]["address"] == u, mark, CHANGE_LIMIT_S,
                                 f"rev {rev} live")
            ms = {k: (v - published) * 1000.0 for k, v in got.items()}
            change = {"rev": rev, "url": url,
                      "puback_ms": (acknowledged - published) * 1000.0,
                      "links_ms": [ms[k] for k in link_ids],
                      "real_reported_ms": {k: ms[k] for k in REAL_IDS},
                      "real_live_ms": {k: (live[k] - published) * 1000.0 for k in REAL_IDS}}
            change["all_links_ms"] = max(change["links_ms"])
            result["changes"].append(change)
            print(f"rev {rev}: all {args.links} links {change['all_links_ms']:.1f} ms; real "
                  + ", ".join(f"{k} reported {change['real_reported_ms'][k]:.1f} live "
                              f"{change['real_live_ms'][k]:.1f}" for k in REAL_IDS), flush=True)
            time.sleep(SETTLE_S)
        result["broker_rss_end"] = vm_rss(broker.pid)
    finally:
        if links is not None:
            links.stdin.close()
            line = links.stdout.readline()
            links.wait(timeout=30)
            if line:
                result["links_stop"] = json.loads(line)
        for real in reals:
            real.stop()
        admin.close()
        for site in sites:
            site.stop()
        result["broker_log_tail"] = broker.log().splitlines()[-5:]
        broker.remove()
        facts["load_end"] = os.getloadavg()
    write_raw(args, "changes", result)


def idle_sample(screen, started):
    _, own_ticks, _, _ = read_stat(screen.pid)
    total, by_label, _, _ = tree_memory(Tree(screen.pid, screen.home.home))
    return {"t_s": time.monotonic() - started, "cpu_s": own_ticks / CLK_TCK,
            "tree_pss": total, "pss_by_label": by_label}


def run_idle(args):
    facts = machine_facts()
    broker = Broker()
    broker.start_with(quiet_broker_config(broker), [broker.port])
    site = Site(lambda _n: (200, {}, framed_page(COLOURS[0])), path="/idle").start()
    admin = Client(broker.port, user="admin").connect()
    admin.subscribe("veloria/v1/screen/+/reported")
    screens = {}
    result = {"facts": facts, "minutes": args.idle_minutes, "warmup_s": args.warmup,
              "samples": {"with_remote": [], "without_remote": []}}
    try:
        mark = admin.mark()
        screens["with_remote"] = RealScreen(site.url(), remote_for("idle-1", broker, ("idle",)))
        screens["without_remote"] = RealScreen(site.url())
        for screen in screens.values():
            screen.start()
        wait_everyone(admin, {"idle-1"}, lambda d: d and d["shows"]["state"] == "live", mark,
                      60, "the linked screen live")
        # Both have loaded their address once; what follows is the idle time.
        time.sleep(args.warmup)
        started = time.monotonic()
        deadline = started + args.idle_minutes * 60.0
        while True:
            for kind, screen in screens.items():
                assert screen.program.alive(), f"{kind} ended"
                result["samples"][kind].append(idle_sample(screen, started))
            if time.monotonic() >= deadline:
                break
            time.sleep(min(args.sample_s, max(0.0, deadline - time.monotonic())))
        result["reported_during"] = len([m for m in admin.since("veloria/v1/screen/idle-1/"
                                                                "reported", mark)])
        result["site_requests"] = site.log.count("/idle")
    finally:
        for screen in screens.values():
            screen.stop()
        admin.close()
        site.stop()
        broker.remove()
        facts["load_end"] = os.getloadavg()
    write_raw(args, "idle", result)


def raw_path(date, part):
    return RESULTS / "raw" / f"fleet-{date}-{part}.json"


def write_raw(args, part, result):
    path = raw_path(args.date, part)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(result, indent=1) + "\n", encoding="utf-8")
    print(f"wrote {path.relative_to(REPO)}")


# --- the report ---

def idle_summary(samples):
    first, last = samples[0], samples[-1]
    hours = (last["t_s"] - first["t_s"]) / 3600.0
    pss = [s["tree_pss"] / MIB for s in samples]
    # Each sample interval's CPU time scaled to an hour: a burst in one interval moves the total
    # but not the median.
    steps = [(b["cpu_s"] - a["cpu_s"]) * 3600.0 / (b["t_s"] - a["t_s"])
             for a, b in zip(samples, samples[1:])]
    return {"hours": hours, "cpu_s_per_hour": (last["cpu_s"] - first["cpu_s"]) / hours,
            "cpu_median_step_per_hour": statistics.median(steps),
            "cpu_highest_step_per_hour": max(steps),
            "pss_lowest_mib": min(pss), "pss_highest_mib": max(pss),
            "pss_median_mib": statistics.median(pss), "pss_first_mib": pss[0],
            "pss_last_mib": pss[-1], "pss_growth_mib_per_hour": (pss[-1] - pss[0]) / hours}


def facts_line(facts):
    cores = facts["cores_used"]
    load_end = facts.get("load_end", [float("nan")] * 3)
    return (f"- Machine: {facts['nproc']} cores, the run pinned to cores {cores[0]}-{cores[-1]} "
            f"({len(cores)}); load average (1, 5, 15 min) "
            f"{', '.join(f'{v:.2f}' for v in facts['load_start'])} at the start, "
            f"{', '.join(f'{v:.2f}' for v in load_end)} at the end; kernel {facts['kernel']}; "
            f"{facts['broker']}.\n"
            f"- Program at {facts['commit']}{' (modified tree)' if facts['modified_tree'] else ''}"
            f", Release build; started {facts['started']}.\n")


def changes_section(result):
    changes = result["changes"]
    every = [c["all_links_ms"] for c in changes]
    single = [ms for c in changes for ms in c["links_ms"]]
    lines = ["## A group change to every screen\n\n", facts_line(result["facts"]),
             f"- {result['links']} links in one process (`veloria_bench_fleet_links`), two real "
             f"instances under Xvfb and the administrator's client: {result['clients']} clients "
             f"on one mosquitto on 127.0.0.1. {len(changes)} changes of the group's retained "
             "desired state, each a new rev with the other of two loopback sites, each let "
             f"settle ({SETTLE_S:.0f} s after the last screen) before the next. Times from just "
             "before the publish to the administrator's client's arrival of each message; p99 "
             "interpolated between the two highest values.\n\n",
             "| Figure | Median | p99 | Lowest | Highest |\n|---|---|---|---|---|\n"]

    def row(name, values, unit="ms"):
        return (f"| {name} | {statistics.median(values):.1f} {unit} | "
                f"{percentile(values, 0.99):.1f} {unit} | {min(values):.1f} {unit} | "
                f"{max(values):.1f} {unit} |\n")

    lines.append(row(f"publish to all {result['links']} in-process `reported` with the new rev",
                     every))
    lines.append(row("publish to one in-process link's `reported` (every link of every change)",
                     single))
    lines.append(row("publish to the broker's acknowledgement (PUBACK)",
                     [c["puback_ms"] for c in changes]))
    for screen in REAL_IDS:
        lines.append(row(f"real instance {screen}: publish to `reported` with the new rev",
                         [c["real_reported_ms"][screen] for c in changes]))
        lines.append(row(f"real instance {screen}: publish to `shows.state` \"live\" at the new "
                         "address", [c["real_live_ms"][screen] for c in changes]))
    lines.append(f"\nThe broker's resident memory (VmRSS): "
                 f"{result['broker_rss_connected'] / MIB:.1f} MiB with the {result['clients']} "
                 f"clients connected ({result['clients'] - 1} screens and the administrator), {result['broker_rss_end'] / MIB:.1f} MiB after the "
                 f"changes.")
    if "links_stop" in result:
        lines.append(f" Stopping the {result['links']} links at the end (each says \"offline\" "
                     f"and waits for the broker's acknowledgement, then joins its thread): "
                     f"{result['links_stop']['stop_ms']:.1f} ms.")
    lines.append("\n\nEach change (ms from the publish):\n\n| Rev | All links | PUBACK | "
                 + " | ".join(f"{s} reported | {s} live" for s in REAL_IDS) + " |\n|---|---|---|"
                 + "---|---|" * len(REAL_IDS) + "\n")
    for c in changes:
        lines.append(f"| {c['rev']} | {c['all_links_ms']:.1f} | {c['puback_ms']:.1f} | "
                     + " | ".join(f"{c['real_reported_ms'][s]:.1f} | {c['real_live_ms'][s]:.1f}"
                                  for s in REAL_IDS) + " |\n")
    return "".join(lines)


def idle_section(result):
    with_remote = idle_summary(result["samples"]["with_remote"])
    without = idle_summary(result["samples"]["without_remote"])
    lines = ["## What an idle link adds to a real instance\n\n", facts_line(result["facts"]),
             f"- Two instances side by side, each on its own Xvfb and HOME, the same settings "
             f"(display on, a period of an hour, one loopback site): one with remote.json, "
             f"connected to a broker of the run's own, one without. Measured over "
             f"{with_remote['hours'] * 60:.1f} minutes after {result['warmup_s']:.0f} s past "
             f"the first picture; {len(result['samples']['with_remote'])} samples each. The "
             f"linked instance published `reported` {result['reported_during']} times in all; "
             f"the site was asked {result['site_requests']} times in all.\n\n",
             "| Per hour | With remote.json | Without | Difference |\n|---|---|---|---|\n"]
    lines.append(f"| CPU time of the program's process (utime + stime) | "
                 f"{with_remote['cpu_s_per_hour']:.2f} s | {without['cpu_s_per_hour']:.2f} s | "
                 f"{with_remote['cpu_s_per_hour'] - without['cpu_s_per_hour']:+.2f} s |\n")
    for name, key in (("the same, from the median sample interval", "cpu_median_step_per_hour"),
                      ("the same, from the busiest sample interval",
                       "cpu_highest_step_per_hour")):
        lines.append(f"| {name} | {with_remote[key]:.2f} s | {without[key]:.2f} s | "
                     f"{with_remote[key] - without[key]:+.2f} s |\n")
    lines.append(f"| PSS of the process tree, last sample less the first | "
                 f"{with_remote['pss_growth_mib_per_hour']:+.2f} MiB | "
                 f"{without['pss_growth_mib_per_hour']:+.2f} MiB | "
                 f"{with_remote['pss_growth_mib_per_hour'] - without['pss_growth_mib_per_hour']:+.2f}"
                 " MiB |\n")
    lines.append(f"\n| PSS of the process tree | With remote.json | Without | Difference |\n"
                 f"|---|---|---|---|\n")
    for name, key in (("median over the samples", "pss_median_mib"),
                      ("first sample", "pss_first_mib"), ("last sample", "pss_last_mib"),
                      ("lowest sample", "pss_lowest_mib"), ("highest sample", "pss_highest_mib")):
        lines.append(f"| {name} | {with_remote[key]:.1f} MiB | {without[key]:.1f} MiB | "
                     f"{with_remote[key] - without[key]:+.1f} MiB |\n")
    return "".join(lines)


def write_report(args):
    parts = []
    for part, section in (("changes", changes_section), ("idle", idle_section)):
        path = raw_path(args.date, part)
        if path.exists():
            parts.append(section(json.loads(path.read_text())))
    report = RESULTS / f"fleet-{args.date}.md"
    # The notes are written by hand below the figures; a report written again keeps them.
    notes = ""
    if report.exists():
        text = report.read_text(encoding="utf-8")
        if "\n## Notes\n" in text:
            notes = "\n" + text[text.index("\n## Notes\n") + 1:]
    raws = ", ".join(f"[{p}](raw/fleet-{args.date}-{p}.json)" for p in ("changes", "idle")
                     if raw_path(args.date, p).exists())
    report.write_text(f"# The fleet benchmark, {args.date}\n\nWritten by `bench/fleet/run.py "
                      f"report` from the raw figures ({raws}). Everything on 127.0.0.1.\n\n"
                      + "\n\n".join(parts) + "\n" + notes, encoding="utf-8")
    print(f"wrote {report.relative_to(REPO)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("part", choices=("changes", "idle", "report"))
    parser.add_argument("--links", type=int, default=100)
    parser.add_argument("--changes", type=int, default=20)
    parser.add_argument("--idle-minutes", type=float, default=20.0)
    parser.add_argument("--warmup", type=float, default=30.0,
                        help="seconds after the first picture before the idle time counts")
    parser.add_argument("--sample-s", type=float, default=60.0,
                        help="seconds between the idle run's samples")
    parser.add_argument("--date", default=f"{datetime.date.today():%Y-%m-%d}")
    args = parser.parse_args()
    {"changes": run_changes, "idle": run_idle, "report": write_report}[args.part](args)


if __name__ == "__main__":
    main()
