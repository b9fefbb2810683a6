"""Every load shows the site as its server has it now, also when the server is a plain static
file server: each file with a `Last-Modified` an hour old and no caching headers, which the engine
would otherwise take as fresh for another six minutes. The document is asked for at every tick,
and so is its image (a conditional request, answered 304 while it is unchanged); a change in both
shows at the next ticks, and after a restart the server's current page and image show. An image
whose server gave it an explicit lifetime comes from the cache while that lasts: it is asked for
once in a run."""
import time

from harness import StaticFileServer, wait_for
from support.screen import start_display
from support.sites import PICTURE

PERIOD_S = 2.0
IMAGE = ("#c00000", "#c0c000")
KEPT = "#00c0c0"
HOUR_AGO = time.time() - 3600


def page(colour):
    # The image fills the top left corner, the kept image the one beside it; the marker's corner
    # (bottom right) stays clear.
    return ("<!doctype html><html><head><meta charset='utf-8'></head>"
            f"<body style='margin:0;height:100vh;background:{colour}'>"
            "<img src='/image.svg' style='position:fixed;left:0;top:0;width:200px;height:200px'>"
            "<img src='/kept.svg' style='position:fixed;left:200px;top:0;width:200px;"
            "height:200px'></body></html>")


def svg(colour):
    return ("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
            f"<rect width='10' height='10' fill='{colour}'/></svg>")


def shows(screen, program, body, image):
    x, y, w, h = program.geometry()
    colours = screen.colours([(x + 100, y + 100), (x + 300, y + 100), (x + w // 2, y + h // 2)])
    return colours == [image, KEPT, body]


def test_every_tick_asks_for_the_page_and_shows_what_the_server_has(launch, home):
    site = StaticFileServer({
        "/board": ("text/html; charset=utf-8", page(PICTURE[0]), HOUR_AGO),
        "/image.svg": ("image/svg+xml", svg(IMAGE[0]), HOUR_AGO),
        "/kept.svg": ("image/svg+xml", svg(KEPT), HOUR_AGO),
    }, extra={"/kept.svg": {"Cache-Control": "max-age=3600"}}).start()
    try:
        class Address:
            def url(self):
                return site.url("/board")

        program, screen, _picture, _marker = start_display(launch, home, Address(), PERIOD_S)
        try:
            wait_for(lambda: shows(screen, program, PICTURE[0], IMAGE[0]), 20, interval=0.1,
                     what="the first picture")
            first = time.monotonic()
            time.sleep(5 * PERIOD_S + 0.5)
            for path in ("/board", "/image.svg"):
                asked = site.log.times(path, since=first)
                assert len(asked) >= 5, f"{path} was asked for {len(asked)} times in 5 periods"
            # The image's requests are conditional, answered without a body while it is unchanged.
            assert set(site.statuses("/image.svg")[1:]) == {304}, site.statuses("/image.svg")

            site.put("/board", "text/html; charset=utf-8", page(PICTURE[1]))
            site.put("/image.svg", "image/svg+xml", svg(IMAGE[1]))
            wait_for(lambda: shows(screen, program, PICTURE[1], IMAGE[1]), 2 * PERIOD_S + 1,
                     interval=0.1, what="the changed page and image at the next two ticks")
            assert site.log.count("/kept.svg") == 1, site.statuses("/kept.svg")
        finally:
            screen.close()
        program.stop()

        # After a restart the server's current page and image show, not the copies of the run
        # before.
        site.put("/image.svg", "image/svg+xml", svg(IMAGE[0]))
        kept_before = site.log.count("/kept.svg")
        program, screen, _picture, _marker = start_display(launch, home, Address(), PERIOD_S)
        try:
            wait_for(lambda: shows(screen, program, PICTURE[1], IMAGE[0]), 20, interval=0.1,
                     what="the current page and image after the restart")
            time.sleep(3 * PERIOD_S)
            assert site.log.count("/kept.svg") - kept_before == 1
        finally:
            screen.close()
    finally:
        site.stop()
