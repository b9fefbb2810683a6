"""Several addresses in turn: three loopback sites of their own colours, each shown for its own
time, every change seamless (each item loaded beneath the picture before its turn and swapped in
at it); an item that fails is skipped with the marker over the picture that stays; a page laid out
for a width of its own is scaled to the window from its first picture on; the page's recovery
goes on with the item shown; each item's storage outlives a restart; the settings form's rows for
further addresses, driven by keyboard.

The sites answer as a plain static file server does (a Last-Modified, no caching headers), so
that a picture taken from the engine's cache instead of the server would be seen in the request
logs. The screen is read from the X server every 100 ms.
"""
import json
import os
import signal
import time

import pytest

from harness import type_text, wait_for
from support.processes import engine_processes, page_and_site
from support.screen import Screen, sample, start_with_settings
from support.sites import STORING_PAGE, Site, framed_page, reports, stored
from support.views import SAVE_BUTTON, URL_FIELD, open_settings, wait_home_view

COLOURS = ("#c00000", "#00a000", "#0000c0")
SECONDS = (2, 3, 4)
ROUND_S = sum(SECONDS)
MARKER_BOX = "#404040"


@pytest.fixture
def sites():
    started = []

    def start(answer, path="/framed"):
        site = Site(answer, path=path, static=True)
        started.append(site.start())
        return site

    yield start
    for site in started:
        site.stop()


def start_rotation(launch, home, playlist, **settings):
    """Starts the program in full screen showing `playlist`; returns the program, a Screen, the
    picture's points (root coordinates, clear of the marker's corner) and the marker's points."""
    return start_with_settings(launch, home, {"url": playlist[0]["url"], "autostart": True,
                                              "intervalTime": 60000, "playlist": playlist,
                                              **settings})


def whole(colours):
    """The item whose colour fills every point, or None (grey, white, a mix)."""
    first = colours[0]
    if first in COLOURS and all(c == first for c in colours):
        return COLOURS.index(first)
    return None


def runs(samples):
    """The samples as runs of one item: [(item, start, samples)]."""
    result = []
    for t, colours in samples:
        item = whole(colours)
        if result and result[-1][0] == item:
            result[-1][2] += 1
        else:
            result.append([item, t, 1])
    return result


def three_sites(sites, failing=None):
    """The three coloured sites; the middle one answers 503 while `failing()` is true."""
    def answer_for(index):
        def answer(_number):
            if index == 1 and failing is not None and failing():
                return 503, {}, "unavailable"
            return 200, {}, framed_page(COLOURS[index])
        return answer
    return [sites(answer_for(i), path=f"/site{i}") for i in range(3)]


def playlist_of(site_list):
    return [{"url": site.url(), "seconds": seconds} for site, seconds in zip(site_list, SECONDS)]


def test_three_sites_take_their_turns_for_their_times_without_a_seam(launch, home, sites):
    site_list = three_sites(sites)
    program, screen, picture, _marker = start_rotation(launch, home, playlist_of(site_list))
    # From the second item's first turn on: two whole rounds.
    wait_for(lambda: whole(screen.colours(picture)) == 1, 20, interval=0.05,
             what="the second item's turn")
    start = time.monotonic()
    samples = sample(screen, picture, 2 * ROUND_S)
    screen.close()

    seen = runs(samples)
    assert [item for item, _t, _n in seen] == [1, 2, 0, 1, 2, 0], \
        [(item, round(t - start, 2), n) for item, t, n in seen]
    counts = [sum(n for item, _t, n in seen if item == i) for i in range(3)]
    print("samples of each item over two rounds (100 ms apart):", counts, "of", len(samples))
    for item, count in enumerate(counts):
        share = count * 0.1
        assert abs(share - 2 * SECONDS[item]) <= 0.1 * 2 * SECONDS[item], (item, counts)

    # Each site is asked once per turn, before its turn: the request that brought each run
    # came in the few seconds before its first sample.
    for item, began, _n in seen[1:]:
        asked = [t for t in site_list[item].log.times(site_list[item].path)
                 if began - 6 < t < began]
        assert len(asked) == 1, (item, round(began - start, 2), asked)
    for item, site in enumerate(site_list):
        during = site.log.times(site.path, since=start)
        # The turns that began within the window, and perhaps the next one's load at its end.
        assert 1 <= len(during) <= 3, (item, [round(t - start, 2) for t in during])
    assert program.stderr() == ""


def test_a_failing_item_is_skipped_with_the_marker_and_shown_again_once_it_answers(
        launch, home, sites):
    failing = {"on": False}
    site_list = three_sites(sites, failing=lambda: failing["on"])
    program, screen, picture, marker = start_rotation(launch, home, playlist_of(site_list))
    wait_for(lambda: whole(screen.colours(picture)) == 2, 20, interval=0.05,
             what="the third item's turn")
    failing["on"] = True
    # The next round: the first item's turn, then the middle one's, which fails.
    wait_for(lambda: whole(screen.colours(picture)) == 0, 10, interval=0.05,
             what="the first item's turn")
    began = time.monotonic()
    during = sample(screen, picture, SECONDS[0] + SECONDS[1] - 0.3)
    marked = sum(1 for c in screen.colours(marker) if c == MARKER_BOX)
    failing["on"] = False
    assert all(whole(colours) == 0 for _t, colours in during), \
        [(round(t - began, 2), c) for t, c in during if whole(c) != 0][:5]
    # The first item stays, with the marker over it, through the middle one's turn.
    assert marked >= len(marker) // 2, screen.colours(marker)
    assert site_list[1].log.times(site_list[1].path, since=began - 4), \
        "the failing item was not asked for"

    wait_for(lambda: whole(screen.colours(picture)) == 2, 10, interval=0.05,
             what="the third item after the skipped one")
    # A round later the middle item is back, and the marker gone with the new picture.
    wait_for(lambda: whole(screen.colours(picture)) == 1, ROUND_S + 3, interval=0.05,
             what="the middle item shown again")
    assert sum(1 for c in screen.colours(marker) if c == MARKER_BOX) < len(marker) // 2
    screen.close()
    assert "503" in program.stderr(), program.stderr()


BOX_PAGE = """<!doctype html><html><head><meta charset='utf-8'></head>
<body style='margin:0;height:100vh;background:{background}'>
<div style='position:absolute;left:0;top:0;width:100px;height:100px;background:#c00000'></div>
<script>
// At the load and after each change of size: the window goes full screen while the first load runs.
const report = () => fetch('/report?path=' + location.pathname + '&width=' + window.innerWidth);
report();
addEventListener('resize', report);
</script>
</body></html>"""


def test_a_page_laid_out_for_2560_pixels_fills_a_1280_pixel_window_at_half_scale(
        launch, home, sites, xserver):
    assert xserver.width == 1280
    wide = sites(lambda _n: (200, {}, BOX_PAGE.format(background=COLOURS[1])), path="/wide")
    plain = sites(lambda _n: (200, {}, BOX_PAGE.format(background=COLOURS[2])), path="/plain")
    home.write_settings(json.dumps({
        "url": wide.url(), "autostart": True, "intervalTime": 60000,
        "playlist": [{"url": wide.url(), "seconds": 3, "width": 2560},
                     {"url": plain.url(), "seconds": 3}]}))
    program = launch()
    program.wait_window()
    screen = Screen(program.xserver.display)
    # From the window's first moment: inside the box at either scale, inside it only at scale
    # 1, and the background.
    inside, half_out, background = (25, 25), (75, 25), (600, 400)
    samples = []

    def watch():
        x, y, _w, _h = program.geometry()
        colours = screen.colours([(x + px, y + py) for px, py in (inside, half_out, background)])
        samples.append(colours)
        return colours[2] == COLOURS[2]

    wait_for(watch, 25, interval=0.02, what="the plain item's turn")
    screen.close()

    wide_pictures = [c for c in samples if c[2] == COLOURS[1]]
    assert len(wide_pictures) > 20, len(wide_pictures)
    # Every picture of the wide page shows the box at half its size, the first one too.
    assert all(c[0] == "#c00000" and c[1] == COLOURS[1] for c in wide_pictures), \
        [c for c in wide_pictures if c[1] != COLOURS[1]][:5]
    # The plain page, laid out for the window, shows it whole.
    assert samples[-1][:2] == ["#c00000", "#c00000"], samples[-1]

    def reported(site):
        return [p for p in site.log.paths() if p.startswith("/report?")]
    wait_for(lambda: reported(wide) and reported(plain), 10, what="both pages' reports")
    # The last word of each page, once the window has its full-screen size.
    assert reported(wide)[-1] == "/report?path=/wide&width=2560", reported(wide)
    assert reported(plain)[-1] == "/report?path=/plain&width=1280", reported(plain)
    assert program.stderr() == ""


def focus_from_url(program, tabs):
    """Puts the focus `tabs` steps after the URL field, with the keyboard."""
    program.click(*URL_FIELD)
    for _ in range(tabs):
        program.key("Tab")


def test_the_form_adds_moves_and_removes_rows_and_saves_them_in_order(launch, home):
    a, b, c = ("http://127.0.0.1:9/a", "http://127.0.0.1:9/b", "http://127.0.0.1:9/c")
    program = launch()
    program.wait_window()
    wait_home_view(program)
    open_settings(program)
    program.click(*URL_FIELD)
    type_text(program, a)
    # The URL field's seconds, its width, then "+ Adresse", pressed twice.
    program.key("Tab")
    type_text(program, "2")
    program.key("Tab", "Tab", "space", "space")
    # After the URL field: its seconds, width and "down"; then each row's address, seconds,
    # width, "up", "down" (not on the last row) and "Entfernen"; then "+ Adresse".
    focus_from_url(program, 4)
    type_text(program, b)
    program.key("Tab")
    type_text(program, "3")
    program.key("Tab")
    type_text(program, "2560")
    focus_from_url(program, 10)
    type_text(program, c)
    program.key("Tab")
    type_text(program, "4")
    focus_from_url(program, 13)  # the last row up: a, c, b
    program.key("space")
    focus_from_url(program, 3)  # the first address down: c, a, b
    program.key("space")
    focus_from_url(program, 9)  # the second row removed: c, b
    program.key("space")
    program.click(*SAVE_BUTTON)

    expected = [{"url": c, "seconds": 4}, {"url": b, "seconds": 3, "width": 2560}]
    wait_for(lambda: home.settings_file.exists() and stored(home).get("playlist") == expected,
             20, what=f"the saved list {expected}")
    assert stored(home)["url"] == c
    program.close()
    assert program.wait_exit() == 0
    assert program.stderr() == ""


def test_after_the_page_recovers_the_rotation_goes_on_with_the_item_shown(launch, home, sites):
    site_list = three_sites(sites)
    playlist = [{"url": site.url(), "seconds": 5} for site in site_list]
    program, screen, picture, _marker = start_rotation(launch, home, playlist)
    wait_for(lambda: whole(screen.colours(picture)) == 1, 25, interval=0.05,
             what="the second item's turn")
    page, site = page_and_site(program)
    killed = time.monotonic()
    os.kill(page, signal.SIGKILL)
    # The page comes back and takes the item shown for its first turn: that item is loaded
    # afresh, and stays on the screen, whole, until the next one's turn.
    first = wait_for(lambda: sorted((t, i) for i, s in enumerate(site_list)
                                    for t in s.log.times(s.path, since=killed)), 10,
                     what="a load after the recovery")
    assert first[0][1] == 1, first
    until_next = sample(screen, picture, 3.0)
    assert all(whole(colours) in (1, 2) for _t, colours in until_next), until_next[:5]
    wait_for(lambda: whole(screen.colours(picture)) == 2, 10, interval=0.05,
             what="the third item after the recovered turn")
    screen.close()
    assert site in engine_processes(program)


def test_each_items_storage_survives_a_restart(launch, home, web):
    web.routes["/framed"] = ("text/html", STORING_PAGE)
    web.routes["/plain"] = ("text/html", framed_page(COLOURS[0]))

    def run_once(run):
        home.write_settings(json.dumps({
            "url": web.url(f"/framed?run={run}"), "autostart": True, "intervalTime": 60000,
            "playlist": [{"url": web.url(f"/framed?run={run}"), "seconds": 2},
                         {"url": web.url("/plain"), "seconds": 2}]}))
        program = launch()
        program.wait_window()
        # Two turns of the storing item: the second finds what the first stored.
        wait_for(lambda: len([r for r in reports(web) if r["run"] == run]) >= 2, 30,
                 what=f"two reports of run {run}")
        program.close()
        assert program.wait_exit() == 0
        return [r for r in reports(web) if r["run"] == run]

    first = run_once("1")
    assert first[1] == {"run": "1", "local": "local from 1", "indexed": "indexed from 1"}, first
    second = run_once("2")
    assert second[0] == {"run": "2", "local": "local from 1", "indexed": "indexed from 1"}, second


def test_the_scale_follows_the_window_and_not_the_zoom_keys(launch, home, sites):
    # Not in full screen: the window can be made wider. Laid out for 1600 px, the 100-px box
    # covers the window's width over 1600 of it.
    wide = sites(lambda _n: (200, {}, BOX_PAGE.format(background=COLOURS[1])), path="/wide")
    home.write_settings(json.dumps({
        "url": wide.url(), "intervalTime": 60000,
        "playlist": [{"url": wide.url(), "seconds": 60, "width": 1600}]}))
    program = launch()
    program.wait_window()
    wait_home_view(program)
    program.key("Escape")
    screen = Screen(program.xserver.display)

    def box_edge():
        # The first column, from the left, that shows the background on the box's middle row.
        x, y, w, _h = program.geometry()
        row = screen.colours([(x + px, y + 30) for px in range(0, 200)])
        # The page and its box, at the window's place as last read (the window manager may be
        # placing it still).
        if row[150] != COLOURS[1] or row[0] != "#c00000":
            return None
        return (w, next(px for px, colour in enumerate(row) if colour != "#c00000"))

    width, edge = wait_for(box_edge, 20, what="the wide page")
    assert abs(edge - 100 * width / 1600) <= 1, (width, edge)
    # The zoom keys and the wheel with Ctrl leave the scale alone.
    program.x("xdotool", "mousemove", "--window", program.window, "400", "300")
    program.key("ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+0")
    for _ in range(3):
        program.x("xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl")
    time.sleep(1.0)
    assert box_edge() == (width, edge)
    program.x("xdotool", "windowsize", "--sync", program.window, "1200", "600")
    wait_for(lambda: (box_edge() or (0, 0))[0] == 1200, 10, what="the wider window")
    wait_for(lambda: abs(box_edge()[1] - 75) <= 1, 5, what="the box at the new scale")
    screen.close()
    assert program.stderr() == ""


def test_escape_switches_the_whole_rotation_off(launch, home, sites):
    site_list = three_sites(sites)
    program, screen, picture, _marker = start_rotation(launch, home, playlist_of(site_list))
    wait_for(lambda: whole(screen.colours(picture)) == 1, 20, interval=0.05,
             what="the second item's turn")
    screen.close()
    program.key("Escape")
    wait_home_view(program)
    off = time.monotonic()
    time.sleep(ROUND_S)
    # A load asked for just before the key may still arrive; nothing after it.
    late = [t - off for site in site_list for t in site.log.times(site.path, since=off + 0.5)]
    assert late == [], late
    assert stored(home)["power"] is False
