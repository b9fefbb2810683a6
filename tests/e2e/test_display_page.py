"""The display page in the real window: the home view while the display is off, the power button
and the Escape key, the framed address and its reload at every period, the settings form and
its save, and autostart with full screen.

Every framed address is a page of the loopback server, which logs each request with its time.
With VELORIA_SAVE_SCREENSHOTS=1 the tests also keep pictures of the three views in
docs/screenshots/.
"""
import json
import os
import statistics
import time

from harness import (REPO, images_differ, ink_columns, save_window_picture, type_text,
                     wait_for)
from support.sites import MAGENTA
from support.views import (AUTOSTART_BOX, BACK_BUTTON, BLANK_SPOT, FOOTER_BAND, FOOTER_TEXT,
                           FORM_REGION, HEADER_BAND, HOME_VIEW, INTERVAL_FIELD, POWER_BUTTON,
                           SAVE_BUTTON, SETTINGS_VIEW, URL_FIELD, open_settings, wait_view)

FRAMED_PAGE = (
    "<!doctype html><html><head><meta charset='utf-8'><title>framed</title></head>"
    "<body style='margin:0;height:100vh;background:#ff00ff;color:#fff;display:flex;"
    "align-items:center;justify-content:center;font:bold 40px sans-serif'>"
    "framed test page</body></html>")


def corners(width, height):
    return [(1, 1), (width - 2, 1), (1, height - 2), (width - 2, height - 2)]


def wait_still(program, region, timeout=20):
    """Waits until the window-relative region looks the same in two screenshots taken a moment
    apart; returns the later screenshot."""
    wx, wy, _w, _h = program.geometry()
    x, y, w, h = region
    shots = [program.home.root / "still-a.png", program.home.root / "still-b.png"]
    program.screenshot(shots[0])

    def unchanged():
        time.sleep(0.3)
        program.screenshot(shots[1])
        same = images_differ(program.xserver.env(), shots[0], shots[1], (wx + x, wy + y, w, h)) == 0
        shots[0].write_bytes(shots[1].read_bytes())
        return same

    wait_for(unchanged, timeout, interval=0, what="a still picture")
    return shots[1]


def keep_picture(program, shot, name):
    """Keeps a picture of the window for the documentation when asked to."""
    if os.environ.get("VELORIA_SAVE_SCREENSHOTS") == "1":
        save_window_picture(program, shot, REPO / "docs" / "screenshots" / f"{name}.png")


def settings_of(home):
    """The settings file's content as JSON, or None while it is missing or half written."""
    try:
        return json.loads(home.settings_file.read_bytes())
    except (FileNotFoundError, ValueError):
        return None


def wait_settings(home, expected, what):
    return wait_for(lambda: settings_of(home) == expected, 20, what=what)


def wait_requests(web, path, count, timeout=40):
    wait_for(lambda: web.log.count(path) >= count, timeout,
             what=f"{count} requests of {path}")
    return web.log.times(path)


def assert_cadence(times, period_s):
    """The requests after the first are one per period: median interval within 10%."""
    intervals = [b - a for a, b in zip(times, times[1:])]
    median = statistics.median(intervals)
    assert abs(median - period_s) <= 0.1 * period_s, (median, intervals)


def footer_ink(program, shot):
    return ink_columns(program, shot, FOOTER_TEXT, FOOTER_BAND)


def wait_home_footer(program, what, shows=bool):
    """Waits for the home view whose footer text satisfies `shows` (given the columns with
    ink); returns those columns and the screenshot."""
    seen = {}

    def drawn(shot):
        seen["ink"] = footer_ink(program, shot)
        return shows(seen["ink"])

    shot = wait_view(program, HOME_VIEW, what, drawn=drawn)
    return seen["ink"], shot


def end_normally(program):
    program.close()
    assert program.wait_exit() == 0
    assert program.stderr() == ""


def test_power_button_frames_the_address_and_reloads_it_every_period(launch, home, web):
    web.routes["/framed"] = ("text/html", FRAMED_PAGE)
    period_s = 1.0
    # The page never reads `power`: the display starts off although the file says on.
    home.write_settings(json.dumps({"url": web.url("/framed"), "intervalTime": 1000,
                                    "power": True}))
    program = launch()
    program.wait_window()
    wait_view(program, HOME_VIEW, "the home view with the power symbol off")
    assert web.log.count("/framed") == 0

    clicked = time.monotonic()
    program.click(*POWER_BUTTON)
    # The display view frames the address at once; the power-on read, a few store requests
    # later, arms the timer and replaces that frame, so quickly that the engine may never send
    # the first frame's request. Then one request per period: 10 periods measured.
    times = wait_requests(web, "/framed", 12)
    assert clicked <= times[0] < clicked + 0.8 * period_s, (clicked, times)
    at_once = [t for t in times if t - times[0] < 0.5 * period_s]
    assert len(at_once) <= 2, times
    ticks = times[len(at_once) - 1:][:11]
    assert len(ticks) == 11, times
    assert_cadence(ticks, period_s)

    _x, _y, width, height = program.geometry()
    shot = wait_view(program, {point: MAGENTA for point in corners(width, height)},
                     "the framed page over the whole window")
    keep_picture(program, shot, "display")
    wait_for(lambda: (settings_of(home) or {}).get("power") is True, 20,
             what="power true in the settings file")
    assert program.stderr() == ""


def test_escape_switches_the_display_on_and_off(launch, home, web):
    web.routes["/framed"] = ("text/html", FRAMED_PAGE)
    stored = {"url": web.url("/framed"), "intervalTime": 1000}
    home.write_settings(json.dumps(stored))
    program = launch()
    program.wait_window()
    wait_view(program, HOME_VIEW, "the home view")

    program.key("Escape")
    wait_requests(web, "/framed", 3)
    # The page saves each toggle itself, while it runs: not left to the save at exit.
    wait_settings(home, {**stored, "power": True}, "power true saved by the first Escape")
    program.key("Escape")
    wait_view(program, HOME_VIEW, "the home view after Escape")
    wait_settings(home, {**stored, "power": False}, "power false saved by the second Escape")
    seen = web.log.count("/framed")
    time.sleep(2.5)
    assert web.log.count("/framed") == seen, "the frame was reloaded after the display went off"

    end_normally(program)
    assert settings_of(home) == {**stored, "power": False}


def fill_form(program, interval, url):
    program.click(*AUTOSTART_BOX)
    program.click(*INTERVAL_FIELD)
    type_text(program, interval)
    program.click(*URL_FIELD)
    type_text(program, url)


def test_save_writes_the_form_and_the_footer_shows_it(launch, home, web):
    program = launch()
    program.wait_window()
    empty_footer, _ = wait_home_footer(program, "the home view")

    open_settings(program)
    url = web.url("/framed")
    fill_form(program, "2", url)
    # The form as typed, without a caret, once the last keystroke has been drawn.
    program.click(*BLANK_SPOT)
    wait_view(program, SETTINGS_VIEW, "the filled form")
    keep_picture(program, wait_still(program, FORM_REGION), "settings")
    program.click(*SAVE_BUTTON)

    expected = {"url": url, "autostart": True, "intervalMin": "2", "intervalTime": 120000,
                "playlist": []}
    wait_settings(home, expected, "the saved form in the settings file")
    raw = home.settings_file.read_bytes()
    assert b'"intervalMin": "2"' in raw
    assert b'"intervalTime": 120000' in raw and b"120000." not in raw

    # "2 Minuten | http://127.0.0.1:PORT/framed", right-aligned like the empty " Minuten | ".
    footer, shot = wait_home_footer(program, "the home view after the save",
                                    lambda ink: ink and ink[0] < empty_footer[0] - 100)
    keep_picture(program, shot, "home")
    assert footer[-1] - footer[0] > 150, (footer[0], footer[-1])
    assert footer[0] < empty_footer[0] - 100
    assert abs(footer[-1] - empty_footer[-1]) <= 6

    end_normally(program)
    assert settings_of(home) == expected
    assert web.log.count("/framed") == 0


def test_back_button_returns_without_writing(launch, home, web):
    program = launch()
    program.wait_window()
    empty_footer, _ = wait_home_footer(program, "the home view")

    open_settings(program)
    fill_form(program, "3", web.url("/framed"))
    program.click(*BACK_BUTTON)
    # The footer shows the edit, but nothing reached the settings file.
    wait_home_footer(program, "the home view after the back button with the edited footer",
                     lambda ink: ink and ink[0] < empty_footer[0] - 100)
    assert not home.settings_file.parent.exists()

    end_normally(program)
    assert home.settings_file.read_bytes() == b"{}"


def test_autostart_switches_the_display_on_in_full_screen(launch, home, web, xserver):
    web.routes["/framed"] = ("text/html", FRAMED_PAGE)
    period_s = 0.7
    stored = {"url": web.url("/framed"), "autostart": True, "intervalTime": 700}
    home.write_settings(json.dumps(stored))
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, 20, what="full screen")
    times = wait_requests(web, "/framed", 9)[:9]
    assert_cadence(times[1:], period_s)

    _x, _y, width, height = program.geometry()
    assert (width, height) == (xserver.width, xserver.height)
    wait_view(program, {point: MAGENTA for point in corners(width, height)},
              "the framed page over the whole screen")
    wait_settings(home, {**stored, "power": True}, "power true in the settings file")

    # Switched off, the home view fills the screen: the page never leaves full screen.
    program.key("Escape")
    wait_view(program, {(width // 2, 20): HEADER_BAND, (60, height - 8): FOOTER_BAND},
              "the home view in full screen")
    assert program.is_fullscreen()
    end_normally(program)
    assert settings_of(home) == {**stored, "power": False}
