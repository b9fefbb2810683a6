"""A new picture takes the screen only once its page has settled: its load has ended well, its
requests have been quiet for half a second and it has painted since. A single-page application
that shows a splash and draws its content once its data has come never shows its splash after
the first picture; a page whose requests never stop is swapped in at its limit, a quarter of the
period; a page that settles at once is swapped in as soon as it has.

The screen is read from the X server every 100 ms at a few points (test_frame_swap's Screen)."""
import json
import time

from harness import wait_for
from support.screen import Screen, sample

SPLASH = "#ffff00"
# The content's colours alternate from one load to the next, so that every swap shows.
CONTENT = ("#00a000", "#0000c0")

# Shows its splash, asks for its data after the load event (the server takes 1 s to answer) and
# draws its content once the data has come, as a dashboard does.
SPLASH_PAGE = """<!doctype html><html><head><meta charset='utf-8'></head>
<body style='margin:0;height:100vh;background:#ffff00'><script>
addEventListener('load', () => fetch('/data').then((r) => r.text()).then((colour) => {
  document.body.style.background = colour;
}));
</script></body></html>"""

# Polls its server every 200 ms for ever, each answer quick: its requests never go quiet for
# half a second.
POLLING_PAGE = """<!doctype html><html><head><meta charset='utf-8'></head>
<body style='margin:0;height:100vh;background:%s'><script>
setInterval(() => fetch('/poll'), 200);
</script></body></html>"""

PLAIN_PAGE = """<!doctype html><html><head><meta charset='utf-8'></head>
<body style='margin:0;height:100vh;background:%s'></body></html>"""


class Counter:
    def __init__(self):
        self.number = 0

    def next(self):
        self.number += 1
        return self.number


def start(launch, home, web, path, period_s):
    home.write_settings(json.dumps({"url": web.url(path), "autostart": True,
                                    "intervalTime": int(period_s * 1000)}))
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, 20, what="full screen")
    x, y, w, h = program.geometry()
    points = [(x + px, y + py) for px, py in ((10, 10), (w // 2, h // 2), (w - 10, 60))]
    return program, Screen(program.xserver.display), points


def uniform(colours):
    return colours[0] if all(c == colours[0] for c in colours) else None


def swaps(samples):
    """The times at which the screen changed to another uniform colour, with that colour."""
    changes, last = [], None
    for at, colours in samples:
        colour = uniform(colours)
        if colour is not None and colour != last:
            changes.append((at, colour))
            last = colour
    return changes


def test_a_splash_screen_is_never_shown_after_the_first_picture(launch, home, web):
    period_s = 8.0  # a quarter of it, 2 s, is well above the data's 1 s
    loads = Counter()

    def data():
        time.sleep(1.0)
        return CONTENT[loads.number % 2]

    def page():
        loads.next()
        return SPLASH_PAGE

    web.routes["/splash"] = ("text/html", page)
    web.routes["/data"] = ("text/plain", data)
    program, screen, points = start(launch, home, web, "/splash", period_s)
    wait_for(lambda: uniform(screen.colours(points)) in CONTENT, 30, interval=0.05,
             what="the first picture")
    first = loads.number
    samples = sample(screen, points, 5 * period_s + 1.0)
    colours = [colour for _at, cs in samples for colour in cs]

    assert SPLASH not in colours, [c for c in colours if c == SPLASH][:3]
    assert loads.number >= first + 5, loads.number
    # Each load's content was shown: the colour changed at every reload.
    shown = [colour for _at, colour in swaps(samples)]
    assert len(shown) >= 5 and set(shown) == set(CONTENT), shown
    assert program.stderr() == ""


def swap_delays(web, path, samples):
    """For each request of `path` in the sampled time, how long after it the screen changed."""
    changes = swaps(samples)
    delays = []
    for asked in web.log.times(path, since=samples[0][0]):
        later = [at for at, _colour in changes if at > asked]
        if later:
            delays.append(later[0] - asked)
    return delays


def test_a_page_whose_requests_never_stop_is_swapped_in_at_its_limit(launch, home, web):
    period_s = 6.0  # limit 1.5 s
    loads = Counter()
    web.routes["/polling"] = ("text/html",
                              lambda: POLLING_PAGE % CONTENT[loads.next() % 2])
    web.routes["/poll"] = ("text/plain", "ok")
    program, screen, points = start(launch, home, web, "/polling", period_s)
    wait_for(lambda: uniform(screen.colours(points)) in CONTENT, 30, interval=0.05,
             what="the first picture")
    samples = sample(screen, points, 3 * period_s + 0.5)

    delays = swap_delays(web, "/polling", samples)[:-1]  # the last may not have swapped yet
    assert len(delays) >= 2, delays
    # Swapped at the limit, not when its load ended (a few tens of ms) nor at the next tick.
    assert all(1.4 < d < 2.5 for d in delays), delays
    assert program.stderr() == ""


def test_a_page_that_settles_at_once_is_swapped_in_as_soon_as_it_has(launch, home, web):
    period_s = 8.0  # limit 2 s
    loads = Counter()
    web.routes["/plain"] = ("text/html", lambda: PLAIN_PAGE % CONTENT[loads.next() % 2])
    program, screen, points = start(launch, home, web, "/plain", period_s)
    wait_for(lambda: uniform(screen.colours(points)) in CONTENT, 30, interval=0.05,
             what="the first picture")
    samples = sample(screen, points, 2 * period_s + 0.5)

    delays = swap_delays(web, "/plain", samples)
    assert len(delays) >= 2, delays
    # Half a second of quiet and two frames, far from the limit.
    assert all(0.4 < d < 1.5 for d in delays), delays
    assert program.stderr() == ""
