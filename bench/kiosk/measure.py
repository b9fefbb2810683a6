"""What one launch and one soak measure: start-up, memory, cadence and CPU per reload of a launch;
the samples, growth and survival of a soak."""
import os
import threading
import time

from launch import RENEWAL_REPORT, Launch, log
from pages import PICTURE_COLOUR, PICTURE_POINT
from probes import (MIB, foreign_sharers, pid_start, process_label, tree_alone, tree_cpu,
                    tree_memory, tree_pids, tree_unique_bytes, xvfb_cpu)
from screen_probe import FirstPicture
from stats import cadence, linear_fit


def measure_launch(kind, args, server, xserver):
    """One launch: start-up (to the first request and to the first picture on the screen), PSS
    after the settle time, cadence and CPU over `ticks` reloads."""
    period = args.period
    launch = Launch(kind, args, server, xserver, period)
    probe = FirstPicture(xserver.display, *PICTURE_POINT, PICTURE_COLOUR,
                         timeout=args.startup_timeout)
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
        picture = probe.wait(args.startup_timeout)
        if picture is not None:
            result["picture_ms"] = (picture - launch.t_exec) * 1000.0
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
        probe.stop()
        result["command"] = launch.cmd
        launch.stop()


# Set (by SIGUSR1, see run.py) to end a soak at its next sample, with what it has measured: a
# soak of many hours can then be reported before the machine is needed again.
END_SOAK = threading.Event()


def measure_soak(kind, args, server, xserver):
    """One long run at the soak period: PSS sampled every `soak_sample` s until `soak_reloads`
    reloads; memory growth per 1,000 reloads from a least-squares line after the warm-up."""
    period = args.soak_period
    # In turn, each reload is a change from one item to the next.
    items = args.soak_playlist if kind == "ours" else 0
    launch = Launch(kind, args, server, xserver, period, playlist=items)
    result = {"program": kind, "ok": False, "period_ms": period, "playlist": items, "samples": []}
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
            if END_SOAK.is_set():
                result["ended_early"] = True
                result["target"] = args.soak_reloads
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
