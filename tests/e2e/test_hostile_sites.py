"""What a hostile site may try, in the real window, against a loopback site: hang its web content
process or allocate without end. The screen must go on: the site's process is ended and the site
comes back with reloads at the period, while the page's process, which holds the timer and
Escape, is never touched; the program stays up and Escape still works."""
import json
import os
import time

from harness import wait_for
from support.processes import engine_processes, page_and_site
from support.sites import MAGENTA, stored
from support.views import wait_home_view

HANGING_PAGE = ("<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'>"
                "<script>setTimeout(() => { for (;;) {} }, 300);</script></body>")
GOOD_PAGE = "<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'></body>"
# The watchdog's limit, after the engine's own 3 s before it calls the process unresponsive.
WATCHDOG_S = 5


def start_display(launch, home, web, period_ms):
    home.write_settings(json.dumps({"url": web.url("/framed"), "intervalTime": period_ms,
                                    "autostart": True}))
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, what="full screen")
    return program


def test_a_site_that_hangs_is_ended_and_the_display_comes_back(launch, home, web):
    answers = []

    def framed():
        answers.append(time.monotonic())
        # The second load hangs the web content process for good; every other one is fine.
        return HANGING_PAGE if len(answers) == 2 else GOOD_PAGE

    web.routes["/framed"] = ("text/html", framed)
    program = start_display(launch, home, web, 2000)
    width = program.geometry()[2]
    page, site = page_and_site(program)
    wait_for(lambda: len(answers) >= 2, timeout=20, what="the hanging load")
    hung_at = answers[1]

    # Within 10 s (the watchdog's limit, the brake's first second, the load): a new process for
    # the site, reloads again; the page's process is the same all along.
    wait_for(lambda: len(answers) >= 6, timeout=30, what="reloads after the hang")
    assert answers[2] - hung_at < 10, answers
    assert page in engine_processes(program) and site not in engine_processes(program)
    # Back at the page's period (the load that brought the site back may fall between ticks).
    gaps = [b - a for a, b in zip(answers[3:], answers[4:])]
    assert all(1.5 < gap < 2.6 for gap in gaps), \
        (gaps, [round(t - hung_at, 2) for t in answers], program.stderr())
    program.wait_colour(width // 2, 20, MAGENTA)
    assert program.is_fullscreen()
    assert "the site's web content process stopped answering" in program.stderr(), \
        program.stderr()

    program.key("Escape")  # the operator's key works again
    wait_home_view(program)
    wait_for(lambda: stored(home).get("power") is False, what="power false saved")
    assert program.proc.poll() is None


# The program's ceiling for its web content process on this machine (2 GiB, or half the memory
# of a smaller machine), and what a page may add before the program's next check, once a second:
# the page below allocates about 640 MiB a second.
CEILING_MIB = min(2048, os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE") // 2 // 2**20)
OVERSHOOT_MIB = 1024
ALLOCATING_PAGE = (
    "<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'><script>"
    "const kept = [];"
    "setInterval(() => { kept.push(new Float64Array(8 * 1024 * 1024).fill(kept.length)); }, 100);"
    "</script></body>")


def resident_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0


def test_a_site_that_allocates_without_end_ends_in_a_recovery_of_its_own(launch, home, web):
    answers = []

    def framed():
        answers.append(time.monotonic())
        return ALLOCATING_PAGE if len(answers) == 1 else GOOD_PAGE

    web.routes["/framed"] = ("text/html", framed)
    # A period long enough for the site to reach the ceiling before its next load.
    program = start_display(launch, home, web, 30000)
    width = program.geometry()[2]
    page, site = page_and_site(program)
    wait_for(lambda: answers, timeout=20, what="the allocating load")
    highest = 0.0
    deadline = time.monotonic() + 90
    while len(answers) < 2 and time.monotonic() < deadline:
        highest = max([highest] + [resident_mib(pid) for pid in engine_processes(program)])
        time.sleep(0.05)
    assert len(answers) >= 2, "no load after the allocating site"
    assert highest > CEILING_MIB / 2, (highest, program.stderr(), answers)  # it ran away
    assert highest < CEILING_MIB + OVERSHOOT_MIB, highest
    assert "the site's web content process exceeded its memory limit" in program.stderr(), \
        (highest, answers, program.stderr())
    # Ended by the program's own check, once, and named as such.
    ended = [line for line in program.stderr().splitlines()
             if line.startswith("veloria-display: a web content process held ")]
    assert len(ended) == 1 and f"above the ceiling of {CEILING_MIB} MiB" in ended[0], \
        program.stderr()
    assert page in engine_processes(program) and site not in engine_processes(program)
    program.wait_colour(width // 2, 20, MAGENTA)
    assert program.proc.poll() is None
    print(f"highest resident size of the site's web content process: {highest:.0f} MiB "
          f"(ceiling {CEILING_MIB} MiB)")
