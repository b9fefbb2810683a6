"""Renewal of the web content processes when the program's memory has crept up, in the real
window: the site's process first (its next load starts a process of its own), then the page's,
then the site's again; the display goes on showing the site at its period, the operator's
settings stay, renewals do not count as crashes, and the page's is never done while the settings
view is open.

The program's settle time, sample period and margin are shortened through its environment
(VELORIA_RENEWAL_LIMITS): with a margin of 0 MiB the renewal is due as soon as the program's
memory is above its settled level at all, which the reloads make it within a few samples."""
import json
import time

from harness import wait_for
from test_display_page import SETTINGS_VIEW, open_settings, wait_view
from test_recovery import MAGENTA, engine_processes, start, stored
from test_window import wait_home_view, web_processes

SHORT_LIMITS = {"VELORIA_RENEWAL_LIMITS": "2,1,0"}
RENEWING = "since it settled; renewing"
SITE = "renewing the site's web content process at its next load"
PAGE = "renewing the page's web content process"


def renewals(program):
    return [line for line in program.stderr().splitlines() if RENEWING in line]


def test_renewals_take_the_site_then_the_page_and_the_display_goes_on(launch, home, web):
    program = start(lambda: launch(env=SHORT_LIMITS), home, web, intervalTime=1000,
                    autostart=True)
    wait_for(program.is_fullscreen, what="full screen")
    width = program.geometry()[2]
    program.wait_colour(width // 2, 20, MAGENTA)
    first = set(wait_for(lambda: len(engine_processes(program)) >= 2 and engine_processes(program),
                         what="the page's and the site's web content processes"))

    # Three renewals in a row: a crash would be braked more at each (1 s, 2 s, 4 s); a renewal
    # is not, and the site's address is never missed for much more than a period.
    wait_for(lambda: len(renewals(program)) >= 3, timeout=60, what="three renewals")
    lines = renewals(program)
    assert SITE in lines[0] and PAGE in lines[1] and SITE in lines[2], lines
    wait_for(lambda: not first & set(engine_processes(program)), timeout=20,
             what="both processes renewed")
    times = web.log.times("/framed")
    gaps = [b - a for a, b in zip(times, times[1:])]
    assert max(gaps) < 3.5, gaps
    program.wait_colour(width // 2, 20, MAGENTA)
    assert program.is_fullscreen()
    assert stored(home)["power"] is True
    output = program.stderr()
    assert "the web content process was renewed; loading the page again" in output, output
    assert "loading the page again in" not in output, output  # the crash path's brake
    assert "loading the site again in" not in output, output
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

    program.key("Escape")  # the display, with the site: now the renewals may come
    program.wait_colour(400, 20, MAGENTA)
    wait_for(lambda: renewals(program), timeout=30, what="a renewal once the display shows")
    program.wait_colour(400, 20, MAGENTA)
    assert json.loads(home.settings_file.read_text())["power"] is True
