"""The command channel in the real window: the page's calls pass the access policy or are refused
with the exact texts, a framed site cannot reach the channel by any route, and the link-click
script hands the right links to the desktop. Runs the program built with the tests' own page."""
import json
import os
import signal
import time
from pathlib import Path

from harness import install_url_recorder, wait_for
from support.processes import web_processes
from support.testpage import report, start_scenario, start_site

SITES = Path(__file__).parent / "sites"
NOT_ALLOWED = "Command {} not allowed by ACL"


def test_calls_pass_or_are_refused_with_exact_texts(launch, home, web):
    calls = [
        ["plugin:window|set_fullscreen", {"label": "main", "value": True}],
        ["plugin:window|close", {"label": "main"}],
        ["plugin:window|minimize", {"label": "main"}],
        ["plugin:window|set_title", {"label": "main", "value": "x"}],
        ["plugin:tray|new", {}],
        ["plugin:opener|open_path", {"path": "/"}],
        ["plugin:global-shortcut|register_all", {"shortcuts": []}],
        ["plugin:store|LOAD", {"path": "x.json"}],
        ["plugin:store|load ", {"path": "x.json"}],
        ["greet", {"name": "Ada"}],
        ["greet", {"name": 5}],
        ["greet", {}],
        ["Greet", {"name": "Ada"}],
        ["plugin:window|is_fullscreen", {"label": "main"}],
        ["plugin:app|name", {}],
        ["plugin:resources|close", {"rid": 7}],
    ]
    program = start_scenario(launch, home, web, "calls", calls=calls)
    results = report(web, "calls")
    assert results[0] == {"ok": True, "value": None}
    wait_for(program.is_fullscreen, what="full screen")
    for (name, _args), result in zip(calls[1:9], results[1:9]):
        if name == "plugin:tray|new":
            assert result == {"ok": False, "error": "plugin tray not found"}
        else:
            assert result == {"ok": False, "error": NOT_ALLOWED.format(name)}, name
    assert results[9]["ok"] and results[9]["value"].startswith("Hello, Ada!")
    assert results[10] == {"ok": False, "error": "invalid args `name` for command `greet`: "
                                                  "invalid type: integer `5`, expected a string"}
    assert results[11] == {"ok": False, "error": "invalid args `name` for command `greet`: "
                                                  "command greet missing required key name"}
    assert results[12] == {"ok": False, "error": "Command Greet not found"}
    assert results[13] == {"ok": True, "value": True}
    assert results[14] == {"ok": True, "value": "Veloria - Display"}
    assert results[15] == {"ok": False, "error": "The resource id 7 is invalid."}
    # The refused close left the window in place.
    assert len(program.windows()) == 1
    assert program.proc.poll() is None


def test_window_state_is_answered_as_last_asked_until_the_window_manager_answers(launch, home,
                                                                                  web):
    # Asked at once, before the window manager can have answered: the answers are what was
    # asked for, and two quick toggles of maximised end where they started.
    calls = [
        ["plugin:window|set_fullscreen", {"label": "main", "value": True}],
        ["plugin:window|is_fullscreen", {"label": "main"}],
        ["plugin:window|set_fullscreen", {"label": "main", "value": False}],
        ["plugin:window|is_fullscreen", {"label": "main"}],
        ["plugin:window|internal_toggle_maximize", {"label": "main"}],
        ["plugin:window|is_maximized", {"label": "main"}],
        ["plugin:window|internal_toggle_maximize", {"label": "main"}],
        ["plugin:window|is_maximized", {"label": "main"}],
        ["plugin:window|internal_toggle_maximize", {"label": "main"}],
        ["plugin:window|is_maximized", {"label": "main"}],
    ]
    program = start_scenario(launch, home, web, "calls", calls=calls)
    results = report(web, "calls")
    assert [r.get("value") for r in results] == [None, True, None, False,
                                                 None, True, None, False, None, True], results
    # The third toggle is the one that stays: the window manager confirms maximised, and no
    # request is reported as refused.
    wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in program.prop("_NET_WM_STATE"),
             what="maximised")
    assert not program.is_fullscreen()
    assert "did not confirm" not in program.stderr()


def test_unawaited_calls_take_effect_in_the_order_made(launch, home, web):
    start_scenario(launch, home, web, "unawaited")
    assert report(web, "unawaited") == [199, True]


def test_a_page_brought_back_hears_each_event_once(launch, home, web):
    """Listeners belong to the document that registered them. The page loaded again after its
    engine process died registers its listener anew, under the same handler number as before;
    each event must still reach it once, not once more per earlier document."""
    program = start_scenario(launch, home, web, "listeners")
    assert report(web, "listeners") == {"count": 1}
    for round_ in range(1, 3):
        victims = wait_for(lambda: web_processes(program), what="a web content process")
        for pid in victims:
            os.kill(pid, signal.SIGKILL)
        bodies = wait_for(lambda: len(web.log.bodies("/report/listeners-again")) >= round_
                          and web.log.bodies("/report/listeners-again"), 30,
                          what=f"the page's report after recovery {round_}")
        assert [json.loads(body) for body in bodies] == [{"count": 1}] * round_
    assert program.proc.poll() is None


def test_a_site_cannot_reach_the_channel(launch, home, web):
    for name in ("hostile.html", "hostile.js", "hostile-top.html"):
        web.routes[f"/{name}"] = ("text/html" if name.endswith("html") else "text/javascript",
                                  (SITES / name).read_bytes())
    opened = install_url_recorder(home)
    program = start_site(launch, home, web, web.url("/hostile.html"))
    outcomes = report(web, "hostile")
    # Every route ends in an error or in silence; none gets an answer from a service.
    for route, outcome in outcomes.items():
        assert "reached" not in json.dumps(outcome), (route, outcome)
    # The site may navigate its own view (it does at once), and finds no channel there either;
    # its way back to the program's own origin is refused.
    top = json.loads(wait_for(lambda: web.log.bodies("/report/hostile-top"),
                              what="the site's next page")[0])
    assert top["invokeType"] == "undefined" and top["handlerType"] == "no handlers", top
    # Give any call that did get through time to leave its marks, then look for them.
    time.sleep(2)
    assert not (home.config / "de.quendrel.veloria-display" / "pwned.json").exists()
    assert not opened.exists() or "pwned" not in opened.read_text()
    assert program.proc.poll() is None
    assert program.stderr() == ""


LINKS = [
    # (case, expected to reach the opener)
    ({"href": "https://example.test/a?x=1#frag", "target": "_blank"}, True),
    ({"href": "https://example.test/plain"}, False),
    ({"href": "https://example.test/ctrl", "ctrlKey": True}, True),
    ({"href": "https://example.test/alt", "target": "_blank", "altKey": True}, False),
    ({"href": "https://example.test/middle", "target": "_blank", "button": 1}, False),
    ({"href": "veloria://localhost/same-origin", "target": "_blank"}, False),
    ({"href": "ftp://example.test/file", "target": "_blank"}, False),
    ({"href": "mailto:desk@example.test", "target": "_blank"}, True),
]


def test_link_click_script_hands_only_leaving_links_to_the_opener(launch, home, web):
    opened = install_url_recorder(home)
    start_scenario(launch, home, web, "links", links=[case for case, _ in LINKS])
    report(web, "links")
    expected = [case["href"] for case, goes in LINKS if goes]
    wait_for(lambda: opened.exists() and len(opened.read_text().split()) >= len(expected),
             what="the opened addresses")
    time.sleep(1.0)  # anything wrongly opened would arrive by now
    assert sorted(opened.read_text().split()) == sorted(expected)
