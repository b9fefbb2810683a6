"""The keyboard between the page and the site, in the real window: the site shown has the focus,
as a browser window in front has (`document.hasFocus()`, its focus events, a field it focuses
takes typed keys), while Escape is the operator's wherever the focus is: it switches the display
at once, after a click into the site too, and the site never receives it. With the home or the
settings view open the page has the focus. With the display off, nothing of the site stays loaded:
its process ends and no request reaches its server."""
import json
import time

from harness import type_text, wait_for
from support.processes import engine_processes
from support.sites import MAGENTA, stored
from support.views import URL_FIELD, open_settings, wait_home_view

PERIOD_S = 6
# Reports every key it sees, its focus events and whether it has the focus (at each change, and
# once painted), and what is typed into the field it focuses.
KEYED_PAGE = ("<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'>"
              "<input id=f autofocus style='position:absolute;left:40px;top:40px'><script>"
              "const say = (what) => fetch('/say?' + what);"
              "for (const type of ['keydown', 'keyup']) addEventListener(type, (e) => "
              "say('key=' + type + ':' + e.key));"
              "addEventListener('focus', () => say('event=focus'));"
              "addEventListener('blur', () => say('event=blur'));"
              "f.addEventListener('input', () => say('typed=' + f.value));"
              "let had = null;"
              "setInterval(() => { const has = document.hasFocus();"
              " if (has !== had) { had = has; say('has=' + has); } }, 100);"
              "</script></body>")


def said(web, what, since=0.0):
    """What the site reported of `what` (key, event, has, typed), in order, since `since`."""
    prefix = "/say?" + what + "="
    with web.log.lock:
        entries = list(web.log.entries)
    return [path[len(prefix):] for at, _method, path, _headers, _body in entries
            if at >= since and path.startswith(prefix)]


def swapped_in(web, since, timeout=3 * PERIOD_S):
    """Waits for a load of the site after `since` to be swapped in: its new document reports
    that it has the focus (its first report)."""
    wait_for(lambda: "true" in said(web, "has", since), timeout=timeout,
             what="a new picture with the focus")
    time.sleep(0.3)


def start(launch, home, web, **settings):
    web.routes["/keyed"] = ("text/html", KEYED_PAGE)
    home.write_settings(json.dumps({"url": web.url("/keyed"), "intervalTime": PERIOD_S * 1000,
                                    **settings}))
    program = launch()
    program.wait_window()
    return program


def test_the_site_shown_has_the_focus_and_takes_typed_keys(launch, home, web):
    program = start(launch, home, web, autostart=True)
    wait_for(program.is_fullscreen, what="full screen")
    program.wait_colour(600, 20, MAGENTA)
    program.focus()
    swapped_in(web, 0.0)
    assert "focus" in said(web, "event"), said(web, "event")

    # Typed keys reach the field the site focused, in the picture shown.
    since = time.monotonic()
    swapped_in(web, since)
    typed_at = time.monotonic()
    type_text(program, "abc")
    wait_for(lambda: "abc" in said(web, "typed", typed_at), timeout=5, what="abc typed")
    # At the swap the new document gets the focus, with its event. The old one loses it, but its
    # report may be cut off as about:blank replaces it, or come after the new one's.
    events = said(web, "event", since)
    assert sorted(events) in (["blur", "focus"], ["focus"]), events
    assert program.stderr() == ""


def test_escape_is_the_operators_wherever_the_focus_is(launch, home, web):
    program = start(launch, home, web, power=False)
    wait_home_view(program)
    width, height = program.geometry()[2:]
    program.key("Escape")
    program.wait_colour(width // 2, 20, MAGENTA)
    swapped_in(web, 0.0)

    # Without a click: Escape switches the display off at once, and the site is unloaded.
    program.key("Escape")
    wait_home_view(program)
    wait_for(lambda: stored(home).get("power") is False, what="power false saved")
    wait_for(lambda: len(engine_processes(program)) == 1, timeout=10,
             what="the site's process ended")
    off = time.monotonic()
    time.sleep(PERIOD_S + 1)
    assert web.log.times("/keyed", since=off) == []

    # On again; a click into the site, right after a swap, does not take Escape from the
    # operator: the display goes off at once, not at the next swap.
    program.key("Escape")
    on = time.monotonic()
    program.wait_colour(width // 2, 20, MAGENTA)
    swapped_in(web, on)
    program.click(width // 2, height // 2)
    clicked = time.monotonic()
    program.key("Escape")
    wait_home_view(program)
    assert time.monotonic() - clicked < PERIOD_S - 1, "the display went off only at a swap"
    wait_for(lambda: stored(home).get("power") is False, what="power false saved again")

    # In the settings view the page has the focus: typed keys reach its form, and Escape
    # switches the display on as from the home view.
    open_settings(program)
    program.click(*URL_FIELD)
    type_text(program, "x")
    program.key("Escape")
    program.wait_colour(width // 2, 20, MAGENTA)
    wait_for(lambda: stored(home).get("power") is True, what="power true saved")

    # Quick presses with the focus in the site: each release toggles, and the display that ends
    # on has one timer: its loads keep to the period.
    swapped_in(web, time.monotonic())
    program.click(width // 2, height // 2)
    program.key("Escape", "Escape", "Escape")
    time.sleep(1.5)
    assert stored(home).get("power") is False
    wait_home_view(program)
    program.key("Escape", "Escape", "Escape", "Escape", "Escape")
    settled = time.monotonic() + 1.0
    time.sleep(3 * PERIOD_S + 1.5)
    assert stored(home).get("power") is True
    # The ticks at 6, 12 and 18 s after the last press; two timers would make twice as many.
    loads = web.log.times("/keyed", since=settled)
    assert len(loads) == 3, loads

    # The site never saw Escape, pressed or released; it saw other keys.
    keys = said(web, "key")
    assert not [k for k in keys if k.endswith(":Escape")], keys
    assert program.stderr() == ""
