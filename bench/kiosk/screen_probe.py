"""When a program's picture first reaches the screen: a thread reads one pixel of the X server's
root window (Xlib's XGetImage, through ctypes) every few milliseconds and notes the first
time.monotonic() at which it has the colour looked for. Read from the root window, the pixel is
what the screen shows, whatever program and whatever engine drew it."""
import ctypes
import ctypes.util
import threading
import time

_ALL_PLANES = 0xFFFFFFFF
_Z_PIXMAP = 2
_xlib = None


def _library():
    global _xlib
    if _xlib is None:
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XGetImage.restype = ctypes.c_void_p
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        _xlib = lib
    return _xlib


class _XImageHead(ctypes.Structure):
    # The start of Xlib's XImage: width, height, xoffset, format, then the pixel data.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p)]


class FirstPicture:
    """Watches the pixel at (x, y) of `display` (":N") for `rgb` (0xRRGGBB) from now until it
    shows, `stop()` or `timeout` seconds; `seen` is the time.monotonic() of the first sample that
    had it, or None."""

    def __init__(self, display, x, y, rgb, every=0.004, timeout=60.0):
        self.seen = None
        self._args = (display, x, y, rgb, every, time.monotonic() + timeout)
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def stop(self):
        self._stopped.set()
        self._thread.join()

    def wait(self, timeout):
        """Waits up to `timeout` seconds for the colour; `seen` or None."""
        self._thread.join(timeout)
        return self.seen

    def _watch(self):
        display, x, y, rgb, every, deadline = self._args
        lib = _library()
        dpy = lib.XOpenDisplay(display.encode())
        if not dpy:
            return
        try:
            root = lib.XDefaultRootWindow(dpy)
            while not self._stopped.is_set() and time.monotonic() < deadline:
                t = time.monotonic()
                image = lib.XGetImage(dpy, root, x, y, 1, 1, _ALL_PLANES, _Z_PIXMAP)
                if image:
                    head = _XImageHead.from_address(image)
                    # 24-bit depth: one 32-bit pixel, blue first.
                    b, g, r = ctypes.string_at(head.data, 3)
                    lib.XFree(head.data)
                    lib.XFree(image)
                    if (r << 16 | g << 8 | b) == rgb:
                        self.seen = t
                        return
                time.sleep(every)
        finally:
            lib.XCloseDisplay(dpy)
