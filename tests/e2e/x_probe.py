"""What the X server itself says about the pointer and the screen saver, read with python-xlib:
the current cursor image through XFixes and the screen saver's state through the MIT-SCREEN-SAVER
extension. Each call opens its own connection to the display and closes it."""
from contextlib import contextmanager

from Xlib import display as xdisplay
from Xlib.ext import screensaver


@contextmanager
def connection(name):
    d = xdisplay.Display(name)
    try:
        yield d
    finally:
        d.close()


def cursor_visible(name):
    """Whether the cursor the server shows now has any pixel that is not fully transparent."""
    with connection(name) as d:
        d.xfixes_query_version()
        image = d.xfixes_get_cursor_image(d.screen().root)
        return any((pixel >> 24) & 0xFF for pixel in image.cursor_image)


def set_screen_saver(name, timeout_s):
    """Makes the server's screen saver come on after `timeout_s` seconds without input."""
    with connection(name) as d:
        d.set_screen_saver(timeout_s, 0, 1, 0)  # timeout, interval, prefer blanking, exposures
        d.sync()


def screen_saver_on(name):
    """Whether the server's screen saver is showing now."""
    with connection(name) as d:
        info = d.screen().root.screensaver_query_info()
        return info.state == screensaver.StateOn
