"""Ending while a service hangs: the page of the test build makes a call to the stand-in service
"hang", which never answers and keeps that service's worker stuck, and changes a setting that only
the exit save writes. The program still ends with code 0 once its exit waits have run out (the
calls' bound, then the exit notifications' bound), and at once when a second stop signal arrives
while it is exiting. The settings file is whole either way, and no temporary is left beside it."""
import json
import signal
import time
from pathlib import Path

import pytest

from harness import wait_for
from support.processes import web_processes
from support.testpage import report, start_scenario

CALLS_BOUND = 3.0  # seconds the exit waits for unanswered calls
EXIT_WORK_BOUND = 5.0  # seconds it then waits for the services' exit notifications
MARGIN = 3.0
FOLDER = "de.quendrel.veloria-display"

UNANSWERED_LINE = "veloria-display: 1 call was still unanswered after 3 s; exiting without it"
EXIT_WORK_LINE = ("veloria-display: the exit work of the hang service did not finish within 5 s;"
                  " exiting without it")
AGAIN_LINE = "veloria-display: stopped again while exiting; ending at once"


def start_hanging(launch, home, web):
    """Starts the test build with the hanging scenario and waits until the page's call to the
    stand-in is taken and its change is made; returns the program and the file's first
    members."""
    program = start_scenario(launch, home, web, "hang")
    report(web, "hanging")
    # The call was taken, not refused: a refusal would have been answered by now.
    assert web.log.bodies("/report/hang-answered") == []
    first = json.loads(settings_file(home).read_text())
    return program, first


def settings_file(home):
    return home.config / FOLDER / "e2e.json"


def folder_listing(home):
    return sorted(p.name for p in (home.config / FOLDER).iterdir())


def running(pid):
    """Whether process `pid` still runs (a zombie no longer does)."""
    try:
        stat = (Path("/proc") / str(pid) / "stat").read_text()
    except OSError:
        return False
    return stat.rsplit(")", 1)[1].split()[0] != "Z"


def engine_processes_end(engine):
    """The web engine's processes end with the program, however it ended."""
    wait_for(lambda: not any(running(pid) for pid in engine), 10,
             what="the web engine's processes to end")


def stop(program, how):
    if how == "close":
        program.close()
    else:
        program.proc.send_signal(how)


def exiting(program):
    """Waits until the window is gone, so that the program is in its teardown."""
    wait_for(lambda: program.windows() == [], 10, what="the window to go")
    # Past the end of the main loop, which follows the window's hiding.
    time.sleep(0.5)


@pytest.mark.parametrize("how", ["close", signal.SIGTERM], ids=["close", "SIGTERM"])
def test_exit_ends_within_its_bounds_and_still_saves(launch, home, web, how):
    program, first = start_hanging(launch, home, web)
    engine = web_processes(program)
    assert engine, "no web content process found"

    sent = time.monotonic()
    stop(program, how)
    code = program.wait_exit(timeout=CALLS_BOUND + EXIT_WORK_BOUND + 2 * MARGIN)
    took = time.monotonic() - sent
    print(f"ended {took:.2f} s after the {getattr(how, 'name', how)}; "
          f"stderr: {program.stderr()!r}")

    assert code == 0
    # Both waits ran their full time: the hung call and the hung service's exit notification
    # were given their chance, and then left behind.
    assert took >= CALLS_BOUND + EXIT_WORK_BOUND - 0.5, took
    assert took < CALLS_BOUND + EXIT_WORK_BOUND + MARGIN, took
    assert program.stderr().splitlines() == [UNANSWERED_LINE, EXIT_WORK_LINE]
    # The store's exit save, registered before the hung service, ran and wrote the change.
    assert json.loads(settings_file(home).read_text()) == {**first, "started": True,
                                                          "change": "made"}
    assert folder_listing(home) == ["e2e.json"]
    engine_processes_end(engine)


@pytest.mark.parametrize("first_stop, second_stop", [
    ("close", signal.SIGTERM),
    (signal.SIGTERM, signal.SIGTERM),
    (signal.SIGINT, signal.SIGHUP),
], ids=["close-then-SIGTERM", "SIGTERM-then-SIGTERM", "SIGINT-then-SIGHUP"])
def test_a_second_stop_signal_ends_the_hung_exit_at_once(launch, home, web, first_stop,
                                                         second_stop):
    program, first = start_hanging(launch, home, web)
    engine = web_processes(program)
    assert engine, "no web content process found"

    first_sent = time.monotonic()
    stop(program, first_stop)
    exiting(program)
    assert program.alive(), "ended before the second signal"
    sent = time.monotonic()
    program.proc.send_signal(second_stop)
    code = program.wait_exit(timeout=CALLS_BOUND + EXIT_WORK_BOUND + 2 * MARGIN)
    took = time.monotonic() - sent
    print(f"ended {took:.2f} s after the second signal, {sent - first_sent:.2f} s after the "
          f"first; stderr: {program.stderr()!r}")

    assert code == 0
    # Far sooner than the waits still ahead: the exit notifications' alone last EXIT_WORK_BOUND.
    assert took < 1.5, took
    lines = program.stderr().splitlines()
    members = json.loads(settings_file(home).read_text())
    if sent - first_sent < CALLS_BOUND - 0.5:
        # Ended while the calls were still awaited, before the exit save: the file is the one
        # the test wrote, whole.
        assert lines == [AGAIN_LINE]
        assert members == first
    else:
        # A slow machine signalled late; the exit save may have run.
        assert lines[-1] == AGAIN_LINE, lines
        assert members in (first, {**first, "started": True, "change": "made"}), members
    assert folder_listing(home) == ["e2e.json"]
    engine_processes_end(engine)
