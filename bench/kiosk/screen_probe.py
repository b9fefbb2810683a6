"""When a program's picture first reaches the screen: a thread reads one pixel of the X server's
root window every few milliseconds (the end-to-end tests' Screen, Xlib's XGetImage) and notes
the first time.monotonic() at which it has the colour looked for. Read from the root window, the
pixel is what the screen shows, whatever program and whatever engine drew it."""
import threading
import time

import e2e_harness  # noqa: F401  (puts the end-to-end tests' folder on the path)
from support.screen import Screen


class FirstPicture:
    """Watches the pixel at (x, y) of `display` (":N") for `rgb` (0xRRGGBB) from now until it
    shows, `stop()` or `timeout` seconds; `seen` is the time.monotonic() of the first sample that
    had it, or None."""

    def __init__(self, display, x, y, rgb, every=0.004, timeout=60.0):
        self.seen = None
        self._args = (display, (x, y), f"#{rgb:06x}", every, time.monotonic() + timeout)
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
        display, point, colour, every, deadline = self._args
        # The connection is this thread's own: Xlib's calls on one display are not shared.
        screen = Screen(display)
        try:
            while not self._stopped.is_set() and time.monotonic() < deadline:
                t = time.monotonic()
                if screen.colours([point]) == [colour]:
                    self.seen = t
                    return
                time.sleep(every)
        finally:
            screen.close()
