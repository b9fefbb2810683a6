"""The site's own storage in the real window: what it keeps in localStorage and IndexedDB is there
again after the program has been closed and started anew, as its cookies are, and after the
site's web content process was killed and brought back."""
import json
import os
import signal
import urllib.parse

from harness import wait_for
from test_recovery import engine_processes, page_and_site

# Reports what the site found from its last run, then stores a new value in both kinds of
# storage. IndexedDB answers asynchronously; the report waits for it.
STORING_PAGE = """<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'><script>
(async () => {
  const found = { local: localStorage.getItem('kept') };
  const db = await new Promise((resolve, reject) => {
    const open = indexedDB.open('site', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('values');
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  found.indexed = await new Promise((resolve) => {
    const get = db.transaction('values').objectStore('values').get('kept');
    get.onsuccess = () => resolve(get.result === undefined ? null : get.result);
    get.onerror = () => resolve('error');
  });
  const run = new URLSearchParams(location.search).get('run');
  localStorage.setItem('kept', 'local from ' + run);
  await new Promise((resolve) => {
    const tx = db.transaction('values', 'readwrite');
    tx.objectStore('values').put('indexed from ' + run, 'kept');
    tx.oncomplete = resolve;
  });
  const present = Object.entries(found).filter(([, value]) => value !== null);
  fetch('/report?' + new URLSearchParams([['run', run], ...present]));
})();
</script></body>"""


def reports(web):
    return [dict(urllib.parse.parse_qsl(path.split("?", 1)[1], keep_blank_values=True))
            for path in web.log.paths() if path.startswith("/report?")]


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
