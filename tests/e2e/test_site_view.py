"""The site in web views of its own beneath the page, in the real window, driven by the tests'
page through the display commands: a load is shown only when it ended well, the site's
first-party storage is kept across a restart, a site that refuses framing runs as a top-level
page, clicks pass the page to the site, and the site has a web content process of its own, whose
end leaves the page's alone. The display page itself drives the same commands in the other
tests."""
import json
import os
import signal
import time

import pytest

from harness import wait_for
from support.processes import engine_processes
from support.sites import MAGENTA, STORING_PAGE, reports
from support.testpage import start_site

CYAN = "#00ffff"


def coloured(colour, script=""):
    return (f"<!doctype html><body style='margin:0;height:100vh;background:{colour}'>"
            f"<script>{script}</script></body>")


def bodies(web, name):
    return [json.loads(body) for body in web.log.bodies(f"/report/{name}")]


def loads_ended(web, count, timeout=20):
    return wait_for(lambda: len(bodies(web, "site-load")) >= count and bodies(web, "site-load"),
                    timeout, what=f"{count} loads ended")


def middle(program):
    _x, _y, width, height = program.geometry()
    return width // 2, height // 2


def test_a_load_is_shown_only_when_it_ended_well(launch, home, web):
    web.routes["/site"] = ("text/html", coloured(MAGENTA))
    program = start_site(launch, home, web, web.url("/site"), period=1000)
    first = loads_ended(web, 1)[0]
    program.wait_colour(*middle(program), MAGENTA)
    assert first == {"id": first["id"], "address": web.url("/site"), "url": web.url("/site"),
                     "status": 200, "error": None, "reason": None, "certificate": None,
                     "shown": True}, first
    assert bodies(web, "load")[0] == {"ok": True, "value": {"id": first["id"], "started": True}}

    # An error status is not shown; the next good load is.
    web.routes["/site"] = ("text/html", coloured(CYAN), {}, 500)
    seen = len(bodies(web, "site-load"))
    failed = wait_for(lambda: [b for b in bodies(web, "site-load")[seen:] if not b["shown"]],
                      what="a failed load")[0]
    assert failed["reason"] == "status" and failed["status"] == 500, failed
    web.routes["/site"] = ("text/html", coloured(CYAN))
    seen = len(bodies(web, "site-load"))
    wait_for(lambda: [b for b in bodies(web, "site-load")[seen:] if b["shown"]],
             what="a good load again")
    # Each load had an id of its own, in order.
    ids = [b["id"] for b in bodies(web, "site-load")]
    assert ids == sorted(set(ids)), ids


def test_refused_addresses_are_not_loaded(launch, home, web):
    start_site(launch, home, web, "file:///etc/hostname")
    assert wait_for(lambda: bodies(web, "load"), what="the answer")[0] == {
        "ok": True, "value": {"refused": "scheme"}}


@pytest.mark.parametrize("header", [
    ("X-Frame-Options", "DENY"),
    ("X-Frame-Options", "SAMEORIGIN"),
    ("Content-Security-Policy", "frame-ancestors 'none'"),
], ids=["x-frame-options deny", "x-frame-options sameorigin", "csp frame-ancestors none"])
def test_a_site_that_refuses_framing_runs_as_a_page_of_its_own(launch, home, web, header):
    web.routes["/site"] = ("text/html", coloured(
        MAGENTA, "fetch('/ran?top=' + (window.top === window))"), dict([header]))
    start_site(launch, home, web, web.url("/site"))
    assert loads_ended(web, 1)[0]["shown"] is True
    wait_for(lambda: "/ran?top=true" in web.log.paths(), what="the site's script")


def test_clicks_reach_the_site_through_the_page(launch, home, web):
    web.routes["/site"] = ("text/html", coloured(
        MAGENTA, "addEventListener('click', (e) => fetch('/clicked?x=' + e.clientX));"))
    program = start_site(launch, home, web, web.url("/site"))
    assert loads_ended(web, 1)[0]["shown"] is True
    program.click(*middle(program))
    wait_for(lambda: [p for p in web.log.paths() if p.startswith("/clicked?")],
             what="the site's click report")


def test_the_sites_storage_survives_a_restart(launch, home, web):
    web.routes["/site"] = ("text/html", STORING_PAGE)

    def of_run(run):
        return [r for r in reports(web) if r["run"] == run]

    for run in ("1", "2"):
        program = start_site(launch, home, web, web.url(f"/site?run={run}"))
        wait_for(lambda: of_run(run), timeout=30, what=f"the site's report {run}")
        program.close()
        assert program.wait_exit() == 0
    assert of_run("1") == [{"run": "1"}]
    assert of_run("2") == [{"run": "2", "local": "local from 1", "indexed": "indexed from 1"}]


def test_the_site_has_a_process_of_its_own(launch, home, web):
    web.routes["/site"] = ("text/html", coloured(MAGENTA))
    program = start_site(launch, home, web, web.url("/site"), period=1000)
    loads_ended(web, 3)
    # The page's process and the site's; reloads start none.
    processes = wait_for(lambda: len(engine_processes(program)) == 2 and engine_processes(program),
                         what="two web content processes")
    loads_ended(web, 6)
    assert engine_processes(program) == processes
    # The site's is the one that did not load the page: it is the newer one.
    site = max(processes)
    page = min(processes)
    os.kill(site, signal.SIGKILL)
    ended = len(bodies(web, "site-load"))
    # The page goes on loading the site; a new process shows it again, the page's is unchanged.
    wait_for(lambda: [b for b in bodies(web, "site-load")[ended:] if b["shown"]], timeout=10,
             what="the site shown again")
    assert page in engine_processes(program)
    assert site not in engine_processes(program)
    assert program.proc.poll() is None


def test_the_site_comes_back_by_itself_when_its_process_ends(launch, home, web):
    # Loaded once by the page: nothing but the recovery loads it again.
    web.routes["/site"] = ("text/html", coloured(MAGENTA))
    program = start_site(launch, home, web, web.url("/site"))
    assert loads_ended(web, 1)[0]["shown"] is True
    page, site = wait_for(lambda: len(engine_processes(program)) == 2 and engine_processes(program),
                          what="two web content processes")
    os.kill(site, signal.SIGKILL)
    killed = time.monotonic()
    # The page hears that its picture is old, then that the site is back.
    ended, again = loads_ended(web, 3, timeout=10)[1:3]
    assert ended["id"] == 1 and ended["reason"] == "ended" and ended["shown"] is False, ended
    assert again["shown"] is True and again["address"] == web.url("/site"), again
    asked = [t for t in web.log.times("/site") if t > killed]
    assert asked and asked[0] - killed < 3, asked
    assert page in engine_processes(program) and site not in engine_processes(program)
    assert program.stderr().splitlines() == [
        "veloria-display: the site's web content process crashed; loading the site again in 1.0 s"]


def test_a_site_that_hangs_is_ended_and_shown_again(launch, home, web):
    answers = []

    def site():
        answers.append(time.monotonic())
        # The first load hangs its process for good once it has loaded.
        return coloured(MAGENTA, "setTimeout(() => { for (;;) {} }, 300);" if len(answers) == 1
                        else "")

    web.routes["/site"] = ("text/html", site)
    program = start_site(launch, home, web, web.url("/site"))
    assert loads_ended(web, 1)[0]["shown"] is True
    page = wait_for(lambda: len(engine_processes(program)) == 2 and engine_processes(program),
                    what="two web content processes")[0]
    # The watchdog's 5 s and a second, the brake's 1 s, the load: well within 10 s.
    again = wait_for(lambda: [b for b in bodies(web, "site-load")[1:] if b["shown"]], timeout=15,
                     what="the site shown again")[0]
    assert answers[1] - answers[0] < 10, answers
    assert page in engine_processes(program)
    assert program.stderr().splitlines()[:2] == [
        "veloria-display: the site's web content process stopped answering for 5 s; ending it",
        "veloria-display: the site's web content process was ended by the program; loading the "
        "site again in 1.0 s"]
