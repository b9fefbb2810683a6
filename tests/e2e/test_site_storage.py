"""The site's own storage in the real window: what it keeps in localStorage and IndexedDB is there
again after the program has been closed and started anew, as its cookies are, and after the
site's web content process was killed and brought back."""
import json
import os
import signal

from harness import wait_for
from support.processes import engine_processes, page_and_site
from support.sites import STORING_PAGE, reports

def run_once(launch, home, web, run, before_close=lambda program: None):
    home.write_settings(json.dumps({"url": web.url(f"/framed?run={run}"), "intervalTime": 60000,
                                    "autostart": True}))
    program = launch()
    program.wait_window()
    wait_for(lambda: [r for r in reports(web) if r["run"] == run], timeout=30,
             what=f"the site's report of run {run}")
    before_close(program)
    # The operator closes the window; the program ends normally.
    program.close()
    assert program.wait_exit() == 0
    # Every report of the run counts: a later load of the run finds what an earlier one stored.
    return [r for r in reports(web) if r["run"] == run]


def kill_the_site_and_wait_for_it(web, run):
    def step(program):
        page, site = page_and_site(program)
        seen = len(reports(web))
        os.kill(site, signal.SIGKILL)
        again = wait_for(lambda: [r for r in reports(web)[seen:] if r["run"] == run], timeout=15,
                         what="the site's report after its process was killed")
        assert again[0] == {"run": run, "local": f"local from {run}",
                            "indexed": f"indexed from {run}"}, again
        assert page in engine_processes(program)
    return step


def test_local_storage_and_indexeddb_survive_a_restart(launch, home, web):
    web.routes["/framed"] = ("text/html", STORING_PAGE)
    first = run_once(launch, home, web, "1")
    assert all(r.get("local") in (None, "local from 1") for r in first), first
    second = run_once(launch, home, web, "2", kill_the_site_and_wait_for_it(web, "2"))
    assert second[0] == {"run": "2", "local": "local from 1", "indexed": "indexed from 1"}, second
