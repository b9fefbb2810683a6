"""A site on https with a self-signed certificate, in the real window: shown once the operator
has put exactly its certificate into certificates/HOST.pem beside the settings file, and refused
otherwise (another certificate for the host, or a file that holds none, which is named on
standard error)."""
import json

import pytest

from harness import LoopbackServer, wait_for
from support.sites import MAGENTA, self_signed

SITE = "<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'></body>"


@pytest.fixture
def tls_site(home):
    cert, key = self_signed(home.root, "site")
    server = LoopbackServer({"/framed": ("text/html", SITE)}, tls=(cert, key)).start()
    yield server, cert
    server.stop()


def certificates(home):
    folder = home.settings_file.parent / "certificates"
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def start_display(launch, home, server):
    home.write_settings(json.dumps({"url": server.url("/framed"), "intervalTime": 1000,
                                    "autostart": True}))
    program = launch()
    program.wait_window()
    return program


def test_the_site_is_shown_with_its_certificate_accepted_for_its_host(launch, home, tls_site):
    server, cert = tls_site
    (certificates(home) / "127.0.0.1.pem").write_bytes(cert.read_bytes())
    program = start_display(launch, home, server)
    server.log.wait_count("/framed", 2, timeout=20)
    width = program.geometry()[2]
    program.wait_colour(width // 2, 20, MAGENTA)
    assert server.refused_handshakes == 0
    assert program.stderr() == ""


@pytest.mark.parametrize("content, report", [
    ("another", None),
    ("not a certificate\n", "veloria-display: certificates/127.0.0.1.pem holds no certificate"),
])
def test_any_other_certificate_is_refused(launch, home, tls_site, content, report):
    server, _cert = tls_site
    pem = certificates(home) / "127.0.0.1.pem"
    if content == "another":
        other, _key = self_signed(home.root, "other")
        pem.write_bytes(other.read_bytes())
    else:
        pem.write_text(content)
    program = start_display(launch, home, server)
    # The engine breaks off the handshake: the site's certificate is not the one accepted.
    wait_for(lambda: server.refused_handshakes >= 1, timeout=20, what="refused handshakes")
    assert server.log.count("/framed") == 0
    # The refused load itself is reported too, once it has ended (see test_site_failures.py);
    # what matters here is what is said of the file.
    refused = (f"veloria-display: the site {server.url('/framed')} could not be shown: the "
               "server's certificate is not trusted")
    lines = [line for line in program.stderr().splitlines() if not line.startswith(refused)]
    if report is None:
        assert lines == []
    else:
        assert len(lines) == 1 and lines[0].startswith(report), lines
