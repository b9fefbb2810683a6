"""weston for the program to run on GTK's native Wayland backend, and the program started as its
client."""
import contextlib
import re
import subprocess

from harness import PROGRAM, end_process, run_x_tool, wait_for

WIDTH, HEIGHT = 1024, 768
SOCKET = "wayland-veloria"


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
