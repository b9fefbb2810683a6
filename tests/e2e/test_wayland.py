"""The program on GTK's native Wayland backend, with no X server anywhere: under weston's
headless backend with its desktop shell, the display page switches the display on by autostart,
the compositor's own screenshot shows the framed page over the whole output, and SIGTERM ends
the program with exit code 0 after the settings were saved."""
import json
import re
import shutil
import subprocess

import pytest

from harness import PROGRAM, wait_for

WIDTH, HEIGHT = 1024, 768
SOCKET = "wayland-veloria"
FRAMED = "<body style='margin:0;background:#ff00ff'></body>"

# What GTK and the web engine say about this bare compositor, not about the program: the headless
# backend has no input devices and so no seat at all, and there is no session bus for the
# settings portal or the accessibility bus. Anything else on standard error fails the test.
BARE_COMPOSITOR = re.compile(
    r"^(?:\*\* )?\((?:veloria-display|WebKitWebProcess):\d+\): (?:Gdk-)?"
    r"(?:CRITICAL|WARNING) \*\*: [\d:.]+: "
    r"(?:gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT \(seat\)' failed"
    r"|Settings portal not found: "
    r"|Can't connect to a11y bus: )")

pytestmark = pytest.mark.skipif(
    shutil.which("weston") is None or shutil.which("weston-screenshooter") is None,
    reason="weston is not installed")


class Weston:
    """weston on the headless backend, drawing with pixman so that screenshots have pixels;
    --debug lets weston-screenshooter take them."""

    def __init__(self, home):
        self.home = home
        self.log = home.root / "weston.log"
        self.proc = None

    def env(self):
        env = self.home.env()
        env.pop("DISPLAY", None)
        env.update(WAYLAND_DISPLAY=SOCKET, GDK_BACKEND="wayland")
        return env

    def start(self):
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--shell=desktop-shell.so",
             f"--socket={SOCKET}", f"--width={WIDTH}", f"--height={HEIGHT}", "--use-pixman",
             "--debug", "--idle-time=0", "--no-config", f"--log={self.log}"],
            env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        wait_for(lambda: (self.home.runtime / SOCKET).exists() or self.proc.poll() is not None,
                 what="weston's socket")
        assert self.proc.poll() is None, self.log.read_text(errors="replace")
        return self

    def screenshot(self, folder):
        folder.mkdir(exist_ok=True)
        for old in folder.glob("*.png"):
            old.unlink()
        subprocess.run(["weston-screenshooter"], env=self.env(), cwd=folder, check=True,
                       capture_output=True, timeout=30)
        return next(folder.glob("*.png"))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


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
    stderr_path = home.root / "stderr.txt"
    try:
        with open(stderr_path, "wb") as stderr:
            program = subprocess.Popen([str(PROGRAM)], env=weston.env(), cwd=home.home,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=stderr)
            try:
                wait_for(lambda: web.log.count("/framed") or program.poll() is not None, 30,
                         what="the framed page requested")
                assert program.poll() is None, stderr_path.read_text(errors="replace")
                corners = [(2, 2), (WIDTH - 3, 2), (2, HEIGHT - 3), (WIDTH - 3, HEIGHT - 3),
                           (WIDTH // 2, HEIGHT // 2)]
                shots = home.root / "shots"
                last = []
                def shows_frame():
                    last[:] = [colours(weston.screenshot(shots), corners)]
                    return last[0] == ["#ff00ff"] * 5
                try:
                    wait_for(shows_frame, 30, interval=0.5, what="the framed page")
                except AssertionError:
                    raise AssertionError(f"{last}; {stderr_path.read_text(errors='replace')}")
                program.terminate()
                assert program.wait(15) == 0
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
        assert json.loads(home.settings_file.read_text())["power"] is True
        said = [line for line in stderr_path.read_text(errors="replace").splitlines()
                if line.strip() and not BARE_COMPOSITOR.match(line)]
        assert said == []
    finally:
        weston.stop()
