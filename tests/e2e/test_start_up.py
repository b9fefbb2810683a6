"""The start in the real window with the display page: the site's web content process starts
while the page loads, in a view that loads nothing of the site's, and the first load of the site
uses it; with the display off at start it goes again within a few seconds. Without a GPU the
program's own process brings up no software OpenGL."""
import json
import time
from pathlib import Path

import pytest

from harness import wait_for
from support.processes import engine_processes
from support.sites import MAGENTA
from support.views import POWER_BUTTON, wait_view

SITE = ("<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'>"
        "site</body>")


def watch_processes(program, seconds, until=None):
    """The web content processes seen every 20 ms for `seconds` (or until `until()` holds):
    every pid seen, the largest count at once, the count at the end."""
    seen, most, now = set(), 0, []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not (until and until()):
        now = engine_processes(program)
        seen.update(now)
        most = max(most, len(now))
        time.sleep(0.02)
    return seen, most, len(engine_processes(program))


def test_with_autostart_the_first_load_uses_the_process_started_beside_the_page(
        launch, home, web):
    web.routes["/site"] = ("text/html", SITE)
    home.write_settings(json.dumps({"url": web.url("/site"), "autostart": True,
                                    "intervalTime": 1000}))
    program = launch()
    seen, _most, _now = watch_processes(program, 20, until=lambda: web.log.count("/site") >= 3)
    assert web.log.count("/site") >= 3
    # The page's process and the site's: the first load went to the process started for it,
    # and no third one was made beside it.
    assert len(seen) == 2, seen
    program.wait_window()
    assert program.stderr() == ""


def test_with_the_display_off_at_start_the_sites_process_goes_again(launch, home, web):
    web.routes["/site"] = ("text/html", SITE)
    home.write_settings(json.dumps({"url": web.url("/site"), "autostart": False,
                                    "intervalTime": 1000}))
    program = launch()
    _seen, most, now = watch_processes(program, 3.5)
    # Started beside the page's while the page loaded, and gone once the page had said that the
    # display is off: well before the prewarm's own limit of five seconds from the start.
    assert most == 2
    assert now == 1
    # It loaded nothing of the site's: nothing asked for the address the display is set to.
    assert web.log.count("/site") == 0

    # Switched on later, the site comes in a process of its own all the same.
    program.wait_window()
    program.click(*POWER_BUTTON)
    wait_for(lambda: web.log.count("/site") >= 1, 20, what="the site's first request")
    wait_for(lambda: len(engine_processes(program)) == 2, 20, what="the site's process")
    wait_view(program, {(40, 200): MAGENTA}, "the site on the screen")
    assert program.stderr() == ""


def software_only():
    return not any(Path("/dev/dri").glob("renderD*"))


def thread_names(program):
    names = []
    for task in Path(f"/proc/{program.proc.pid}/task").iterdir():
        try:
            names.append((task / "comm").read_text().strip())
        except OSError:
            pass
    return names


@pytest.mark.skipif(not software_only(), reason="this machine has a GPU render node")
@pytest.mark.parametrize("env, software_gl", [
    (None, False),
    # The operator's own choice stands: with the engine's DMA-BUF renderer asked for, Mesa's
    # software OpenGL comes up in the program's process, a thread per core.
    ({"WEBKIT_DISABLE_DMABUF_RENDERER": "0"}, True),
])
def test_without_a_gpu_the_program_brings_up_no_software_opengl(launch, home, web, env,
                                                                software_gl):
    web.routes["/site"] = ("text/html", SITE)
    home.write_settings(json.dumps({"url": web.url("/site"), "autostart": True,
                                    "intervalTime": 1000}))
    program = launch(env=env)
    wait_for(lambda: web.log.count("/site") >= 2, 20, what="the site loaded twice")
    names = thread_names(program)
    assert any(name.startswith("llvmpipe") for name in names) == software_gl, sorted(names)
