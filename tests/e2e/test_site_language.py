"""The languages offered to the page and the site in the real window come from the locale the
program was started in, as language tags: en-US under C.UTF-8 or with no locale at all, where the
engine would otherwise offer "C", which Intl refuses. And the numbers the program writes on
standard error keep their decimal point under a locale with a decimal comma."""
import json
import os
import signal
import subprocess
import urllib.parse

import pytest

from harness import TEST_PROGRAM, wait_for
from support.processes import page_and_site

# Every variable that names a locale; each test starts from none of them.
LOCALE_VARIABLES = {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME",
                    "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
                    "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}
NO_LOCALE = {name: None for name in LOCALE_VARIABLES | {
    name for name in os.environ if name.startswith("LC_")}}

# Reports the languages it is offered, as a dashboard that formats with Intl would take them.
SITE = """<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'><script>
fetch('/languages?' + new URLSearchParams({
  language: navigator.language,
  languages: navigator.languages.join(' '),
  intl: new Intl.NumberFormat().resolvedOptions().locale,
}));
</script></body>"""


def start(launch, home, web, env):
    web.routes["/site"] = ("text/html", SITE)
    folder = home.settings_file.parent
    folder.mkdir(parents=True, exist_ok=True)
    data = {"server": web.url("").rstrip("/"), "scenario": "languages", "url": web.url("/site")}
    (folder / "e2e.json").write_text(json.dumps(data))
    program = launch(TEST_PROGRAM, env=env)
    program.wait_window()
    return program


def site_reports(web):
    return [dict(urllib.parse.parse_qsl(path.split("?", 1)[1]))
            for path in web.log.paths() if path.startswith("/languages?")]


# The engine offers a page only the first tag in navigator.languages, and the whole list in the
# Accept-Language header of its requests.
@pytest.mark.parametrize("locale, tag, accepted", [
    ({"LANG": "C.UTF-8"}, "en-US", "en-US"),
    ({}, "en-US", "en-US"),
    ({"LANG": "de_DE.UTF-8"}, "de-DE", "de-DE"),
    ({"LANG": "de_DE.UTF-8", "LANGUAGE": "de_AT:C:de"}, "de-AT", "de-AT,de;q=0.90"),
], ids=["C.UTF-8", "no-locale", "de_DE.UTF-8", "LANGUAGE-list"])
def test_the_page_and_the_site_are_offered_the_locales_languages(launch, home, web, locale, tag,
                                                                 accepted):
    start(launch, home, web, {**NO_LOCALE, **locale})
    site = wait_for(lambda: site_reports(web), timeout=30, what="the site's languages")[0]
    assert site == {"language": tag, "languages": tag, "intl": tag}, site
    page = json.loads(wait_for(lambda: web.log.bodies("/report/page-languages"),
                               what="the page's languages")[0])
    assert page == {"language": tag, "languages": [tag], "intl": tag}, page
    with web.log.lock:
        asked = [entry[3] for entry in web.log.entries if entry[2] == "/site"]
    assert asked[0].get("Accept-Language") == accepted, asked[0]


def test_numbers_on_standard_error_keep_their_point_under_a_decimal_comma(launch, home, web):
    installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    # Without it the program would write a point in any case.
    assert "de_DE.utf8" in installed, "no locale de_DE.UTF-8: scripts/install-deps makes it"
    program = start(launch, home, web, {**NO_LOCALE, "LC_ALL": "de_DE.UTF-8"})
    wait_for(lambda: site_reports(web), timeout=30, what="the site shown")
    _page, site = page_and_site(program)
    os.kill(site, signal.SIGKILL)
    line = wait_for(lambda: [line for line in program.stderr().splitlines()
                             if "loading the site again in" in line], what="the recovery line")[0]
    assert line == ("veloria-display: the site's web content process crashed; loading the site "
                    "again in 1.0 s"), line
