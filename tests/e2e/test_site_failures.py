"""With nothing to show yet, a failure is never a silent grey wall: in the real window, a refused
connection, an unknown host, a self-signed https server and a file: address each bring the
page's notice (its light background with text across it, where the screen would otherwise stay
plain) and one line on standard error that names the address and the reason, however many ticks
fail the same way.

The unknown host has a label longer than the 63 characters a name may have, so the resolver
refuses it without asking any name server: nothing leaves the machine."""
import socket
import time

import pytest

from harness import LoopbackServer, wait_for
from support.screen import PERIOD_S, Screen
from support.sites import PICTURE, Site, framed_page, self_signed
from support.views import NOTICE_BACKGROUND

UNKNOWN_HOST = "http://" + "x" * 64 + ".invalid/board"


def closed_port_address():
    """An address on 127.0.0.1 whose port was just closed: connections are refused."""
    site = Site(lambda number: (200, {}, framed_page(PICTURE[0]))).start()
    address = site.url()
    site.stop()
    return address


@pytest.fixture
def silent_server():
    """A loopback port that takes connections and never answers on them."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    yield f"http://127.0.0.1:{listener.getsockname()[1]}/board"
    listener.close()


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


@pytest.mark.parametrize("case", ["refused connection", "unknown host", "self-signed", "file",
                                  "restricted port", "silent server"])
def test_a_failure_with_nothing_shown_brings_the_notice_and_one_line(launch, home, tls_server,
                                                                     silent_server, case):
    address, reason = {
        "refused connection": (closed_port_address, "no connection to the server"),
        "unknown host": (lambda: UNKNOWN_HOST, "the host's name is unknown"),
        "self-signed": (lambda: tls_server.url("/framed"),
                        "the server's certificate is not trusted (holder CN=127.0.0.1, SHA-256 "
                        "fingerprint "),
        "file": (lambda: "file:///etc/hostname", None),
        # The engine does not connect to the ports of mail and other such services.
        "restricted port": (lambda: "http://127.0.0.1:25/", "the program does not connect to the "
                            "port of this address"),
        # The notice comes while the load goes on, before its minute is up.
        "silent server": (lambda: silent_server, "the server has not answered within 10 s"),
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


@pytest.mark.parametrize("case", ["refused connection", "refused scheme"])
def test_a_password_in_the_address_never_reaches_standard_error(launch, home, case):
    if case == "refused connection":
        address = closed_port_address().replace("http://", "http://user:secret@", 1)
        shown = address.replace("user:secret@", "user:***@")
        line = f"veloria-display: the site {shown} could not be shown: no connection to the server"
    else:
        address = "ftp://user:secret@127.0.0.1/board"
        line = ("veloria-display: the site's address is not an http or https address; it is not "
                "loaded: ftp://user:***@127.0.0.1/board")
    home.write_settings('{"url": "%s", "autostart": true, "intervalTime": %d}'
                        % (address, int(PERIOD_S * 1000)))
    program = launch()
    program.wait_window()
    wait_for(lambda: line in program.stderr().splitlines(), 20, interval=0.2,
             what="the failure's line")
    # A few more ticks fail the same way.
    time.sleep(2 * PERIOD_S)
    assert "secret" not in program.stderr(), program.stderr()
