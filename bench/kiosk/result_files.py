"""Where a benchmark run's report lands by default: bench/results/kiosk-YYYY-MM-DD[-NAME].md."""
import datetime

from e2e_harness import REPO

RESULTS = REPO / "bench" / "results"


def default_report(name=""):
    """bench/results/kiosk-YYYY-MM-DD-NAME.md for today (without NAME: kiosk-YYYY-MM-DD.md)."""
    stem = f"kiosk-{datetime.date.today():%Y-%m-%d}" + (f"-{name}" if name else "")
    return RESULTS / f"{stem}.md"
