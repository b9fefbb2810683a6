"""Recovery after the page's web content process dies, in the real window: the page comes back as
the operator left it (display on: the site at the same period, full screen kept, while the site's
own process goes on; display off: the home view), repeated deaths back off instead of spinning,
and each recovery is reported once on standard error."""
import os
import signal
import time

from harness import wait_for
from support.processes import engine_processes, page_and_site
from support.sites import MAGENTA, start_magenta_site, stored
from support.views import wait_home_view

REPORT = "veloria-display: the web content process"


def kill_page_process(program, site=None):
    """Kills every web content process but the site's `site`: the page's."""
    victims = wait_for(lambda: [pid for pid in engine_processes(program) if pid != site],
                       what="the page's web content process")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    return set(victims)


def recoveries(program):
    return [line for line in program.stderr().splitlines() if line.startswith(REPORT)]


def test_display_on_comes_back_showing_the_framed_address_at_its_period(launch, home, web):
    program = start_magenta_site(launch, home, web, intervalTime=1000, power=False)
    wait_home_view(program)
    program.key("Escape")  # the operator switches the display on
    program.wait_colour(400, 20, MAGENTA)
    wait_for(lambda: stored(home).get("power") is True, what="power saved")
    _page, site = page_and_site(program)

    victims = kill_page_process(program, site)
    killed = time.monotonic()
    wait_for(lambda: set(engine_processes(program)) - victims - {site},
             what="a new web content process for the page")
    # The page comes back a second after its death at the earliest; a request seen before then
    # may still come from a load the old page asked for just before it died.
    back = time.monotonic()
    # The site's picture stays while the page comes back.
    assert program.pixel(400, 20) == MAGENTA
    # The site's address is asked for again within 3 s, then at the period.
    times = wait_for(lambda: (lambda t: t if len(t) >= 4 else None)(
        [t for t in web.log.times("/framed") if t > back]), timeout=10,
        what="requests of the framed address after the recovery")
    assert times[0] - killed < 3.0, times[0] - killed
    gaps = [later - earlier for earlier, later in zip(times, times[1:])]
    print(f"\nfirst request {times[0] - killed:.2f} s after the kill, then gaps "
          f"{', '.join(f'{gap:.2f}' for gap in gaps)} s")
    # A tick that finds the last load still settling starts none (on two busy cores a load now and
    # then takes longer than the period): at most one such gap, never a longer one.
    late = [round(gap, 2) for gap in gaps if not 0.6 < gap < 1.6]
    assert len(late) <= 1 and all(0.6 < gap < 2.6 for gap in late), late
    program.wait_colour(400, 20, MAGENTA)
    assert stored(home)["power"] is True
    assert site in engine_processes(program)
    assert program.proc.poll() is None
    assert len(recoveries(program)) == 1, program.stderr()


def test_full_screen_is_kept_and_autostart_is_not_run_again(launch, home, web):
    program = start_magenta_site(launch, home, web, intervalTime=1000, autostart=True)
    wait_for(program.is_fullscreen, what="full screen")
    width, height = program.geometry()[2:]
    program.wait_colour(width // 2, 20, MAGENTA)
    _page, site = page_and_site(program)

    victims = kill_page_process(program, site)
    killed = time.monotonic()
    wait_for(lambda: set(engine_processes(program)) - victims - {site},
             what="a new web content process for the page")
    wait_for(lambda: [t for t in web.log.times("/framed") if t > killed], timeout=3,
             what="the framed address asked for again")
    program.wait_colour(width // 2, 20, MAGENTA)
    assert program.is_fullscreen()
    assert stored(home)["power"] is True


def test_display_off_comes_back_to_the_home_view_without_requests(launch, home, web):
    program = start_magenta_site(launch, home, web, intervalTime=1000, power=False)
    wait_home_view(program)
    victims = kill_page_process(program)
    wait_for(lambda: set(engine_processes(program)) - victims, what="a new web content process")
    wait_home_view(program)
    time.sleep(2.5)
    assert web.log.times("/framed") == []
    assert stored(home)["power"] is False
    assert len(recoveries(program)) == 1, program.stderr()


def kill_once_loaded(program, web, seen, since, timeout):
    """Waits for a web content process not in `seen` and for the site's address to be asked for
    after `since` (the page is back), then kills it (`seen` holds the site's process from the
    start, which is left alone). Killed only once it runs: the engine ends
    the whole program when its content process dies before it has reported in, which no page
    can cause."""
    wait_for(lambda: set(engine_processes(program)) - seen, timeout=timeout,
             what="a new web content process")
    wait_for(lambda: [t for t in web.log.times("/framed") if t > since], timeout=timeout,
             what="the framed address asked for")
    # Read again now: the engine may have started a spare process next to the one it used.
    current = set(engine_processes(program)) - seen
    for pid in current:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    seen |= current
    return time.monotonic()


def test_repeated_deaths_back_off_and_the_display_resumes(launch, home, web):
    program = start_magenta_site(launch, home, web, intervalTime=1000, autostart=True)
    # Six deaths in quick succession: each new web content process of the page's is killed as soon
    # as the page is back; the program waits longer each time before it loads the page again.
    seen, deaths = set(page_and_site(program)[1:]), []
    since = 0.0
    while len(deaths) < 6:
        since = kill_once_loaded(program, web, seen, since, timeout=60)
        deaths.append(since)
        assert program.proc.poll() is None
    # After the last death the display comes back by itself.
    last = deaths[-1]
    wait_for(lambda: [t for t in web.log.times("/framed") if t > last], timeout=60,
             what="the display after the last death")
    program.wait_colour(400, 20, MAGENTA)
    assert program.proc.poll() is None

    lines = recoveries(program)
    assert len(lines) == 6, lines
    delays = [float(line.rsplit(" in ", 1)[1].split()[0]) for line in lines]
    assert delays == [1.0, 2.0, 4.0, 8.0, 16.0, 32.0], delays
    # Each death came once the page was back, so the gaps between them grow with the delays.
    gaps = [later - earlier for earlier, later in zip(deaths, deaths[1:])]
    print(f"\ndelays {delays} s; gaps between the deaths "
          f"{', '.join(f'{gap:.1f}' for gap in gaps)} s")
    assert all(gap >= delay for gap, delay in zip(gaps, delays)), (gaps, delays)
    assert gaps == sorted(gaps), gaps


def cpu_seconds(pid):
    fields = (open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split())
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def test_a_page_that_always_kills_the_engine_does_not_make_the_program_spin(launch, home, web):
    program = start_magenta_site(launch, home, web, intervalTime=1000, autostart=True)
    # A stand-in for a page that ends its web content process at every load: every new one is
    # killed as soon as the page has loaded, for 60 s.
    seen, since = set(page_and_site(program)[1:]), 0.0
    start_cpu, started = cpu_seconds(program.proc.pid), time.monotonic()
    while time.monotonic() - started < 60:
        try:
            since = kill_once_loaded(program, web, seen, since,
                                     timeout=max(0.1, 60 - (time.monotonic() - started)))
        except AssertionError:
            break  # the next recovery is due after the 60 s
    used = cpu_seconds(program.proc.pid) - start_cpu
    elapsed = time.monotonic() - started
    print(f"\nprogram CPU over {elapsed:.0f} s of deaths: {used:.2f} s "
          f"({100 * used / elapsed:.1f} % of one core), {len(recoveries(program))} recoveries")
    assert program.proc.poll() is None
    # Backing off from 1 s, 60 s hold at most six recoveries (1+2+4+8+16+32 > 60).
    assert 3 <= len(recoveries(program)) <= 6, recoveries(program)
    assert used / elapsed < 0.10, used
