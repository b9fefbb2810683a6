"""The Debian package as an operator gets it: cpack builds the .deb from the build under test,
Debian's own checkers accept it, and the program unpacked from it into a temporary root starts
on a real X display and shows its window and page."""
import configparser
import json
import re
import subprocess

import pytest

from harness import BUILD, HOME_BANDS, TITLE, wait_for
from support.sites import Site
from support.tools import require_tools

IDENTIFIER = "de.quendrel.veloria-display"
INSTALLED = [
    "usr/bin/veloria-display",
    f"usr/share/applications/{IDENTIFIER}.desktop",
    f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml",
    f"usr/share/icons/hicolor/32x32/apps/{IDENTIFIER}.png",
    f"usr/share/icons/hicolor/128x128/apps/{IDENTIFIER}.png",
    f"usr/share/icons/hicolor/256x256/apps/{IDENTIFIER}.png",
    f"usr/share/icons/hicolor/scalable/apps/{IDENTIFIER}.svg",
    "usr/lib/systemd/user/veloria-display.service",
    f"usr/share/veloria-display/autostart/{IDENTIFIER}.desktop",
    "usr/share/man/man1/veloria-display.1.gz",
    "usr/share/doc/veloria-display/copyright",
    "usr/share/doc/veloria-display/changelog.gz",
    "usr/share/doc/veloria-display/examples/broker/veloria.conf",
    "usr/share/doc/veloria-display/examples/broker/veloria.acl",
]
# Warnings lintian may still give, each for a reason of this package's own.
ACCEPTED_WARNINGS = {
    # The program is a C++ program built by CMake with its usual flags, not through
    # dpkg-buildflags; the release build is not hardened with _FORTIFY_SOURCE.
    "hardening-no-fortify-functions",
}

TOOLS = ["cpack", "lintian", "desktop-file-validate", "appstreamcli", "dpkg-deb",
         "systemd-analyze"]


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    """Builds the .deb once for this module; returns (the .deb, the root it is unpacked in)."""
    require_tools(*TOOLS)
    folder = tmp_path_factory.mktemp("package")
    subprocess.run(["cpack", "--config", str(BUILD / "CPackConfig.cmake"), "-G", "DEB",
                    "-B", str(folder)], check=True, capture_output=True, timeout=300)
    deb = next(folder.glob("*.deb"))
    root = folder / "root"
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    return deb, root


def test_installs_the_program_and_its_desktop_files(package):
    deb, root = package
    for path in INSTALLED:
        assert (root / path).is_file(), path
    depends = subprocess.run(["dpkg-deb", "-f", str(deb), "Depends"], capture_output=True,
                             text=True, check=True).stdout
    # From dpkg-shlibdeps, and the sandbox's programs.
    for name in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6", "bubblewrap", "xdg-dbus-proxy"):
        assert re.search(rf"(^|, ){re.escape(name)}( |,|$)", depends.strip()), depends
    # Sound output: the engine's package only suggests it.
    recommends = subprocess.run(["dpkg-deb", "-f", str(deb), "Recommends"], capture_output=True,
                                text=True, check=True).stdout
    assert recommends.strip() == "gstreamer1.0-pulseaudio | gstreamer1.0-alsa", recommends


def test_lintian_finds_no_error(package):
    deb, _root = package
    out = subprocess.run(["lintian", "--tag-display-limit", "0", str(deb)], capture_output=True,
                         text=True, timeout=300).stdout
    tags = [line for line in out.splitlines() if re.match(r"^[EW]: ", line)]
    errors = [line for line in tags if line.startswith("E: ")]
    assert errors == [], out
    warnings = {line.split(": ")[2].split()[0] for line in tags if line.startswith("W: ")}
    assert warnings <= ACCEPTED_WARNINGS, out


def test_desktop_entries_and_appstream_file_are_clean(package):
    _deb, root = package
    for entry in (f"usr/share/applications/{IDENTIFIER}.desktop",
                  f"usr/share/veloria-display/autostart/{IDENTIFIER}.desktop"):
        result = subprocess.run(["desktop-file-validate", str(root / entry)],
                                capture_output=True, text=True)
        assert (result.returncode, result.stdout + result.stderr) == (0, ""), entry
    result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic",
                             str(root / f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml")],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


def test_user_unit_is_accepted_by_systemd_and_cannot_restart_without_end(package, tmp_path):
    _deb, root = package
    unit_path = root / "usr/lib/systemd/user/veloria-display.service"
    text = unit_path.read_text()
    unit = configparser.ConfigParser(strict=True, interpolation=None)
    unit.optionxform = str
    unit.read_string(text)
    assert unit["Service"]["ExecStart"] == "/usr/bin/veloria-display"
    assert unit["Service"]["Restart"] == "on-failure"
    # Every failed start is followed by another only until the limit: the tries that fit in the
    # interval are fewer than the burst allows, so the unit ends failed instead of spinning.
    burst = int(unit["Unit"]["StartLimitBurst"])
    interval = int(unit["Unit"]["StartLimitIntervalSec"])
    delay = int(unit["Service"]["RestartSec"])
    assert 1 <= burst and burst * delay < interval

    # systemd checks the unit as the user manager would load it; the program it names is the
    # unpacked one, since the package is not installed on this machine.
    checked = tmp_path / "veloria-display.service"
    checked.write_text(text.replace("ExecStart=/usr/bin/veloria-display",
                                    f"ExecStart={root}/usr/bin/veloria-display"))
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    result = subprocess.run(["systemd-analyze", "--user", "verify", str(checked)],
                            env={"PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": str(runtime),
                                 "HOME": str(tmp_path)},
                            capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stdout + result.stderr) == (0, "")


def test_unpacked_program_shows_its_window_and_page(package, launch):
    _deb, root = package
    program = launch(binary=root / "usr/bin/veloria-display")
    program.wait_window()
    assert TITLE in program.prop("_NET_WM_NAME")
    shot = program.wait_colour(*HOME_BANDS["header"][0], HOME_BANDS["header"][1])
    for band, ((x, y), colour) in HOME_BANDS.items():
        assert program.pixel(x, y, shot) == colour, band
    program.close()
    assert program.wait_exit() == 0
    assert program.stderr() == ""


def test_unpacked_program_shows_the_site_in_a_view_of_its_own(package, launch, home):
    # A site that refuses to be framed: shown all the same, since it is not framed.
    _deb, root = package
    site = Site(lambda number: (200, {"X-Frame-Options": "DENY"},
                                "<body style='margin:0;height:100vh;background:#ff00ff'></body>"))
    site.start()
    try:
        home.write_settings(json.dumps({"url": site.url(), "intervalTime": 2000,
                                        "autostart": True}))
        program = launch(binary=root / "usr/bin/veloria-display")
        program.wait_window()
        wait_for(program.is_fullscreen, what="full screen")
        program.wait_colour(program.geometry()[2] // 2, 20, "#ff00ff")
        program.close()
        assert program.wait_exit() == 0
        assert program.stderr() == ""
    finally:
        site.stop()
