"""The program on GTK's native Wayland backend, with no X server for it: under weston's headless
backend with its desktop shell, the display page switches the display on by autostart, the
compositor's own screenshot shows the framed page over the whole output, and SIGTERM ends the
program with exit code 0 after the settings were saved. Under weston's X11 backend, as a window
on the test's X display whose pointer and keyboard feed weston's seat, a click where the page draws
nothing reaches the site's view beneath it, a click on the page's marker is the page's, and Escape
switches the display off without reaching the site."""
import json
import re

import pytest

from harness import wait_for
from support.tools import require_tools
from support.wayland import HEIGHT, WIDTH, Weston, running_program

SITE_COLOUR = "#ff00ff"
FRAMED = f"<body style='margin:0;background:{SITE_COLOUR}'></body>"

# What GTK and the web engine say about these bare compositors, not about the program: there is no
# session bus for the settings portal or the accessibility bus, and the headless backend has no
# input devices and so no seat at all. Anything else on standard error fails the test.
WARNING = (r"^(?:\*\* )?\((?:veloria-display|WebKitWebProcess):\d+\): (?:Gdk-)?"
           r"(?:CRITICAL|WARNING) \*\*: [\d:.]+: ")
NO_SESSION_BUS = r"Settings portal not found: |Can't connect to a11y bus: "
NO_SEAT = r"gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT \(seat\)' failed"
BARE_COMPOSITOR = re.compile(f"{WARNING}(?:{NO_SEAT}|{NO_SESSION_BUS})")
WINDOWED_COMPOSITOR = re.compile(f"{WARNING}(?:{NO_SESSION_BUS})")


@pytest.fixture(autouse=True, scope="module")
def weston_installed():
    require_tools("weston", "weston-screenshooter")


def test_native_wayland_shows_the_page_switches_on_and_ends_with_0(home, web):
    web.routes["/framed"] = ("text/html", FRAMED)
    home.write_settings(json.dumps({"url": web.url("/framed"), "autostart": True,
                                    "intervalTime": 60000}))
    weston = Weston(home).start()
    try:
        with running_program(weston, home) as (program, stderr_path):
            wait_for(lambda: web.log.count("/framed") or program.poll() is not None, 30,
                     what="the framed page requested")
            assert program.poll() is None, stderr_path.read_text(errors="replace")
            corners = [(2, 2), (WIDTH - 3, 2), (2, HEIGHT - 3), (WIDTH - 3, HEIGHT - 3),
                       (WIDTH // 2, HEIGHT // 2)]
            weston.wait_colours(corners, [SITE_COLOUR] * len(corners), "the framed page")
            program.terminate()
            assert program.wait(15) == 0
        assert json.loads(home.settings_file.read_text())["power"] is True
        said = [line for line in stderr_path.read_text(errors="replace").splitlines()
                if line.strip() and not BARE_COMPOSITOR.match(line)]
        assert said == []
    finally:
        weston.stop()


# The site reports each click and each key released in it, and when it has painted its first
# frames.
REPORTING_SITE = (
    f"<!doctype html><body style='margin:0;height:100vh;background:{SITE_COLOUR}'><script>"
    "addEventListener('click', (e) => fetch(`/clicked?x=${e.clientX}&y=${e.clientY}`));"
    "addEventListener('keyup', (e) => fetch('/key?k=' + e.key));"
    "addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame("
    "() => fetch('/painted'))));"
    "</script></body>")
# Inside the marker of an old picture, which the page draws in the bottom right corner, and the
# colour of its box.
IN_MARKER = (WIDTH - 12, HEIGHT - 12)
MARKER_BOX = "#404040"


def reported(web, prefix):
    return [path[len(prefix):] for path in web.log.paths() if path.startswith(prefix)]


def test_native_wayland_click_reaches_the_site_except_on_the_pages_marker(home, web, xserver):
    def once():
        # Every later load fails: the picture stays, and the page marks it as old.
        web.routes["/framed"] = ("text/plain", "down", {}, 503)
        return REPORTING_SITE
    web.routes["/framed"] = ("text/html", once)
    home.write_settings(json.dumps({"url": web.url("/framed"), "autostart": True,
                                    "intervalTime": 3000}))
    weston = Weston(home, xserver).start()
    try:
        with running_program(weston, home) as (program, stderr_path):
            wait_for(lambda: web.log.count("/painted") or program.poll() is not None, 30,
                     what="the site painted")
            assert program.poll() is None, stderr_path.read_text(errors="replace")
            # Away from the middle, where the pointer of the X display rests and weston may
            # draw it.
            spot = (WIDTH // 3, HEIGHT // 3)
            weston.wait_colours([spot], [SITE_COLOUR], "the site shown")

            # Where the page draws nothing, the click is the site's; on the marker it is the
            # page's.
            weston.click(*spot)
            wait_for(lambda: reported(web, "/clicked?"), 10, what="the site's click")
            weston.wait_colours([IN_MARKER], [MARKER_BOX], "the marker of an old picture")
            weston.click(*IN_MARKER)
            # Escape is the operator's wherever the focus is: the display goes off, and the
            # site never sees the key.
            weston.key("Escape")
            wait_for(lambda: json.loads(home.settings_file.read_text()).get("power") is False,
                     10, what="the display switched off")
            assert reported(web, "/clicked?") == [f"x={spot[0]}&y={spot[1]}"]
            assert reported(web, "/key?k=") == []
            program.terminate()
            assert program.wait(15) == 0
        said = [line for line in stderr_path.read_text(errors="replace").splitlines()
                if line.strip() and not WINDOWED_COMPOSITOR.match(line)]
        assert said == [f"veloria-display: the site {web.url('/framed')} could not be shown: "
                        "the server answered with HTTP status 503"]
    finally:
        weston.stop()
