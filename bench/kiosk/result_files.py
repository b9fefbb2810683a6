"""Where a benchmark run's files land: its report (and its plot) in bench/results/ by default,
named kiosk-YYYY-MM-DD[-NAME].md, and its raw figures and screenshots in raw/ beside the report,
under the report's name."""
import datetime

from e2e_harness import REPO

RESULTS = REPO / "bench" / "results"


def default_report(name=""):
    """bench/results/kiosk-YYYY-MM-DD-NAME.md for today (without NAME: kiosk-YYYY-MM-DD.md)."""
    stem = f"kiosk-{datetime.date.today():%Y-%m-%d}" + (f"-{name}" if name else "")
    return RESULTS / f"{stem}.md"


def raw_folder(report):
    return report.parent / "raw"


def raw_file(report, suffix=".json"):
    """A raw file of `report`: raw/STEM.json beside it, or raw/STEM + `suffix`."""
    return raw_folder(report) / (report.stem + suffix)


def report_of_raw(raw):
    """The report whose raw figures `raw` holds: the .md of its name beside its raw/ folder (or
    beside the file itself when it is not in one)."""
    folder = raw.parent.parent if raw.parent.name == "raw" else raw.parent
    return folder / (raw.stem + ".md")
