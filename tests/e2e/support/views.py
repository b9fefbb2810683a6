"""The display page's views in the 800 by 600 window: where its buttons and fields are, the
colours that tell the home and the settings view, and waiting for a view to be shown."""
from harness import HOME_BANDS, wait_for

WHITE = "#ffffff"
HEADER_BAND = "#738b96"
FOOTER_BAND = "#222222"
# Behind the page's notice about a site it cannot show.
NOTICE_BACKGROUND = "#f4f6f7"

# Window-relative points of the 800 by 600 window.
POWER_BUTTON = (400, 330)
RING = (300, 330)                # left part of the power symbol's ring
SETTINGS_BUTTON = (765, 64)
BACK_BUTTON = (36, 24)           # also a point of its arrow
SAVE_BUTTON = (98, 24)
SAVE_CHECK_MARK = (100, 26)      # a point of the save button's check mark
AUTOSTART_BOX = (24, 280)
INTERVAL_FIELD = (400, 331)
URL_FIELD = (400, 397)
FORM_PROBE = (200, 397)          # inside the address field; plain main area in the home view
POINTER_REST = (60, 592)         # on the footer, which has no hover look
BLANK_SPOT = (400, 500)          # in the main area, below the settings form
FORM_REGION = (0, 250, 800, 170)
FOOTER_TEXT = (0, 583, 800, 14)  # the footer's text line, below its top border

HOME_VIEW = {
    **{point: colour for point, colour in HOME_BANDS.values()},
    RING: WHITE,
    FORM_PROBE: "#d2d6de",
}
SETTINGS_VIEW = {
    HOME_BANDS["header"][0]: HEADER_BAND,
    HOME_BANDS["footer"][0]: FOOTER_BAND,
    FORM_PROBE: WHITE,
    BACK_BUTTON: WHITE,
    SAVE_CHECK_MARK: WHITE,
}


def wait_view(program, points, what, timeout=25, drawn=None):
    """Waits until every window-relative point shows its colour and, when given, `drawn` holds
    for the screenshot (the engine may show the bands a frame before the text); returns the
    screenshot."""
    shot = program.home.root / "view.png"
    program.x("xdotool", "mousemove", "--window", program.window, *map(str, POINTER_REST))

    def shows_view():
        program.screenshot(shot)
        return all(program.pixel(x, y, shot) == colour
                   for (x, y), colour in points.items()) and (drawn is None or drawn(shot))

    wait_for(shows_view, timeout, interval=0.2, what=what)
    return shot


def open_settings(program):
    program.click(*SETTINGS_BUTTON)
    return wait_view(program, SETTINGS_VIEW, "the settings view")


def wait_home_view(program):
    (x, y), colour = HOME_BANDS["header"]
    return program.wait_colour(x, y, colour)
