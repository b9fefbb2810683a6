"""One running program per config folder. A second start while the program runs opens no window:
it brings the running program's window to the front, says so in one line on standard error and
ends with 0, and the site is asked no more often than before. This holds on a bare X11 session
(no session bus: the X server carries the request) as on one with a session bus (the bus carries
it); on Wayland without a bus the second start only says so and ends. `--help` and `--version`
answer while the program runs. A program killed with SIGKILL leaves nothing that blocks the next start, and two config
folders, even with one runtime folder and one bus, each have their own program."""
import json
import re
import signal
import subprocess
import time

import pytest

import harness
from harness import PROGRAM, TITLE, Program, wait_for
from support.tools import require_tools
from support.wayland import Weston, running_program

LINE = "veloria-display: already running; its window is brought to the front\n"
PERIOD_S = 0.5
FRAMED = "<body style='margin:0;height:100vh;background:#ff00ff'></body>"


def show_site(home, web):
    web.routes["/framed"] = ("text/html", FRAMED)
    home.write_settings(json.dumps({"url": web.url("/framed"), "autostart": True,
                                    "intervalTime": int(PERIOD_S * 1000)}))


def program_windows(xserver):
    """The program's windows as wmctrl lists them (every program's, whatever its HOME)."""
    out = subprocess.run(["wmctrl", "-l"], env=xserver.env(), capture_output=True,
                         text=True, check=True).stdout
    return [line for line in out.splitlines() if line.endswith(" " + TITLE)]


def window_of(program):
    out = program.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.proc.pid),
                    "--name", f"^{re.escape(TITLE)}$", check=False)
    return out.split()[0] if out.split() else None


def active_window(xserver):
    out = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env=xserver.env(),
                         capture_output=True, text=True, check=True).stdout
    found = re.search(r"window id # (0x[0-9a-f]+)", out)
    return int(found.group(1), 16) if found else 0


def another_window_in_front(xserver):
    """An xmessage window, activated: the program's window is no longer the active one."""
    other = subprocess.Popen(["xmessage", "-geometry", "300x80+40+40", "another program"],
                             env=xserver.env(), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    window = wait_for(lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^xmessage$"], env=xserver.env(),
        capture_output=True, text=True).stdout.split(), what="the xmessage window")[0]
    subprocess.run(["xdotool", "windowactivate", "--sync", window], env=xserver.env(),
                   check=True, capture_output=True)
    wait_for(lambda: active_window(xserver) == int(window), what="xmessage active")
    return other


def start_again(xserver, home, env=None):
    """A second start in `home` on `xserver`'s display with `env` added (with no `xserver`, in
    `env` alone); returns its exit code and standard error, once it has ended within 2 s."""
    full_env = xserver.env(home.env()) if xserver is not None else {}
    full_env.update(env or {})
    proc = subprocess.Popen([str(PROGRAM)], env=full_env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            cwd=str(home.home))
    try:
        _out, err = proc.communicate(timeout=2)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise AssertionError("the second start did not end within 2 s")
    return proc.returncode, err


def instance_names(xserver):
    """The names the program's runs own on the session bus."""
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                         env=xserver.env(), capture_output=True, text=True, check=True).stdout
    return re.findall(r'"(de\.quendrel\.veloria-display\.Instance_[0-9a-f]{16})"', out)


def requests_over(web, seconds):
    since = time.monotonic()
    time.sleep(seconds)
    return len(web.log.times("/framed", since=since))


@pytest.mark.parametrize("bus", [False, True], ids=["bare-x11", "session-bus"])
def test_second_start_brings_the_running_window_forward_and_ends(bus, xserver, home, web,
                                                                  launch):
    if bus:
        xserver.start_session_bus()
    show_site(home, web)
    program = launch()
    program.wait_window()
    environ = open(f"/proc/{program.proc.pid}/environ", "rb").read().split(b"\0")
    assert any(v.startswith(b"DBUS_SESSION_BUS_ADDRESS=") for v in environ) == bus
    assert not (home.runtime / "bus").exists()
    if bus:
        wait_for(lambda: len(instance_names(xserver)) == 1, what="the program's name on the bus")
    wait_for(program.is_fullscreen, 20, what="full screen")
    web.log.wait_count("/framed", 3, timeout=20)
    other = another_window_in_front(xserver)
    try:
        before = requests_over(web, 8 * PERIOD_S)

        code, err = start_again(xserver, home)
        assert (code, err) == (0, LINE)

        assert len(program_windows(xserver)) == 1, program_windows(xserver)
        wait_for(lambda: active_window(xserver) == int(program.window), 5,
                 what="the program's window active again")
        after = requests_over(web, 8 * PERIOD_S)
        # One program's ticks, about 8 in each span; a second program would double them.
        assert before >= 4 and abs(after - before) <= 2, (before, after)
        assert program.alive()
        assert LINE.strip() not in program.stderr()
    finally:
        other.terminate()
        other.wait()


def test_a_program_killed_with_sigkill_does_not_block_the_next_start(xserver, home, launch):
    first = launch()
    first.wait_window()
    first.proc.send_signal(signal.SIGKILL)
    first.wait_exit()
    wait_for(lambda: not program_windows(xserver), what="the killed program's window gone")

    second = launch()
    second.wait_window()
    assert second.alive()
    assert len(program_windows(xserver)) == 1
    assert "already running" not in second.stderr()


def test_two_config_folders_each_run_their_own_program(xserver, home, web):
    # One runtime folder and one session bus for both, as one user with two HOMEs has.
    xserver.start_session_bus()
    shared_runtime = {"XDG_RUNTIME_DIR": str(home.runtime)}
    other_home = harness.TestHome()
    programs = []
    try:
        for each in (home, other_home):
            programs.append(Program(xserver, each, env=shared_runtime).start())
        windows = [wait_for(lambda p=p: window_of(p), 20, what="a window of each")
                   for p in programs]
        assert len(set(windows)) == 2
        assert len(program_windows(xserver)) == 2
        assert all(p.alive() for p in programs)
        wait_for(lambda: len(set(instance_names(xserver))) == 2, what="a bus name of each")

        # A second start for the other folder reaches its own program, not the first.
        subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], env=xserver.env(),
                       check=True, capture_output=True)
        wait_for(lambda: active_window(xserver) == int(windows[0]), what="the first active")
        code, err = start_again(xserver, other_home, env=shared_runtime)
        assert (code, err) == (0, LINE)
        wait_for(lambda: active_window(xserver) == int(windows[1]), 5,
                 what="the second folder's window active")
        assert len(program_windows(xserver)) == 2
    finally:
        for p in programs:
            p.stop()
        other_home.remove()


@pytest.mark.parametrize("option", ["--help", "--version"])
def test_help_and_version_answer_while_the_program_runs(option, xserver, home, launch):
    program = launch()
    program.wait_window()
    result = subprocess.run([str(PROGRAM), option], env=xserver.env(home.env()),
                            capture_output=True, text=True, timeout=10)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith("Usage: " if option == "--help" else "veloria-display ")
    assert len(program_windows(xserver)) == 1


def test_second_start_on_wayland_without_a_bus_ends_and_leaves_the_site_alone(home, web):
    require_tools("weston")
    # Nothing can reach the running program's window there; the second start only says so.
    show_site(home, web)
    weston = Weston(home).start()
    try:
        with running_program(weston, home) as (program, stderr_path):
            web.log.wait_count("/framed", 3, timeout=30, alive=lambda: program.poll() is None)
            assert program.poll() is None, stderr_path.read_text(errors="replace")
            before = requests_over(web, 8 * PERIOD_S)
            code, err = start_again(None, home, env=weston.env())
            assert (code, err) == (0, LINE)
            after = requests_over(web, 8 * PERIOD_S)
            assert before >= 4 and abs(after - before) <= 2, (before, after)
            assert program.poll() is None
    finally:
        weston.stop()
