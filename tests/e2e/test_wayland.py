"""The program on GTK's native Wayland backend, with no X server for it: under weston's headless
backend with its desktop shell, the display page switches the display on by autostart, the
compositor's own screenshot shows the framed page over the whole output, and SIGTERM ends the
program with exit code 0 after the settings were saved. Under weston's X11 backend, as a window
on the test's X display whose pointer and keyboard feed weston's seat, a click where the page draws
nothing reaches the site's view beneath it, a click on the page's marker is the page's, and Escape
switches the display off without reaching the site."""
import contextlib
import json
import re
import shutil
import subprocess

import pytest

from harness import PROGRAM, end_process, run_x_tool, wait_for

WIDTH, HEIGHT = 1024, 768
SOCKET = "wayland-veloria"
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

pytestmark = pytest.mark.skipif(
    shutil.which("weston") is None or shutil.which("weston-screenshooter") is None,
    reason="weston is not installed")


class Weston:
    """weston drawing with pixman so that screenshots have pixels; --debug lets
    weston-screenshooter take them. On the headless backend, or with `xserver` on the X11 backend:
    then its output is a window on that X display, and the X pointer and keyboard in that window
    are its seat's."""

    def __init__(self, home, xserver=None):
        self.home = home
        self.xserver = xserver
        self.log = home.root / "weston.log"
        self.proc = None
        self.window = None  # the output's X window

    def env(self):
        """The environment of the compositor's clients: Wayland only."""
        env = self.home.env()
        env.pop("DISPLAY", None)
        env.update(WAYLAND_DISPLAY=SOCKET, GDK_BACKEND="wayland")
        return env

    def start(self):
        if self.xserver is None:
            backend, env = "headless-backend.so", self.env()
        else:
            backend, env = "x11-backend.so", self.xserver.env(self.home.env())
        self.proc = subprocess.Popen(
            ["weston", f"--backend={backend}", "--shell=desktop-shell.so",
             f"--socket={SOCKET}", f"--width={WIDTH}", f"--height={HEIGHT}", "--use-pixman",
             "--debug", "--idle-time=0", "--no-config", f"--log={self.log}"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        wait_for(lambda: (self.home.runtime / SOCKET).exists() or self.proc.poll() is not None,
                 what="weston's socket")
        assert self.proc.poll() is None, self.log.read_text(errors="replace")
        if self.xserver is not None:
            self.window = wait_for(
                lambda: self.x("xdotool", "search", "--class", "^Weston Compositor$",
                               check=False).split(),
                what="weston's window")[0]
        return self

    def x(self, *args, check=True):
        """Runs an X tool on the X display weston shows on; its standard output."""
        return run_x_tool(self.xserver, *args, check=check)

    def click(self, x, y):
        """A click of the first button at output point (x, y). The X pointer first leaves weston's
        window and then enters it at the point: weston's X11 backend moves its own pointer by the
        X pointer's moves from where it last entered the window, so a pointer that was inside
        already when weston started would land elsewhere."""
        self.x("xdotool", "mousemove", *map(str, self.outside()))
        self.x("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def outside(self):
        """A corner of the X screen outside weston's window."""
        shell = dict(line.split("=", 1) for line in self.x(
            "xdotool", "getwindowgeometry", "--shell", self.window).split())
        left, top = int(shell["X"]), int(shell["Y"])
        right, bottom = left + int(shell["WIDTH"]), top + int(shell["HEIGHT"])
        corners = [(0, 0), (self.xserver.width - 1, 0), (0, self.xserver.height - 1),
                   (self.xserver.width - 1, self.xserver.height - 1)]
        return next((cx, cy) for cx, cy in corners
                    if not (left <= cx < right and top <= cy < bottom))

    def key(self, key):
        """`key` pressed and released, with the X keyboard focus on weston's window."""
        self.x("xdotool", "windowactivate", "--sync", self.window)
        self.x("xdotool", "key", key)

    def screenshot(self, folder):
        folder.mkdir(exist_ok=True)
        for old in folder.glob("*.png"):
            old.unlink()
        subprocess.run(["weston-screenshooter"], env=self.env(), cwd=folder, check=True,
                       capture_output=True, timeout=30)
        return next(folder.glob("*.png"))

    def wait_colours(self, points, wanted, what, timeout=30):
        """Waits until the output shows the colours `wanted` at `points`."""
        shots = self.home.root / "shots"
        last = []

        def shows():
            last[:] = [colours(self.screenshot(shots), points)]
            return last[0] == wanted
        try:
            wait_for(shows, timeout, interval=0.5, what=what)
        except AssertionError as error:
            raise AssertionError(f"{error}: {last}") from None

    def stop(self):
        end_process(self.proc, 10)


@contextlib.contextmanager
def running_program(weston, home):
    """The program as a client of weston, its standard error in a file: yields the process and
    the file's path, and kills the process if it still runs at the end."""
    stderr_path = home.root / "stderr.txt"
    with open(stderr_path, "wb") as stderr:
        program = subprocess.Popen([str(PROGRAM)], env=weston.env(), cwd=home.home,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=stderr)
        try:
            yield program, stderr_path
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()


def colours(shot, points):
    """The colours of a screenshot at `points`, as '#rrggbb'."""
    found = []
    for x, y in points:
        out = subprocess.run(["convert", str(shot), "-crop", f"1x1+{x}+{y}", "txt:"],
                             capture_output=True, text=True, check=True).stdout
        found.append("#" + re.search(r"#([0-9A-Fa-f]{6})", out).group(1).lower())
    return found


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
