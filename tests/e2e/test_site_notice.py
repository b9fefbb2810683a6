"""The page's notice can be read in the real window: at a small and a large screen each of its
lines stands apart from the next, with blank rows between (a line height inherited as a length
from the page's smaller body text once drew them over each other). With no address set, the
switched-on display says so instead of standing as a plain wall, and standard error hears
nothing of it: it is the operator's choice.

The program goes full screen by autostart, so the X screen's size is the window's."""
import socket
import subprocess
import time

import pytest

from harness import Program, XServer, wait_for
from support.screen import PERIOD_S, Screen
from support.views import NOTICE_BACKGROUND

# A pixel counts as ink when it is this much darker than the notice's background: the text's
# own colour and the darker part of its smoothed edges, not a faint tint.
INK_BELOW_BACKGROUND = 48


@pytest.fixture
def screen_of_size(home):
    started = []

    def start(width, height):
        server = XServer(home.env(), width, height).start()
        started.append(server)
        return server

    yield start
    for server in started:
        server.stop()


def show_notice(screen_of_size, home, size, settings):
    """Starts the program full screen on an X screen of `size` with `settings`, waits for the
    notice and returns the program."""
    width, height = size
    home.write_settings(settings)
    program = Program(screen_of_size(width, height), home).start()
    program.wait_window()
    wait_for(program.is_fullscreen, 20, what="full screen")
    wait_for(lambda: program.geometry() == (0, 0, width, height), 10, what="the whole screen")
    screen = Screen(program.xserver.display)
    try:
        # The notice's background in the corners, and text on it.
        corners = [(10, 10), (width - 10, 10), (10, height - 10), (width - 10, height - 10)]
        wait_for(lambda: screen.colours(corners) == [NOTICE_BACKGROUND] * 4 and ink_lines(program),
                 20, interval=0.2, what="the notice")
    finally:
        screen.close()
    return program


def ink_lines(program):
    """The lines of text on the screen, as (first row, last row) of each run of rows that hold
    ink, top to bottom: two runs with no blank row between them are one line."""
    _x, _y, width, height = program.geometry()
    shot = program.screenshot(program.home.root / f"notice-{width}x{height}.png")
    grey = subprocess.run(["convert", str(shot), "-crop", f"{width}x{height}+0+0", "+repage",
                           "-colorspace", "Gray", "-depth", "8", "gray:-"],
                          env=program.xserver.env(), capture_output=True, check=True).stdout
    assert len(grey) == width * height, len(grey)
    r, g, b = (int(NOTICE_BACKGROUND[i:i + 2], 16) for i in (1, 3, 5))
    limit = round(0.2126 * r + 0.7152 * g + 0.0722 * b) - INK_BELOW_BACKGROUND
    lines = []
    for row in range(height):
        if min(grey[row * width:(row + 1) * width]) > limit:
            continue
        if lines and lines[-1][1] == row - 1:
            lines[-1][1] = row
        else:
            lines.append([row, row])
    return [tuple(line) for line in lines]


SIZES = [(800, 600), (1920, 1080)]


def closed_port_address():
    """http://127.0.0.1:PORT/ on a port just closed: connections are refused. Short enough for
    the notice's first line to fit the small screen's width unbroken."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return f"http://127.0.0.1:{port}/"


@pytest.mark.parametrize("size", SIZES, ids=lambda s: f"{s[0]}x{s[1]}")
def test_the_notices_three_lines_stand_apart(screen_of_size, home, size):
    settings = ('{"url": "%s", "autostart": true, "intervalTime": %d}'
                % (closed_port_address(), int(PERIOD_S * 1000)))
    program = show_notice(screen_of_size, home, size, settings)
    try:
        lines = ink_lines(program)
        # The address, the reason and the next try; each as tall as a line of its text at least.
        assert len(lines) == 3, lines
        heights = [last - first + 1 for first, last in lines]
        assert min(heights) >= 12, lines
        assert all(b[0] - a[1] >= 2 for a, b in zip(lines, lines[1:])), lines
    finally:
        program.stop()


@pytest.mark.parametrize("settings", ['{"url": "", "autostart": true, "intervalTime": 3000}',
                                      '{"autostart": true, "intervalTime": 3000}'],
                         ids=["empty", "absent"])
def test_with_no_address_the_display_says_where_one_is_set(screen_of_size, home, settings):
    # Wide enough for each of its lines to stay whole.
    program = show_notice(screen_of_size, home, SIZES[1], settings)
    try:
        # That none is set, and where: two lines, apart.
        lines = ink_lines(program)
        assert len(lines) == 2, lines
        assert lines[1][0] - lines[0][1] >= 2, lines
        # Some ticks later still nothing on standard error.
        time.sleep(2 * PERIOD_S + 0.5)
        stderr = program.stderr()
    finally:
        program.stop()
    assert [line for line in stderr.splitlines() if line.startswith("veloria-display")] == [], \
        stderr
