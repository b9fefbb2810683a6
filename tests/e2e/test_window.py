"""The main window: one top-level window, its title, size and icon, the page from the program's
own origin, what the operator cannot reach, and how the program ends."""
import os
import signal
import subprocess
import time

from harness import HOME_BANDS, PROGRAM, TITLE, images_differ, wait_for
from support.processes import web_processes
from support.views import wait_home_view


def test_one_window_with_title_size_and_icon(launch):
    program = launch()
    program.wait_window()
    assert len(program.windows()) == 1
    assert TITLE in program.prop("_NET_WM_NAME")
    _x, _y, width, height = program.geometry()
    assert (width, height) == (800, 600)
    assert (256, 256) in program.icon_sizes()


def test_page_from_own_origin_renders_the_home_view(launch):
    program = launch()
    program.wait_window()
    shot = wait_home_view(program)
    for band, ((x, y), colour) in HOME_BANDS.items():
        assert program.pixel(x, y, shot) == colour, band


def test_closing_through_window_manager_exits_zero(launch, home):
    program = launch()
    program.wait_window()
    wait_home_view(program)
    program.close()
    assert program.wait_exit() == 0
    assert program.windows() == []
    assert program.stderr() == ""


def test_sigterm_ends_like_a_close(launch, home):
    program = launch()
    program.wait_window()
    wait_home_view(program)
    program.proc.send_signal(signal.SIGTERM)
    assert program.wait_exit() == 0
    # The exit save ran: a first run that saved nothing leaves "{}".
    assert home.settings_file.read_bytes() == b"{}"


def test_no_display_fails_with_101_and_one_line(home):
    env = home.env()
    env["DISPLAY"] = ":9999"
    result = subprocess.run([str(PROGRAM)], env=env, capture_output=True, text=True, timeout=30)
    assert result.returncode == 101
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1, result.stderr
    assert lines[0].startswith(
        "veloria-display: Failed to setup app: cannot open the display"), lines


def test_devtools_context_menu_and_zoom_are_unreachable(launch, home):
    program = launch()
    program.wait_window()
    wait_home_view(program)
    _x, _y, width, height = program.geometry()
    # Keep the pointer over the footer, which has no hover look, and let the page settle.
    program.x("xdotool", "mousemove", "--window", program.window, "60", "592")
    time.sleep(1.5)
    before = program.screenshot(home.root / "before.png")

    program.key("F12")
    program.key("ctrl+shift+i")
    program.key("ctrl+plus")
    program.key("ctrl+equal")
    program.key("ctrl+minus")
    for _ in range(3):
        program.x("xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl")
    program.x("xdotool", "click", "3")  # right click: no context menu
    time.sleep(1.0)

    assert len(program.windows()) == 1
    after = program.screenshot(home.root / "after.png")
    wx, wy, _w, _h = program.geometry()
    changed = images_differ(program.xserver.env(), before, after, (wx, wy, width, height))
    assert changed == 0, f"{changed} pixels changed; see {before} and {after}"
    # Nothing but our window is on the screen: no inspector, no menu.
    out = program.x("xdotool", "search", "--onlyvisible", "--name", ".+", check=False)
    names = {program.x("xdotool", "getwindowname", w, check=False).strip() for w in out.split()}
    assert not any("Inspector" in n for n in names), names


def test_page_comes_back_after_the_web_process_dies(launch, home, web):
    web.routes["/framed"] = ("text/html", "<body style='margin:0;background:#ff00ff'></body>")
    home.write_settings('{"url": "%s", "intervalTime": 60000}' % web.url("/framed"))
    program = launch()
    program.wait_window()
    wait_home_view(program)
    # Show something that only the page's own state holds: the display view with its frame.
    program.key("Escape")
    program.wait_colour(400, 20, "#ff00ff")
    victims = web_processes(program)
    assert victims, "no web content process found"
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    killed = time.monotonic()
    # The page is loaded anew in a new content process, and shows the display as it was left:
    # the framed address is asked for again.
    wait_for(lambda: set(web_processes(program)) - set(victims), what="a new web process")
    wait_for(lambda: [t for t in web.log.times("/framed") if t > killed],
             what="the framed address again")
    program.wait_colour(400, 20, "#ff00ff")
    assert program.proc.poll() is None
