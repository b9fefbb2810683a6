"""The program built with the tests' own page (tests/e2e/testpage): the instructions it reads from
e2e.json beside the settings file, and the reports it posts to the loopback server."""
import json

from harness import TEST_PROGRAM, wait_for


def start_scenario(launch, home, web, scenario, **settings):
    """Writes the test page's instructions and starts the test build; returns the program."""
    folder = home.config / "de.quendrel.veloria-display"
    folder.mkdir(parents=True, exist_ok=True)
    data = {"server": web.url("").rstrip("/"), "scenario": scenario, **settings}
    (folder / "e2e.json").write_text(json.dumps(data))
    program = launch(TEST_PROGRAM)
    program.wait_window()
    return program


def report(web, name, timeout=30):
    body = wait_for(lambda: (web.log.bodies(f"/report/{name}") or [None])[0], timeout,
                    what=f"the page's report {name}")
    return json.loads(body)


def start_site(launch, home, web, url, period=None):
    """Starts the test build in its "site" scenario: the page loads `url` in the site's view at
    once and then every `period` ms. Returns the program."""
    folder = home.settings_file.parent
    folder.mkdir(parents=True, exist_ok=True)
    data = {"server": web.url("").rstrip("/"), "scenario": "site", "url": url, "period": period}
    (folder / "e2e.json").write_text(json.dumps(data))
    program = launch(TEST_PROGRAM)
    program.wait_window()
    return program
