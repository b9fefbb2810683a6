"""The mouse pointer over the real window, read from the X server through XFixes: in full screen
it disappears 3 s after the last motion and comes back at the next; in the 800 by 600 window it
never hides."""
import json
import time

from harness import HOME_BANDS, wait_for
from x_probe import cursor_visible

FRAMED = "<body style='margin:0;background:#ff00ff'></body>"
IDLE_S = 3.0


def visible(program):
    return cursor_visible(program.xserver.display)


def move(program, x, y):
    program.x("xdotool", "mousemove", str(x), str(y))
    return time.monotonic()


def watch(program, seconds):
    """Samples the cursor every 0.2 s for `seconds`; returns (seconds since start, visible)."""
    start, samples = time.monotonic(), []
    while time.monotonic() - start < seconds:
        samples.append((time.monotonic() - start, visible(program)))
        time.sleep(0.2)
    return samples


def start_full_screen(launch, home, web):
    """The program started with autostart on, framing a magenta page, in full screen."""
    web.routes["/framed"] = ("text/html", FRAMED)
    home.write_settings(json.dumps({"url": web.url("/framed"), "autostart": True,
                                    "intervalTime": 60000}))
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, 20, what="full screen")
    return program


def test_hidden_after_3s_without_motion_in_full_screen_and_back_at_motion(launch, home, web):
    program = start_full_screen(launch, home, web)
    program.wait_colour(400, 300, "#ff00ff")

    for round_ in range(2):
        moved = move(program, 300 + 50 * round_, 200)
        wait_for(lambda: visible(program), 2, what="the pointer after a motion")
        hidden_at = wait_for(lambda: not visible(program) and time.monotonic(), 8,
                             interval=0.1, what="the pointer hidden")
        # Not before the 3 s of rest, and not long after (samples are 0.1 s apart, plus the
        # time an X round trip takes on a busy machine).
        assert IDLE_S - 0.2 <= hidden_at - moved <= IDLE_S + 2.0, hidden_at - moved
        # It stays hidden while the pointer rests, across reloads of the page's frame too.
        assert not any(shown for _t, shown in watch(program, 1.5))
    assert program.stderr() == ""


def test_never_hidden_outside_full_screen(launch, home, web):
    program = launch()
    program.wait_window()
    (x, y), colour = HOME_BANDS["header"]
    program.wait_colour(x, y, colour)
    wx, wy, width, height = program.geometry()
    assert (width, height) == (800, 600)
    move(program, wx + 60, wy + 592)
    samples = watch(program, IDLE_S + 2.5)
    assert all(shown for _t, shown in samples), samples
    assert program.stderr() == ""


def test_leaving_full_screen_brings_the_pointer_back_and_keeps_it(launch, home, web, xserver):
    program = start_full_screen(launch, home, web)
    # The middle of the screen, where the window manager puts the window back.
    centre = (xserver.width // 2, xserver.height // 2)
    move(program, *centre)
    wait_for(lambda: not visible(program), 8, what="the pointer hidden")
    # The window manager takes the window out of full screen; the pointer has not moved.
    program.x("wmctrl", "-i", "-r", program.window, "-b", "remove,fullscreen")
    wait_for(lambda: program.geometry()[2:] == (800, 600), what="the 800 by 600 window")
    # The resting pointer is over the window, where it was hidden.
    wx, wy, width, height = program.geometry()
    assert wx <= centre[0] < wx + width and wy <= centre[1] < wy + height, (wx, wy)
    wait_for(lambda: visible(program), 2, what="the pointer back out of full screen")
    samples = watch(program, IDLE_S + 2.5)
    assert all(shown for _t, shown in samples), samples
    assert program.stderr() == ""
