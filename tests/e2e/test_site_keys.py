"""The keyboard between the page and the site, in the real window: Escape is the page's while the
focus is in the page; after a click into the site, key releases belong to the site (Escape does
nothing) until the next picture is swapped in, which gives the focus back to the page. With the
display off, nothing of the site stays loaded: its process ends and no request reaches its
server."""
import json
import time

from harness import wait_for
from test_recovery import MAGENTA, engine_processes, stored
from test_window import wait_home_view

PERIOD_S = 3
# Reports every key released in the site, and when it has painted its first frames (the moment
# the program swaps it in).
KEYED_PAGE = ("<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'><script>"
              "addEventListener('keyup', (e) => fetch('/key?k=' + e.key));"
              "addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame("
              "() => fetch('/painted'))));"
              "</script></body>")


def keys(web):
    return [path.split("=", 1)[1] for path in web.log.paths() if path.startswith("/key?")]


def test_escape_is_the_pages_until_a_click_into_the_site(launch, home, web):
    web.routes["/framed"] = ("text/html", KEYED_PAGE)
    home.write_settings(json.dumps({"url": web.url("/framed"), "intervalTime": PERIOD_S * 1000,
                                    "autostart": True}))
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, what="full screen")
    width, height = program.geometry()[2:]
    program.wait_colour(width // 2, 20, MAGENTA)

    # No click: Escape switches the display off, and the site is unloaded.
    program.key("Escape")
    wait_home_view(program)
    wait_for(lambda: stored(home).get("power") is False, what="power false saved")
    wait_for(lambda: len(engine_processes(program)) == 1, timeout=10,
             what="the site's process ended")
    off = time.monotonic()
    time.sleep(2 * PERIOD_S)
    assert web.log.times("/framed", since=off) == []

    # On again; a click into the site right after a swap takes the keyboard there.
    program.key("Escape")
    program.wait_colour(width // 2, 20, MAGENTA)
    swapped = wait_for(lambda: web.log.times("/painted", since=time.monotonic() - 0.3),
                       timeout=2 * PERIOD_S, what="a load painted")[-1]
    time.sleep(0.3)  # its picture is swapped in
    program.click(width // 2, height // 2)
    program.key("Escape")
    wait_for(lambda: "Escape" in keys(web), timeout=5, what="the site's own Escape")
    time.sleep(0.5)
    assert stored(home)["power"] is True
    assert time.monotonic() - swapped < PERIOD_S - 0.5, "the next swap came too early to tell"

    # The next picture gives the keyboard back: Escape switches the display off again.
    after = time.monotonic()
    wait_for(lambda: web.log.times("/painted", since=after), timeout=2 * PERIOD_S,
             what="the next load painted")
    time.sleep(0.3)
    program.key("Escape")
    wait_home_view(program)
    wait_for(lambda: stored(home).get("power") is False, what="power false saved again")
    assert keys(web) == ["Escape"], keys(web)
    assert program.stderr() == ""
