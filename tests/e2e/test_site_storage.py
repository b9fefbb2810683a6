"""The framed site's own storage in the real window: what it keeps in localStorage and IndexedDB
is there again after the program has been closed and started anew, as its cookies are."""
import json
import urllib.parse

import pytest

from harness import wait_for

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


def run_once(launch, home, web, run):
    home.write_settings(json.dumps({"url": web.url(f"/framed?run={run}"), "intervalTime": 60000,
                                    "autostart": True}))
    program = launch()
    program.wait_window()
    wait_for(lambda: [r for r in reports(web) if r["run"] == run], timeout=30,
             what=f"the site's report of run {run}")
    # The operator closes the window; the program ends normally.
    program.close()
    assert program.wait_exit() == 0
    # At start-up the page may create its first frame twice, and the later one may find what
    # the earlier one stored: every report of the run counts.
    return [r for r in reports(web) if r["run"] == run]


# The engine counts a frame whose site differs from the top page's as third-party and keeps its
# local storage and IndexedDB in memory only: nothing of it is written to the profile folder.
# Strict, so that an engine that changes this makes the test pass and fail as unexpected.
@pytest.mark.xfail(strict=True, reason="the engine keeps a third-party frame's storage in memory")
def test_local_storage_and_indexeddb_survive_a_restart(launch, home, web):
    web.routes["/framed"] = ("text/html", STORING_PAGE)
    first = run_once(launch, home, web, "1")
    assert all(r.get("local") in (None, "local from 1") for r in first), first
    second = run_once(launch, home, web, "2")
    assert {"run": "2", "local": "local from 1", "indexed": "indexed from 1"} in second, second
