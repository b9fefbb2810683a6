"""Renewal of the web content process when the program's memory has crept up, in the real
window: the page comes back showing the framed address at its period after a gap of about one
reload, the operator's settings stay, renewals do not count as crashes, and none happens while
the settings view is open.

The program's settle time, sample period and margin are shortened through its environment
(VELORIA_RENEWAL_LIMITS): with a margin of 0 MiB the renewal is due as soon as the program's
memory is above its settled level at all, which the reloads make it within a few samples."""
import json
import time

from harness import wait_for
from test_display_page import SETTINGS_VIEW, open_settings, wait_view
from test_recovery import MAGENTA, start, stored
from test_window import wait_home_view, web_processes

SHORT_LIMITS = {"VELORIA_RENEWAL_LIMITS": "2,1,0"}
RENEWING = "renewing the web content process"


def renewals(program):
    return [line for line in program.stderr().splitlines() if RENEWING in line]


def test_renewal_brings_the_display_back_at_once_and_is_no_crash(launch, home, web):
    program = start(lambda: launch(env=SHORT_LIMITS), home, web, intervalTime=1000,
                    autostart=True)
    wait_for(program.is_fullscreen, what="full screen")
    width = program.geometry()[2]
    program.wait_colour(width // 2, 20, MAGENTA)
    first = set(wait_for(lambda: web_processes(program), what="a web content process"))

    # Three renewals in a row: a crash would be braked more at each (1 s, 2 s, 4 s); a renewal
    # is not, and the framed address is never missed for much more than a period.
    wait_for(lambda: len(renewals(program)) >= 3, timeout=60, what="three renewals")
    later = set(wait_for(lambda: web_processes(program), what="a web content process"))
    assert not first & later, (first, later)
    times = web.log.times("/framed")
    gaps = [b - a for a, b in zip(times, times[1:])]
    assert max(gaps) < 3.5, gaps
    program.wait_colour(width // 2, 20, MAGENTA)
    assert program.is_fullscreen()
    assert stored(home)["power"] is True
    output = program.stderr()
    assert output.count("the web content process was renewed; loading the page again") >= 3
    assert "loading the page again in" not in output, output  # the crash path's brake
    assert program.proc.poll() is None


def test_no_renewal_while_the_settings_view_is_open(launch, home, web):
    program = start(lambda: launch(env=SHORT_LIMITS), home, web, intervalTime=1000,
                    power=False)
    wait_home_view(program)
    open_settings(program)
    before = web_processes(program)
    # Well past the settle time at a margin of 0: the renewal is due, but must wait.
    time.sleep(8)
    assert renewals(program) == [], program.stderr()
    assert web_processes(program) == before
    wait_view(program, SETTINGS_VIEW, "the settings view still shown")

    program.key("Escape")  # the display, with its frames: now the renewal may come
    program.wait_colour(400, 20, MAGENTA)
    wait_for(lambda: renewals(program), timeout=30, what="a renewal once the display shows")
    program.wait_colour(400, 20, MAGENTA)
    assert json.loads(home.settings_file.read_text())["power"] is True
