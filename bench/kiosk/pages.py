"""The pages the kiosk benchmark serves from its loopback server: the framed site and the wrapper
that the bare engine and Chromium show it in."""
import time

from e2e_harness import LoopbackServer, StaticFileServer

# The framed page's background, and a point of the screen where every program shows it (off its
# text and off the corners, where ours has its power button): see screen_probe.py.
PICTURE_COLOUR = 0x1D3557
PICTURE_POINT = (320, 600)

FRAMED_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Framed</title>
<style>
html, body { margin: 0; height: 100%; }
body { display: flex; align-items: center; justify-content: center; flex-direction: column;
       background: #1d3557; color: #f1faee; font: 48px sans-serif; }
small { font-size: 20px; opacity: .8; }
</style></head>
<body><div>Veloria kiosk bench</div><small id="stamp"></small>
<script>document.getElementById("stamp").textContent = new Date().toISOString();</script>
</body></html>
"""

# The wrapper for the other two programs: frames /framed (or the address in `src`) full-window
# and replaces the iframe element every `period` ms, as the display page does with its keyed
# frame.
WRAPPER_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Wrapper</title>
<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }
iframe { display: block; border: 0; width: 100%; height: 100%; }
</style></head>
<body>
<script>
const query = new URLSearchParams(location.search);
const period = Number(query.get("period")) || 1000;
const site = query.get("src") || "/framed";
function tick() {
  const frame = document.createElement("iframe");
  frame.src = site;
  // The frame is all there is to see: it gets the focus, as a page shown on its own has it
  // (a dashboard may stop drawing while its window has no focus).
  frame.addEventListener("load", () => frame.contentWindow.focus());
  const old = document.querySelector("iframe");
  if (old) old.replaceWith(frame); else document.body.appendChild(frame);
}
tick();
setInterval(tick, period);
</script>
</body></html>
"""


def bench_server(caching="no-store"):
    """The harness's loopback server answering /framed and /wrapper.html, each request logged
    with its time.monotonic() on arrival. With `caching` "no-store" every response is
    `Cache-Control: no-store`; with "static" the server answers as a plain static file server
    does (`Last-Modified` an hour ago, no caching headers, 304 to a conditional request)."""
    html = "text/html; charset=utf-8"
    if caching == "static":
        hour_ago = time.time() - 3600
        return StaticFileServer({"/framed": (html, FRAMED_PAGE, hour_ago),
                                 "/wrapper.html": (html, WRAPPER_PAGE, hour_ago)}).start()
    return LoopbackServer({"/framed": (html, FRAMED_PAGE),
                           "/wrapper.html": (html, WRAPPER_PAGE)}).start()
