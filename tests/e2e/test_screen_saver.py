"""The screen saver while the real window is full screen. With an inhibit service on the
session bus (a stand-in on the test's own bus records every call), the program asks it when the
window enters full screen and releases it when the window leaves full screen and at the end.
Without one, on a bare X11 display, the X server's own screen saver is suspended while full
screen: read from the server, it does not come on then, and does again afterwards."""
import json
import re
import signal
import subprocess
import time
from pathlib import Path

import pytest

from harness import HOME_BANDS, wait_for
from x_probe import screen_saver_on, set_screen_saver

STANDIN = Path(__file__).parent / "screen_saver_standin.py"
FRAMED = "<body style='margin:0;background:#ff00ff'></body>"


def autostart(home, web):
    web.routes["/framed"] = ("text/html", FRAMED)
    home.write_settings(json.dumps({"url": web.url("/framed"), "autostart": True,
                                    "intervalTime": 60000}))


def set_fullscreen(program, on):
    program.x("wmctrl", "-i", "-r", program.window, "-b",
              ("add" if on else "remove") + ",fullscreen")
    wait_for(lambda: program.is_fullscreen() == on, what=f"full screen {on}")


# On a session bus without an accessibility bus beside it, as the test's own is, the web engine's
# content process warns that it cannot reach one; a desktop session has one. Nothing else may be
# said.
ENGINE_A11Y_WARNING = re.compile(
    r"^\*\* \(WebKitWebProcess:\d+\): WARNING \*\*: [\d:.]+: "
    r"(Can't connect to a11y bus|Failed to get atspi registered event listeners)")


def said(program):
    return [line for line in program.stderr().splitlines()
            if line.strip() and not ENGINE_A11Y_WARNING.match(line)]


@pytest.fixture
def standin(xserver, home, request):
    """The stand-in service's record; a test's `standin` parameter delays its answers to Inhibit
    by that many milliseconds."""
    xserver.start_session_bus()
    record = home.root / "screen-saver.txt"
    record.touch()
    delay_ms = getattr(request, "param", 0)
    proc = subprocess.Popen(["/usr/bin/python3", str(STANDIN), str(record), str(delay_ms)],
                            env=xserver.env(home.env()), stdout=subprocess.PIPE, text=True)
    assert proc.stdout.readline().strip() == "ready"
    yield record
    proc.terminate()
    proc.wait(10)
    proc.stdout.close()


def calls(record):
    return [line.split(" ", 2) for line in record.read_text().splitlines()]


def wait_calls(record, count, what):
    return wait_for(lambda: len(calls(record)) >= count and calls(record), 10, what=what)


def test_inhibit_service_is_asked_in_full_screen_and_released(launch, home, web, standin):
    program = launch()
    program.wait_window()
    (x, y), colour = HOME_BANDS["header"]
    program.wait_colour(x, y, colour)
    time.sleep(1.0)
    assert calls(standin) == [], "asked while windowed"

    set_fullscreen(program, True)
    first = wait_calls(standin, 1, "an inhibit")[0]
    assert first[0] == "inhibit"
    assert first[2] == "Veloria - Display|Showing the information screen in full screen"

    set_fullscreen(program, False)
    assert wait_calls(standin, 2, "its release")[1] == ["uninhibit", first[1], "True"]

    set_fullscreen(program, True)
    again = wait_calls(standin, 3, "a second inhibit")[2]
    assert again[0] == "inhibit" and again[1] != first[1]
    program.close()
    assert program.wait_exit() == 0
    assert wait_calls(standin, 4, "the release at the end")[3] == ["uninhibit", again[1], "True"]
    assert len(calls(standin)) == 4
    assert said(program) == []


# The signal comes as soon as the service has taken the call: with a prompt service its answer may
# still be on its way, with a slow one it is.
@pytest.mark.parametrize("standin", [0, 700], ids=["prompt service", "slow service"],
                         indirect=True)
def test_release_at_the_end_after_sigterm_in_full_screen(launch, home, web, standin):
    autostart(home, web)
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, 20, what="full screen")
    cookie = wait_calls(standin, 1, "an inhibit")[0][1]
    program.proc.send_signal(signal.SIGTERM)
    assert program.wait_exit() == 0
    assert wait_calls(standin, 2, "the release")[1] == ["uninhibit", cookie, "True"]
    assert said(program) == []


def test_without_a_service_the_x_screen_saver_is_suspended_while_full_screen(launch, home, web,
                                                                             xserver):
    # No session bus at all: a bare X11 session.
    autostart(home, web)
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, 20, what="full screen")
    program.wait_colour(400, 300, "#ff00ff")
    set_screen_saver(xserver.display, 1)
    # Well past the 1 s timeout without input, sampled: never on.
    deadline = time.monotonic() + 3.5
    while time.monotonic() < deadline:
        assert not screen_saver_on(xserver.display)
        time.sleep(0.25)

    set_fullscreen(program, False)
    wait_for(lambda: screen_saver_on(xserver.display), 10, what="the screen saver on")
    assert program.stderr() == ""
