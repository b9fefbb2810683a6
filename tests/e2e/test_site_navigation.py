"""The site's own links navigate its own view, in the real window: a site that offers a
full-height link to _top, a form aimed at _top and a click handler that sets top.location is
clicked for real, again and again. Each click takes the site's view to the other page, the next
tick loads the configured address again, the program's page stays (its keys work, full screen
is kept) and no service is reached."""
import json
import time

from harness import install_url_recorder, wait_for
from support.views import wait_home_view

# Three columns, each a way to leave the page on a click.
TAKING_PAGE = """<!doctype html><html><body style='margin:0;height:100vh'>
<a href='/taken-by-link' target='_top'
   style='position:fixed;left:0;top:0;width:33vw;height:100vh;background:#00ff00'></a>
<form action='/taken-by-form' target='_top' method='get'>
  <button style='position:fixed;left:33vw;top:0;width:34vw;height:100vh;border:0;
                 background:#0000ff'></button>
</form>
<div onclick="top.location = '/taken-by-script'"
     style='position:fixed;left:67vw;top:0;width:33vw;height:100vh;background:#ffff00'></div>
</body></html>"""
TAKEN = ("/taken-by-link", "/taken-by-form", "/taken-by-script")
BLACK = "#000000"
COLUMNS = {"#00ff00": 1 / 6, "#0000ff": 1 / 2, "#ffff00": 5 / 6}
PERIOD_S = 2


def test_the_sites_links_navigate_its_own_view_until_the_next_tick(launch, home, web):
    # The first answer is a plain page, so that the columns first show at a tick's swap and the
    # first click, like every later one, lands just after a swap: a click between a tick's load
    # and its swap leads away the view about to be replaced, and is lost with it.
    served = []

    def framed():
        served.append(time.monotonic())
        return TAKING_PAGE if len(served) > 1 else "<body style='background:#fff'></body>"

    web.routes["/framed"] = ("text/html", framed)
    for path in TAKEN:
        web.routes[path] = ("text/html", "<body style='margin:0;height:100vh;background:#000'>"
                                         "</body>")
    opened = install_url_recorder(home)
    home.write_settings(json.dumps({"url": web.url("/framed"), "intervalTime": PERIOD_S * 1000,
                                    "autostart": True}))
    settings_before = home.settings_file.read_text()
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, what="full screen")
    width, height = program.geometry()[2:]
    for colour, at in COLUMNS.items():
        program.wait_colour(int(width * at), height // 2, colour, timeout=2 * PERIOD_S + 5)

    started = time.monotonic()
    for _round in range(2):
        for colour, at in COLUMNS.items():
            # Each click lands on the configured page (the column shows) and leaves it.
            program.wait_colour(int(width * at), height // 2, colour, timeout=2 * PERIOD_S + 5)
            program.click(int(width * at), height // 2)
            program.wait_colour(int(width * at), height // 2, BLACK, timeout=5)

    # Each way led the site's own view away; the next tick brought the configured page back.
    assert set(TAKEN) <= {path.split("?")[0] for path in web.log.paths()}, web.log.paths()
    for colour, at in COLUMNS.items():
        program.wait_colour(int(width * at), height // 2, colour, timeout=2 * PERIOD_S + 5)
    times = web.log.times("/framed", since=started)
    gaps = [b - a for a, b in zip(times, times[1:])]
    assert len(times) >= 4 and all(PERIOD_S - 0.6 < gap < PERIOD_S + 0.6 for gap in gaps), gaps
    assert program.is_fullscreen()
    # No service was reached: nothing opened, the settings file as the program last wrote it.
    assert not opened.exists()
    assert json.loads(home.settings_file.read_text())["url"] == json.loads(settings_before)["url"]
    # The page's own keys still work: a swap gave the keyboard back to it.
    program.key("Escape")
    wait_home_view(program)
    assert program.proc.poll() is None
