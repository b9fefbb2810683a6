"""Renewal of the web content processes when the program's memory has crept up, in the real
window. While the display shows the site, only the site's process is renewed, at a load the
page's timer asks for anyway: no extra load, the timer keeps its period, the page's process stays.
With the display off, the page's process is renewed and the page comes back as the operator left
it. Renewals are at least the spacing apart, do not count as crashes, and none is done while the
settings view is open.

The program's figures are shortened through its environment (VELORIA_RENEWAL_LIMITS): a settle
time of 4 s, a sample every second, windows of 2 s, and a share and an amount of 0, so that a
renewal is due as soon as a window's lowest sample is above the settled low at all; renewals at
least 8 s apart. The site the display shows keeps more memory at each load, so that its lows
climb and a renewal is due whenever the spacing allows."""
import json
import time

from harness import wait_for
from support.processes import engine_processes, page_and_site, web_processes
from support.sites import MAGENTA, start_magenta_site, stored
from support.views import HOME_VIEW, SETTINGS_VIEW, open_settings, wait_home_view, wait_view

SPACING = 8.0
PERIOD = 1.0
SHORT_LIMITS = {"VELORIA_RENEWAL_LIMITS": f"4,1,2,0,0,{SPACING:.0f}"}
RENEWING = "since it settled; renewing"
SITE = "renewing the site's web content process at its next load"
PAGE = "renewing the page's web content process"
# How far polling standard error may see a line after it was written.
POLL = 0.1
# The site's memory climbs by this much at each load, well above the swing of the samples.
GROWTH_MIB = 3


def growing_site(web):
    """The framed page, magenta, keeping GROWTH_MIB more written memory at each load."""
    def page():
        size = GROWTH_MIB * web.log.count("/framed") * 1024 * 1024
        return (f"<body style='margin:0;height:100vh;background:#ff00ff'>"
                f"<script>window.kept = new Uint8Array({size}).fill(1);</script></body>")
    web.routes["/framed"] = ("text/html", page)


def renewals(program):
    return [line for line in program.stderr().splitlines() if RENEWING in line]


def watch_renewals(program, count, timeout):
    """Waits for `count` renewals; returns their lines and when each was first seen."""
    seen = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        lines = renewals(program)
        seen += [time.monotonic()] * (len(lines) - len(seen))
        if len(lines) >= count:
            return lines, seen
        assert program.alive(), program.stderr()
        time.sleep(POLL)
    raise AssertionError(f"{count} renewals: {renewals(program)}")


def assert_spaced(seen):
    gaps = [b - a for a, b in zip(seen, seen[1:])]
    assert all(gap >= SPACING - 2 * POLL for gap in gaps), gaps


def assert_no_crash_path(output):
    assert "loading the page again in" not in output, output  # the crash path's brake
    assert "loading the site again in" not in output, output


def test_with_the_display_on_only_the_sites_process_is_renewed_at_its_loads(launch, home, web):
    program = start_magenta_site(lambda: launch(env=SHORT_LIMITS), home, web, intervalTime=1000,
                                 autostart=True)
    growing_site(web)
    wait_for(program.is_fullscreen, what="full screen")
    width = program.geometry()[2]
    program.wait_colour(width // 2, 20, MAGENTA)
    page, site = page_and_site(program)

    lines, seen = watch_renewals(program, 3, timeout=60)
    assert all(SITE in line for line in lines), lines
    assert "(its lowest in the last 2 s)" in lines[0], lines
    assert_spaced(seen)
    wait_for(lambda: site not in engine_processes(program), timeout=10,
             what="the site's first process ended")
    assert page in engine_processes(program)  # the page's process is never renewed here

    # The loads went on at the timer's period through the renewals: a renewal that loaded the
    # site by itself, or loaded the page again (which restarts its timer), would show as an extra
    # request and a short gap.
    times = [t for t in web.log.times("/framed") if seen[0] - 2 * PERIOD <= t <= seen[-1] + PERIOD]
    gaps = [b - a for a, b in zip(times, times[1:])]
    # A tick that finds the load before it still running starts none (a renewal's new process is
    # slow to start on two busy cores): that gap is two periods, and it happens once at most.
    periods = [round(gap / PERIOD) for gap in gaps]
    assert min(gaps) > PERIOD - 0.4, gaps
    assert all(abs(gap - n * PERIOD) < 0.4 and n in (1, 2) for gap, n in zip(gaps, periods)), gaps
    assert periods.count(2) <= 1, gaps
    span = times[-1] - times[0]
    assert abs(len(gaps) + periods.count(2) - span / PERIOD) <= 1, (len(gaps), span)

    program.wait_colour(width // 2, 20, MAGENTA)
    assert program.is_fullscreen()
    assert stored(home)["power"] is True
    output = program.stderr()
    assert "the web content process was renewed" not in output, output
    assert_no_crash_path(output)
    assert program.alive()


def test_with_the_display_off_the_pages_process_is_renewed(launch, home, web):
    program = start_magenta_site(lambda: launch(env=SHORT_LIMITS), home, web, intervalTime=1000,
                                 power=False)
    wait_home_view(program)
    first = set(engine_processes(program))

    # The page's memory climbs only while it comes up after the start: one renewal is waited
    # for, since the new process's memory may stay where it settled.
    lines, _seen = watch_renewals(program, 1, timeout=60)
    assert PAGE in lines[0], lines
    wait_for(lambda: not first & set(engine_processes(program)), timeout=10,
             what="the page's first process ended")
    # Brought back as the operator left it: the home view, the display off, no site loaded.
    wait_view(program, HOME_VIEW, "the home view after the renewal")
    output = program.stderr()
    assert "the web content process was renewed; loading the page again" in output, output
    assert_no_crash_path(output)
    assert stored(home)["power"] is False
    assert web.log.count("/framed") == 0


def test_no_renewal_while_the_settings_view_is_open(launch, home, web):
    program = start_magenta_site(lambda: launch(env=SHORT_LIMITS), home, web, intervalTime=1000,
                                 power=False)
    growing_site(web)
    wait_home_view(program)
    open_settings(program)
    # The site's process started beside the page's at start goes once the page has said that
    # the display is off, and the sandbox's wrappers around it a moment later; then only the
    # page's are left.
    def page_alone():
        now = web_processes(program)
        time.sleep(0.5)
        return len(engine_processes(program)) == 1 and web_processes(program) == now
    wait_for(page_alone, timeout=15, what="the page's processes alone")
    before = web_processes(program)
    # Well past the settle time and a few windows at a share and an amount of 0: due, but the
    # renewal must wait.
    time.sleep(10)
    assert renewals(program) == [], program.stderr()
    assert web_processes(program) == before
    wait_view(program, SETTINGS_VIEW, "the settings view still shown")

    program.key("Escape")  # the display, with the site: now the site's renewal may come
    program.wait_colour(400, 20, MAGENTA)
    lines, _seen = watch_renewals(program, 1, timeout=30)
    assert SITE in lines[0], lines
    program.wait_colour(400, 20, MAGENTA)
    assert json.loads(home.settings_file.read_text())["power"] is True
