"""The statistics of the kiosk benchmark: percentiles, the cadence of a run of requests, the
least-squares growth of a soak's samples (through all of them and through their lows), and the
median and range of a figure over the launches."""
import statistics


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


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values),
            "n": len(values)}
