"""The top frame stays the program's own, in the real window: a framed site that offers a
full-height link to _top, a form aimed at _top and a click handler that sets top.location is
clicked for real, again and again. The display page stays, reloads go on at the period, no
request for the remote top-level pages arrives and no service is reached."""
import json
import time

from harness import install_url_recorder, wait_for
from test_window import wait_home_view

# Three columns, each a way to take the whole window on a click.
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
COLUMNS = {"#00ff00": 1 / 6, "#0000ff": 1 / 2, "#ffff00": 5 / 6}
PERIOD_S = 2


def test_clicks_into_a_framed_site_never_take_the_window(launch, home, web):
    web.routes["/framed"] = ("text/html", TAKING_PAGE)
    for path in TAKEN:
        web.routes[path] = ("text/html", "<body style='background:#000'>taken</body>")
    opened = install_url_recorder(home)
    home.write_settings(json.dumps({"url": web.url("/framed"), "intervalTime": PERIOD_S * 1000,
                                    "autostart": True}))
    settings_before = home.settings_file.read_text()
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, what="full screen")
    width, height = program.geometry()[2:]
    for colour, at in COLUMNS.items():
        program.wait_colour(int(width * at), height // 2, colour)

    started = time.monotonic()
    for _round in range(3):
        for colour, at in COLUMNS.items():
            # Each click lands on a framed page that has loaded (the column shows).
            program.wait_colour(int(width * at), height // 2, colour)
            program.click(int(width * at), height // 2)
            time.sleep(0.5)
    time.sleep(PERIOD_S * 2)

    assert not [path for path in web.log.paths() if path.split("?")[0] in TAKEN], web.log.paths()
    # The display page still frames the site, at its period.
    for colour, at in COLUMNS.items():
        program.wait_colour(int(width * at), height // 2, colour, timeout=5)
    times = web.log.times("/framed", since=started)
    gaps = [b - a for a, b in zip(times, times[1:])]
    assert len(times) >= 4 and all(PERIOD_S - 0.6 < gap < PERIOD_S + 0.6 for gap in gaps), gaps
    assert program.is_fullscreen()
    # No service was reached: nothing opened, the settings file as the program last wrote it.
    assert not opened.exists()
    assert json.loads(home.settings_file.read_text())["url"] == json.loads(settings_before)["url"]
    # The page's own keys still work.
    program.key("Escape")
    wait_home_view(program)
    assert program.proc.poll() is None
