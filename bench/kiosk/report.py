"""The Markdown report of a kiosk benchmark run: the table of the launches and soaks, the targets
for ours, and where the memory, the CPU and a soak's growth go by process."""
import datetime
import statistics

from launch import PROGRAMS
from stats import linear_fit, process_growth, summary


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


def ended_early(so):
    if not so.get("ended_early"):
        return ""
    return f" (ended early by request, of {so.get('target')} asked for)"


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
               f", tree {'stayed up' if so['up'] else 'ended'}"
               f"{ended_early(so)}.")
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
        ("picture", "Start-up: exec to the framed page's first picture on the screen (ms)",
         lambda r: r["picture_ms"], 0),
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
        for key, what in (("startup", "first request"), ("picture", "first picture")):
            others = [(stats[(key, k)]["median"], k) for k in ("engine", "chromium")
                      if stats.get((key, k))]
            mine = stats.get((key, "ours"))
            if others and mine:
                fastest, name = min(others)
                ratio = mine["median"] / fastest
                targets.append(f"- Start-up to the {what} at most 0.8 times the fastest of the "
                               f"others: {status(ratio <= 0.8)} — median {mine['median']:.0f} ms "
                               f"against {name}'s {fastest:.0f} ms (ratio {ratio:.2f}).")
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
