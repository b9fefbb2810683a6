"""The site's picture is swapped only once the new load has ended well: a slow site never turns
the display grey, a site slower than the period still appears and is refreshed, an outage keeps
the last good picture with a marker of its age, as does the end of the site's own process until
the site is back, and a site that refuses to be framed is shown like any other, since it is not
framed.

Each test shows a page of its own loopback server, which can delay its answers, stop and start
again on the same port, and send any header. Autostart switches the display on in full screen.
The screen is read from the X server every 100 ms at a few points: cheap enough to keep pace.
"""
import json
import os
import signal
import time

import pytest

from harness import wait_for
from support.processes import engine_processes, page_and_site
from support.screen import PERIOD_S, sample, start_display
from support.sites import PICTURE, Site, framed_page


@pytest.fixture
def sites():
    started = []

    def start(answer, delay=0.0):
        site = Site(answer, delay)
        started.append(site.start())
        return site

    yield start
    for site in started:
        site.stop()


def is_picture(colours):
    return colours[0] in PICTURE and all(c == colours[0] for c in colours)


MARKER_BOX = "#404040"


def marker_shown(screen, marker):
    # The marker's dark box, with its light text: most of its points show the box itself. A box
    # the page cut out over the picture but left unpainted shows none of them.
    return marker_painted(screen.colours(marker))


def marker_painted(colours):
    return sum(c == MARKER_BOX for c in colours) >= len(colours) // 2


def alternating(number):
    return 200, {}, framed_page(PICTURE[number % 2])


def test_a_slow_site_never_turns_the_display_grey(launch, home, sites):
    site = sites(alternating, delay=1.5)
    program, screen, picture, _marker = start_display(launch, home, site)
    wait_for(lambda: is_picture(screen.colours(picture)), 20, interval=0.1,
             what="the first picture")

    start = time.monotonic()
    samples = sample(screen, picture, 30)
    grey = [t - start for t, colours in samples if not is_picture(colours)]
    # A swap is a change of picture between two samples that each show a whole picture; a sample
    # taken while the screen repaints (counted among the grey ones above) stands between them.
    pictures = [colours[0] for _t, colours in samples if is_picture(colours)]
    swaps = sum(1 for a, b in zip(pictures, pictures[1:]) if a != b)
    requests = site.log.times(site.path, since=start)
    screen.close()

    assert len(samples) >= 250, len(samples)
    assert len(grey) / len(samples) < 0.02, (len(grey), len(samples), grey[:20])
    # Every period loads the address anew, and each load reaches the screen.
    assert 9 <= len(requests) <= 11, len(requests)
    gaps = sorted(b - a for a, b in zip(requests, requests[1:]))
    assert abs(gaps[len(gaps) // 2] - PERIOD_S) < 0.1, gaps
    assert swaps >= 8, swaps
    assert program.stderr() == ""


def test_at_a_long_period_the_picture_stays_whole_and_every_load_swaps_in(launch, home, sites):
    # Longer than the view put aside rests hidden before it is shown beneath the picture: that
    # view must neither show over the picture nor fail the next load.
    period = 7.0
    site = sites(alternating)
    program, screen, picture, _marker = start_display(launch, home, site, period)
    wait_for(lambda: site.log.count(site.path) >= 2, 20, what="the second load")
    start = time.monotonic()
    samples = sample(screen, picture, 3 * period)
    others = [(round(t - start, 1), colours) for t, colours in samples if not is_picture(colours)]
    pictures = [colours[0] for _t, colours in samples if is_picture(colours)]
    swaps = sum(1 for a, b in zip(pictures, pictures[1:]) if a != b)
    screen.close()
    assert len(others) / len(samples) < 0.02, others[:10]
    assert swaps >= 2, (swaps, site.log.times(site.path, since=start))
    assert program.stderr() == ""


def test_an_outage_keeps_the_last_picture_with_its_age(launch, home, sites):
    site = sites(lambda number: (200, {}, framed_page(PICTURE[0])))
    program, screen, picture, marker = start_display(launch, home, site)
    wait_for(lambda: is_picture(screen.colours(picture)), 20, interval=0.1,
             what="the first picture")
    wait_for(lambda: site.log.count(site.path) >= 3, 15, what="three loads")
    assert not marker_shown(screen, marker)

    site.stop()
    down = sample(screen, picture, 3 * PERIOD_S + 0.5)
    assert all(colours == [PICTURE[0]] * len(picture) for _t, colours in down), \
        [c for _t, c in down if c != [PICTURE[0]] * len(picture)][:5]
    assert marker_shown(screen, marker), screen.colours(marker)

    back = time.monotonic()
    site.start()
    wait_for(lambda: site.log.count(site.path) and site.log.times(site.path, since=back), 10,
             what="a request after the site came back")
    wait_for(lambda: not marker_shown(screen, marker), 2 * PERIOD_S + 2, interval=0.1,
             what="the marker gone after a good load")
    assert is_picture(screen.colours(picture))
    screen.close()


def test_a_load_that_hangs_under_the_picture_brings_the_marker_in_time(launch, home, sites):
    # The first answer comes at once; every later one is held for longer than the test, so no
    # load fails and none brings a newer picture: only the picture's age says it is old.
    def answer(number):
        if number > 1:
            time.sleep(40)
        return 200, {}, framed_page(PICTURE[0])

    site = sites(answer)
    program, screen, picture, marker = start_display(launch, home, site)
    wait_for(lambda: is_picture(screen.colours(picture)), 20, interval=0.1,
             what="the first picture")
    shown = time.monotonic()
    assert not marker_shown(screen, marker)
    wait_for(lambda: marker_shown(screen, marker), PERIOD_S + 10 + 2, interval=0.1,
             what="the marker over a picture older than a period and 10 s")
    assert time.monotonic() - shown > PERIOD_S, "the marker came before the picture was old"
    assert is_picture(screen.colours(picture))
    screen.close()


def test_a_site_slower_than_the_period_appears_and_is_refreshed(launch, home, sites):
    site = sites(alternating, delay=5.0)
    program, screen, picture, _marker = start_display(launch, home, site)
    wait_for(lambda: is_picture(screen.colours(picture)), 20, interval=0.1,
             what="the first picture")
    first = time.monotonic()

    samples = sample(screen, picture, 21)
    requests = site.log.times(site.path, since=first - 0.5)
    colours = [c[0] for _t, c in samples]
    swaps = sum(1 for a, b in zip(colours, colours[1:]) if a != b)
    screen.close()

    assert all(is_picture(c) for _t, c in samples), \
        [t - first for t, c in samples if not is_picture(c)][:10]
    # One load at a time: a new request only after the previous answer has arrived (5 s), at
    # the next tick; each answer reaches the screen.
    gaps = [b - a for a, b in zip(requests, requests[1:])]
    assert gaps and min(gaps) > 5.0, gaps
    assert 3 <= len(requests) <= 5, requests
    assert swaps >= len(requests) - 1 >= 2, (swaps, len(requests))


@pytest.mark.parametrize("header, value", [
    ("X-Frame-Options", "DENY"),
    ("X-Frame-Options", "SAMEORIGIN"),
    ("Content-Security-Policy", "frame-ancestors 'none'"),
])
def test_a_site_that_refuses_to_be_framed_is_shown(launch, home, sites, header, value):
    site = sites(lambda number: (200, {header: value}, framed_page(PICTURE[0])))
    program, screen, picture, _marker = start_display(launch, home, site)
    wait_for(lambda: is_picture(screen.colours(picture)), 20, interval=0.1,
             what="the picture")
    # The period goes on and the picture stays.
    start = site.log.count(site.path)
    wait_for(lambda: site.log.count(site.path) >= start + 2, 3 * PERIOD_S, what="reloads")
    assert is_picture(screen.colours(picture))
    screen.close()
    assert program.stderr() == ""


def test_the_sites_process_ending_keeps_the_picture_with_its_age(launch, home, sites):
    site = sites(lambda number: (200, {}, framed_page(PICTURE[0])))
    program, screen, picture, marker = start_display(launch, home, site)
    wait_for(lambda: is_picture(screen.colours(picture)), 20, interval=0.1,
             what="the first picture")
    page, site_process = page_and_site(program)
    os.kill(site_process, signal.SIGKILL)
    killed = time.monotonic()
    # The picture stays, marked as old, until the site is back in a new process.
    samples = sample(screen, picture + marker, 1.5, step=0.05)
    assert all(colours[:len(picture)] == [PICTURE[0]] * len(picture) for _t, colours in samples), \
        [c[:len(picture)] for _t, c in samples if c[:len(picture)] != [PICTURE[0]] * len(picture)]
    assert any(marker_painted(colours[len(picture):]) for _t, colours in samples), \
        "no marker while the site was away"
    times = wait_for(lambda: site.log.times(site.path, since=killed), timeout=3,
                     what="the site asked for again within 3 s")
    wait_for(lambda: not marker_shown(screen, marker), PERIOD_S + 3, interval=0.1,
             what="the marker gone once the site is back")
    # Then at the period again; the page's process, the power and full screen are untouched.
    wait_for(lambda: len(site.log.times(site.path, since=times[0])) >= 3, 3 * PERIOD_S + 2,
             what="loads at the period")
    later = site.log.times(site.path, since=times[0])
    gaps = [b - a for a, b in zip(later[1:], later[2:])]
    assert all(abs(gap - PERIOD_S) < 0.5 for gap in gaps), gaps
    assert is_picture(screen.colours(picture))
    screen.close()
    assert page in engine_processes(program) and site_process not in engine_processes(program)
    assert json.loads(home.settings_file.read_text())["power"] is True
    assert program.is_fullscreen()
    print(f"\nthe site asked for again {times[0] - killed:.2f} s after the kill")
