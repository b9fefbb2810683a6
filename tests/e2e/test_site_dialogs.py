"""A site cannot put a dialog or a second window on the wall screen: its alert(), confirm()
and prompt() are answered at once as if dismissed, print() and the file and colour choosers are
refused, an HTTP sign-in is cancelled. The display goes on at its period, no other window ever
appears, and standard error names each kind once for the loaded page (then at 10, 100 … times)."""
import json
import time
from pathlib import Path

import pytest

from harness import wait_for

SITES = Path(__file__).resolve().parent / "sites"
MAGENTA = "#ff00ff"
PERIOD = 1.0
WATCH = 15.0
REPORT = "veloria-display: "
AUTH_PAGE = "<body style='margin:0;height:100vh;background:#ff00ff'>sign in first</body>"

# do=…: what the framed page asks for, what it must get back (None: nothing to get back), the
# words of the first report on standard error, and whether the test clicks into the frame.
CASES = {
    "alert": dict(returned={"type": "undefined", "value": None},
                  report="a page's alert() was dismissed without showing anything (message of 12 "
                         "characters; the engine does not name the frame that asked)",
                  counted="alert() dismissed"),
    "confirm": dict(returned={"type": "boolean", "value": False},
                    report="a page's confirm() was answered no without showing anything (message "
                           "of 14 characters; the engine does not name the frame that asked)",
                    counted="confirm() answered no"),
    "prompt": dict(returned={"type": "object", "value": None},
                   report="a page's prompt() was dismissed without showing anything (message of "
                          "13 characters; the engine does not name the frame that asked)",
                   counted="prompt() dismissed"),
    "print": dict(returned={"type": "undefined", "value": None},
                  report="a page's print() was refused without showing anything",
                  counted="print() refused"),
    "file": dict(click=True, cancel_event=True, report="a page's file chooser was cancelled without showing anything",
                 counted="file chooser cancelled"),
    "colour": dict(click=True,
                   report="a page's colour chooser was cancelled without showing anything",
                   counted="colour chooser cancelled"),
    "sign-in": dict(report="a page's HTTP sign-in was cancelled without showing anything (asked "
                           "for by {origin})",
                    counted="HTTP sign-in cancelled", colour="#f4f6f7", at=(20, 20),
                    failed="the server asks for a sign-in"),
}


def serve_sign_in(web, path):
    """Makes `path` of the loopback server answer 401 with a basic sign-in challenge."""
    base = web.httpd.RequestHandlerClass

    class Challenge(base):
        def do_GET(self):
            if self.path.split("?", 1)[0] != path:
                return base.do_GET(self)
            web.log.add((time.monotonic(), self.command, self.path, dict(self.headers), b""))
            body = AUTH_PAGE.encode("utf-8")
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="wall"')
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    web.httpd.RequestHandlerClass = Challenge


def top_level_windows(program):
    """The windows the window manager knows of, one line each."""
    return [line for line in program.x("wmctrl", "-l").splitlines() if line.strip()]


def results(web):
    return [json.loads(body) for body in web.log.bodies("/result")]


@pytest.mark.parametrize("what", list(CASES))
def test_a_site_cannot_show_a_dialog_or_window(launch, home, web, what):
    case = CASES[what]
    framed = f"/framed?do={what}"
    if what == "sign-in":
        serve_sign_in(web, "/framed")
    else:
        web.routes["/framed"] = ("text/html", (SITES / "framed-dialogs.html").read_bytes())
    home.write_settings(json.dumps({"url": web.url(framed), "intervalTime": int(PERIOD * 1000),
                                    "autostart": True}))
    program = launch()
    program.wait_window()
    wait_for(lambda: web.log.times(framed), timeout=20, what="the framed address")
    _x, _y, width, height = program.geometry()

    # Watch for 15 s: never a second window; where asked for, a click into each framed page once
    # it is ready.
    started = time.monotonic()
    windows, clicks, readies = [], 0, 0
    while time.monotonic() - started < WATCH:
        windows.append(len(top_level_windows(program)))
        ready = sum(1 for r in results(web) if r["event"] == "ready")
        if case.get("click") and ready > readies:
            readies = ready
            program.click(width // 2, height // 2)
            clicks += 1
        time.sleep(0.2)
    assert program.alive()
    assert set(windows) == {1}, windows
    # The display went on at its period all along.
    times = web.log.times(framed, since=started)
    gaps = [later - earlier for earlier, later in zip(times, times[1:])]
    assert len(times) >= WATCH / PERIOD - 3, times
    # A tick that finds the last load still running starts none (on two busy cores a load now and
    # then takes longer than the period): at most one such gap, never a longer one.
    late = [round(gap, 2) for gap in gaps if not 0.6 < gap < 1.6]
    assert len(late) <= 1 and all(0.6 < gap < 2.6 for gap in late), late
    # Nothing covers the site (a cancelled sign-in ends the load, which is not shown: the page's
    # notice says so).
    x, y = case.get("at", (width // 2, height // 2))
    program.wait_colour(x, y, case.get("colour", MAGENTA), timeout=5)

    program.stop()
    got = [r for r in results(web) if r["event"] not in ("ready", "pointerdown")]
    pressed = sum(1 for r in results(web) if r["event"] == "pointerdown")
    output = program.stderr_path.read_text(errors="replace")
    lines = [line[len(REPORT):] for line in output.splitlines() if line.startswith(REPORT)]
    # The loads that failed are reported on their own.
    failed = [line for line in lines if "could not be shown" in line or "loads of the site" in line]
    lines = [line for line in lines if line not in failed]
    if "failed" in case:
        assert failed and case["failed"] in failed[0], failed
    else:
        assert failed == [], failed
    print(f"\n{what}: {len(times)} framed loads in {WATCH:.0f} s, {len(got)} answers, "
          f"{clicks} clicks, {pressed} on the field; standard error: {lines}")

    if "returned" in case:
        # Every load got its answer at once, and it is the dismissed one.
        assert len(got) >= len(times) - 2, got
        assert all(r["event"] == "returned" for r in got), got
        assert all({"type": r["type"], "value": r["value"]} == case["returned"] for r in got), got
        refusals = len(got)
    elif case.get("click"):
        # Most clicks land on the field (some meet a frame being replaced).
        assert pressed >= clicks // 2, (pressed, clicks)
        assert all(r["event"] == "cancel" for r in got), got
        if case.get("cancel_event"):
            # Each chooser was cancelled at once; the page's own script click opened none. A click
            # just before a swap may lose its report with the document being replaced.
            assert pressed - 3 <= len(got) <= pressed, (got, pressed)
        refusals = pressed
    else:
        refusals = len(web.log.times(framed))
    first = case["report"].format(origin=web.url("").rstrip("/"))
    assert lines[0] == first, lines
    counted = lines[1:]
    # One line for the first, then one at 10 (the page stayed loaded); nothing else.
    if refusals >= 11:
        assert counted == [f"{case['counted']} 10 times since the page was loaded"], lines
    elif refusals <= 8:
        assert counted == [], lines
