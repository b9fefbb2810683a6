"""The screen of the test display, read straight from the X server, and the program started
framing a site in full screen to be watched there."""
import ctypes
import json
import time

from harness import wait_for

# The period of the display start_display() starts.
PERIOD_S = 3.0


class Screen:
    """Reads single pixels of the test display straight from the X server."""

    def __init__(self, display):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(display.encode())
        assert self.dpy, f"cannot open {display}"
        self.root = x11.XDefaultRootWindow(self.dpy)

    def colours(self, points):
        """The '#rrggbb' colours of the root-window points."""
        result = []
        for x, y in points:
            image = self.x11.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)
            pixel = self.x11.XGetPixel(image, 0, 0)
            self.x11.XDestroyImage(image)
            result.append(f"#{pixel & 0xFFFFFF:06x}")
        return result

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def start_display(launch, home, site, period_s=PERIOD_S):
    """Starts the program framing `site` every `period_s` in full screen; returns the program, a
    Screen, the picture points (root coordinates, clear of the marker's corner) and the marker's
    points."""
    return start_with_settings(launch, home, {"url": site.url(), "autostart": True,
                                              "intervalTime": int(period_s * 1000)})


def start_with_settings(launch, home, settings):
    """Starts the program with `settings` (autostart among them) in full screen; returns what
    start_display returns."""
    home.write_settings(json.dumps(settings))
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, 20, what="full screen")
    x, y, w, h = program.geometry()
    picture = [(x + px, y + py) for px, py in
               ((10, 10), (w - 10, 10), (w // 2, h // 2), (10, h - 10), (w // 2, h - 60))]
    # The marker sits in the bottom right corner, a few pixels in.
    marker = [(x + w - dx, y + h - dy) for dx in range(12, 60, 4) for dy in (12, 16, 20)]
    return program, Screen(program.xserver.display), picture, marker


def sample(screen, points, seconds, step=0.1):
    """The colours at `points` every `step` seconds for `seconds`."""
    samples = []
    end = time.monotonic() + seconds
    next_at = time.monotonic()
    while next_at < end:
        samples.append((time.monotonic(), screen.colours(points)))
        next_at += step
        time.sleep(max(0.0, next_at - time.monotonic()))
    return samples
