"""With nothing to show yet, a failure is never a silent grey wall: in the real window, a refused
connection, an unknown host, a self-signed https server and a file: address each bring the
page's notice (its light background with text across it, where the screen would otherwise stay
plain) and one line on standard error that names the address and the reason, however many ticks
fail the same way.

The unknown host has a label longer than the 63 characters a name may have, so the resolver
refuses it without asking any name server: nothing leaves the machine."""
import time

import pytest

from harness import LoopbackServer, wait_for
from test_frame_swap import NOTICE_BACKGROUND, PERIOD_S, PICTURE, Screen, Site, framed_page
from test_site_certificates import self_signed

UNKNOWN_HOST = "http://" + "x" * 64 + ".invalid/board"


def closed_port_address():
    """An address on 127.0.0.1 whose port was just closed: connections are refused."""
    site = Site(lambda number: (200, {}, framed_page(PICTURE[0]))).start()
    address = site.url()
    site.stop()
    return address


@pytest.fixture
def tls_server(home):
    cert, key = self_signed(home.root, "site")
    server = LoopbackServer({"/framed": ("text/html", framed_page(PICTURE[0]))},
                            tls=(cert, key)).start()
    yield server
    server.stop()


def notice_shown(screen, program):
    x, y, w, h = program.geometry()
    corners = screen.colours([(x + 10, y + 10), (x + w - 10, y + h - 10)])
    # A band of rows across the middle: the middle row alone may fall between two lines.
    middle = screen.colours([(x + px, y + h // 2 + dy) for px in range(w // 4, 3 * w // 4, 4)
                             for dy in range(-32, 33, 8)])
    return corners == [NOTICE_BACKGROUND] * 2 and sum(c != NOTICE_BACKGROUND for c in middle) > 20


@pytest.mark.parametrize("case", ["refused connection", "unknown host", "self-signed", "file"])
def test_a_failure_with_nothing_shown_brings_the_notice_and_one_line(launch, home, tls_server,
                                                                     case):
    address, reason = {
        "refused connection": (closed_port_address, "no connection to the server"),
        "unknown host": (lambda: UNKNOWN_HOST, "the host's name is unknown"),
        "self-signed": (lambda: tls_server.url("/framed"),
                        "the server's certificate is not trusted (holder CN=127.0.0.1, SHA-256 "
                        "fingerprint "),
        "file": (lambda: "file:///etc/hostname", None),
    }[case]
    address = address()
    home.write_settings('{"url": "%s", "autostart": true, "intervalTime": %d}'
                        % (address, int(PERIOD_S * 1000)))
    program = launch()
    program.wait_window()
    screen = Screen(program.xserver.display)
    try:
        wait_for(lambda: notice_shown(screen, program), 20, interval=0.2, what="the notice")
        # Several ticks fail the same way: still one line.
        first = program.stderr()
        time.sleep(3 * PERIOD_S + 0.5)
        assert notice_shown(screen, program)
    finally:
        screen.close()
    lines = [line for line in program.stderr().splitlines() if line.startswith("veloria-display")]
    if reason is None:
        expected = [f"veloria-display: the site's address is not an http or https address; it is "
                    f"not loaded: {address}"]
        assert lines == expected, program.stderr()
    else:
        assert len(lines) == 1, program.stderr()
        assert lines[0].startswith(
            f"veloria-display: the site {address} could not be shown: {reason}"), lines
    assert first.splitlines()[:1] == lines
    if case == "self-signed":
        assert tls_server.log.count("/framed") == 0
