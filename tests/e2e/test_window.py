"""The main window: one top-level window, its title, size and icon, the page from the program's
own origin, and how the program ends."""
import signal
import subprocess

from harness import PROGRAM, TITLE, wait_for


def test_one_window_with_title_size_and_icon(launch):
    program = launch()
    program.wait_window()
    assert len(program.windows()) == 1
    assert TITLE in program.prop("_NET_WM_NAME")
    _x, _y, width, height = program.geometry()
    assert (width, height) == (800, 600)
    assert (256, 256) in program.icon_sizes()


def test_closing_through_window_manager_exits_zero(launch):
    program = launch()
    program.wait_window()
    program.close()
    assert program.wait_exit() == 0
    assert program.windows() == []


def test_sigterm_ends_like_a_close(launch, home):
    program = launch()
    program.wait_window()
    program.proc.send_signal(signal.SIGTERM)
    assert program.wait_exit() == 0
    # The store saved at exit: a first run that saved nothing leaves "{}".
    assert home.settings_file.read_bytes() == b"{}"


def test_no_display_fails_with_101_and_one_line(home):
    env = home.env()
    env["DISPLAY"] = ":9999"
    result = subprocess.run([str(PROGRAM)], env=env, capture_output=True, text=True, timeout=30)
    assert result.returncode == 101
    lines = result.stderr.strip().splitlines()
    assert len(lines) == 1, result.stderr
    assert lines[0].startswith("Failed to setup app: ")
