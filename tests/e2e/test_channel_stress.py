"""The command channel under load while the program is told to stop: RUNS times the test page makes
waves of 1,000 calls at once without awaiting them (store set, get and save, app version), each
wave as soon as the one before is answered, and SIGTERM arrives while their answers are still
coming in. Every run must end with code 0 within EXIT_LIMIT seconds of the signal, with nothing
on standard error beyond what a quiet run prints, and with settings files in the writer's layout:
the stress store holding a value the page set, no older than the last set the page saw answered
before the signal.

The page's stress store is opened with autoSave false, so that only the page's own `save` calls
and the exit save write it; an automatic save could otherwise put the answered value there and
hide a lost exit save. The native side runs well ahead of what the page has reported, so the
page's last `save` may already cover that value; the page never saves e2e.json, so the member it
set there (`started`) shows that the exit save ran in every run.

Runs the program built with the tests' own page, on one X server and in one HOME, with the
settings folder made anew for each run."""
import json
import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

import harness
from harness import TEST_PROGRAM, LoopbackServer, Program, XServer, wait_for

RUNS = 50
TOTAL = 1000  # calls per run
EVERY = 25  # the page reports its progress after this many answers
EXIT_LIMIT = 5.0  # seconds from the signal to the end of the program
FOLDER = "de.quendrel.veloria-display"
# Reports of sanitizers and of the program's own thread checks.
MARKERS = ("ERROR: AddressSanitizer", "runtime error:", "WARNING: ThreadSanitizer",
           "called off the UI thread")


def is_set_value(value):
    """Whether the page sets `value`, as runner.js's stress scenario picks the calls of each wave:
    calls are numbered across the waves, and a wave's call sets its number when its place in the
    wave is even and not a save's."""
    if not isinstance(value, int) or isinstance(value, bool) or value < 0:
        return False
    place = value % TOTAL
    return place % 100 != 50 and place % 4 in (0, 2)


def thread_names(pid):
    """The names of the threads of process `pid` (from /proc/PID/task/*/comm); threads that end
    while they are read are left out."""
    names = []
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            names.append((task / "comm").read_text().strip())
        except (FileNotFoundError, ProcessLookupError):
            pass
    return names


def thread_count(pid):
    """The number of threads of process `pid` right now."""
    return len(os.listdir(f"/proc/{pid}/task"))


def unique_members(pairs):
    keys = [key for key, _value in pairs]
    assert len(keys) == len(set(keys)), f"a key written twice: {keys}"
    return dict(pairs)


def read_settings(path):
    """The members of a settings file, checked to be complete JSON in the writer's layout."""
    text = path.read_bytes().decode("utf-8")
    members = json.loads(text, object_pairs_hook=unique_members)
    assert isinstance(members, dict), text
    assert text == json.dumps(members, indent=2, ensure_ascii=False), text
    return members


# What the engine's web content process prints when the page's window closes while the page is
# still starting loads (its progress reports): those loads are failed inside the engine.
LOADS_CUT_AT_CLOSE = {
    "ERROR: WebKit encountered an internal error. This is a WebKit bug.",
    "Source/WebKit/WebProcess/Network/WebLoaderStrategy.cpp(N) : "
    "void WebKit::WebLoaderStrategy::internallyFailedLoadTimerFired()",
}


def stderr_lines(text):
    """Standard error without numbers (process ids, addresses, times), as a set of lines."""
    return {re.sub(r"\d+", "N", line) for line in text.splitlines()}


class Run:
    """One start of the test build with the given scenario, its settings folder made anew."""

    def __init__(self, xserver, home, web, scenario, **settings):
        self.home = home
        self.folder = home.config / FOLDER
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        self.web = web
        self.base = f"/{time.monotonic_ns()}"  # this run's report paths
        data = {"server": web.url(self.base), "scenario": scenario, **settings}
        (self.folder / "e2e.json").write_text(json.dumps(data))
        self.program = Program(xserver, home, TEST_PROGRAM).start()

    def path(self, name):
        return f"{self.base}/report/{name}"

    def reports(self, name, before=None):
        """Bodies of report `name` that arrived before monotonic time `before` (all without)."""
        with self.web.log.lock:
            entries = [e for e in self.web.log.entries if e[2] == self.path(name)]
        return [json.loads(e[4]) for e in entries if before is None or e[0] < before]

    def wait_progress(self, answered, timeout=40):
        """Waits until the page reported at least `answered` answers; False when the timeout
        passes, the page reports an error or the program ends first."""
        log, path, error = self.web.log, self.path("progress"), self.path("error")
        deadline = time.monotonic() + timeout
        with log.lock:
            while True:
                if any(json.loads(e[4])["answered"] >= answered
                       for e in log.entries if e[2] == path):
                    return True
                left = deadline - time.monotonic()
                if (left <= 0 or not self.program.alive()
                        or any(e[2] == error for e in log.entries)):
                    return False
                log.lock.wait(min(left, 0.25))

    def signal(self):
        """Sends SIGTERM; returns when it was sent, the exit code and the seconds to the
        program's end (code None when it did not end within three times EXIT_LIMIT)."""
        sent = time.monotonic()
        self.program.proc.send_signal(signal.SIGTERM)
        try:
            code = self.program.proc.wait(EXIT_LIMIT * 3)
        except subprocess.TimeoutExpired:
            code = None
        return sent, code, time.monotonic() - sent

    def end(self):
        self.program.stop(timeout=2)


def quiet_run(xserver, home, web):
    """A run whose page makes no calls, ended by SIGTERM: its standard error (what a normal run
    prints in this build) and its number of threads."""
    run = Run(xserver, home, web, "calls", calls=[])
    try:
        wait_for(lambda: run.reports("calls"), 30, what="the quiet page's report")
        threads = thread_count(run.program.proc.pid)
        _sent, code, _took = run.signal()
        err = run.program.stderr()
        assert code == 0, f"a run without calls ended with {code}: {err[-3000:]}"
        return err, threads
    finally:
        run.end()


def one_stress_run(xserver, home, web, baseline, wait_for_answers):
    """One run, signalled once the page has reported `wait_for_answers` answers; returns its
    figures and a list of what went wrong."""
    run = Run(xserver, home, web, "stress", total=TOTAL, every=EVERY)
    problems = []
    try:
        if not run.wait_progress(wait_for_answers):
            return {}, [f"no progress report of {wait_for_answers} answers; page's errors: "
                        f"{run.reports('error')}; stderr: {run.program.stderr()[-2000:]!r}"]
        threads = thread_count(run.program.proc.pid)
        workers = thread_names(run.program.proc.pid).count("svc-store")
        sent, code, took = run.signal()

        before = run.reports("progress", before=sent)
        latest = max(before, key=lambda r: r["answered"])
        answered = latest["answered"]
        highest = max(r["highest"] for r in before)
        # What the page still saw after the signal, from the reports that got out before its
        # end: more answers, and calls that failed (those made before the signal but not taken
        # in any more may be refused).
        every_report = run.reports("progress")
        last = max(every_report, key=lambda r: r["answered"])
        figures = {"answered": answered, "in_flight": latest["made"] - answered,
                   "highest": highest, "later": last["answered"],
                   "failed_later": last["failedCount"], "failure": last["failed"][:1],
                   "exit": took, "threads": threads}
        for r in before:
            if r["wrongCount"] or r["failedCount"]:
                problems.append(f"answers before the signal: wrong {r['wrong']}, "
                                f"failed {r['failed']}")
                break
        for r in every_report:
            if r["wrongCount"]:
                problems.append(f"wrong answers after the signal: {r['wrong']}")
                break
        if workers > 1:
            problems.append(f"{workers} store workers")
        if code is None:
            problems.append(f"did not end within {took:.1f} s of SIGTERM")
            return figures, problems
        if code != 0:
            problems.append(f"exit code {code}")
        if took > EXIT_LIMIT:
            problems.append(f"ended {took:.2f} s after SIGTERM")

        err = run.program.stderr()
        found = [m for m in MARKERS if m in err]
        if found:
            problems.append(f"{found} on stderr: {err[-3000:]!r}")
        elif stderr_lines(err) - stderr_lines(baseline) - LOADS_CUT_AT_CLOSE:
            problems.append(f"stderr unlike a quiet run's: {err[-3000:]!r}")

        listing = sorted(p.name for p in run.folder.iterdir())
        if listing != ["e2e.json", "stress.json"]:
            problems.append(f"settings folder holds {listing}")
        try:
            stress = read_settings(run.folder / "stress.json")
        except (OSError, ValueError, AssertionError) as error:
            problems.append(f"stress.json unreadable: {error!r}")
        else:
            figures["saved"] = stress.get("value")
            if set(stress) != {"value"} or not is_set_value(stress["value"]):
                problems.append(f"stress.json holds {stress}, not one value the page set")
            elif stress["value"] < highest:
                problems.append(f"stress.json holds {stress['value']}, but set {highest} was "
                                f"answered before the signal")
        try:
            e2e = read_settings(run.folder / "e2e.json")
        except (OSError, ValueError, AssertionError) as error:
            problems.append(f"e2e.json not written at exit: {error!r}")
        else:
            if e2e.get("started") is not True or e2e.get("scenario") != "stress":
                problems.append(f"e2e.json lost the page's unsaved change: {e2e}")
        return figures, problems
    finally:
        run.end()


def mid_stream(figures):
    """Whether the signal came while the page was still receiving answers: it had reported some
    answers, and in its latest report before the signal it had calls not yet answered."""
    return figures["answered"] >= 1 and figures["in_flight"] > 0


def summary(results, elapsed, quiet_threads):
    done = [r for r in results if "exit" in r]
    if not done:
        return f"{len(results)} runs in {elapsed:.0f} s, none reached the signal"
    mid = [r for r in done if mid_stream(r)]
    later = [r for r in done if r["later"] > r["answered"]]
    saved = [r["saved"] for r in done if r.get("saved") is not None]
    failed = [r for r in done if r["failed_later"]]
    lines = [
        f"{len(results)} runs in {elapsed:.0f} s; signalled mid-stream: {len(mid)}",
        f"before the signal the page had reported {min(r['answered'] for r in done)}.."
        f"{max(r['answered'] for r in done)} answers, with {min(r['in_flight'] for r in done)}.."
        f"{max(r['in_flight'] for r in done)} calls unanswered; highest answered set "
        f"{min(r['highest'] for r in done)}..{max(r['highest'] for r in done)}",
        f"runs whose page reported more answers after the signal: {len(later)}",
        f"exit after SIGTERM: max {max(r['exit'] for r in done):.2f} s, "
        f"mean {sum(r['exit'] for r in done) / len(done):.2f} s",
        f"saved values {min(saved, default='-')}..{max(saved, default='-')}",
        f"runs where the page saw calls fail after the signal: {len(failed)}"
        + (f", e.g. {failed[0]['failure']}" if failed else ""),
        f"threads mid-stream {min(r['threads'] for r in done)}.."
        f"{max(r['threads'] for r in done)} (quiet run {quiet_threads})",
    ]
    return "\n".join(lines)


def test_calls_in_flight_are_answered_and_saved_when_sigterm_arrives():
    # One HOME for every run: the engine's accessibility bus, once started for this display,
    # lives in its runtime folder. Each run gets a new settings folder.
    home = harness.TestHome(prefix="veloria-stress-")
    web = LoopbackServer().start()
    xserver = XServer(home.env()).start()
    try:
        baseline, quiet_threads = quiet_run(xserver, home, web)
        assert not [m for m in MARKERS if m in baseline], baseline

        results, failures = [], []
        started = time.monotonic()
        for number in range(1, RUNS + 1):
            # The signal is sent at different points of the stream, from its first answers to
            # well past the middle of the first wave.
            wait_for_answers = EVERY * (1 + (number * 7) % 24)
            figures, problems = one_stress_run(xserver, home, web, baseline, wait_for_answers)
            results.append(figures)
            if problems:
                failures.append((number, figures, problems))
                if len(failures) >= 3:
                    break
        print("\n" + summary(results, time.monotonic() - started, quiet_threads))
        assert not failures, "\n".join(f"run {n} {f}: {'; '.join(p)}" for n, f, p in failures)
        assert len(results) == RUNS
        # The signal must land while answers are still coming in, or the runs prove little.
        mid = [r for r in results if mid_stream(r)]
        assert len(mid) >= RUNS * 0.8, f"only {len(mid)} of {RUNS} runs were signalled mid-stream"
    finally:
        xserver.stop()
        web.stop()
        home.remove()
