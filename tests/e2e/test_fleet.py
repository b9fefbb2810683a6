"""A screen of a fleet run from an MQTT broker, the real program under Xvfb: a broker of the test's
own on 127.0.0.1 (support/broker.py), remote.json written beside store.json before the start, and
a client that plays the administrator, publishing desired states and commands and reading what
the screen publishes on `status`, `reported` and `ack`. What the screen shows is read from the X
server; the sites are loopback servers of one colour each.

The desired states, in order of precedence: the local settings file, each group in the order
listed, the screen's own. Without remote.json nothing of this runs."""
import json
import shutil
import time

import pytest

from harness import HOME_BANDS, images_differ, type_text, wait_for
from support.broker import (Authority, Broker, Client, group_topic, readable_folder,
                            remote_cache, screen_topic, tcp_sockets, thread_names, write_remote)
from support.screen import Screen
from support.sites import Site, framed_page, stored
from support.views import (BACK_BUTTON, INTERVAL_FIELD, POWER_BUTTON, SAVE_BUTTON, SAVE_CHECK_MARK,
                           SETTINGS_BUTTON, SETTINGS_VIEW, URL_FIELD, WHITE, open_settings,
                           wait_home_view, wait_view)

SCREEN = "lobby-1"
GROUP = "lobby"
RED, GREEN, BLUE = "#c00000", "#00a000", "#0000c0"
HOUR_MS = 3600 * 1000
# The settings view without the address field, which a remote address greys.
SETTINGS_FRAME = {point: colour for point, colour in SETTINGS_VIEW.items()
                  if point in (HOME_BANDS["header"][0], HOME_BANDS["footer"][0], BACK_BUTTON,
                               SAVE_CHECK_MARK)}
# Window-relative regions of the settings form: the address field, the interval field, and the
# autostart row right of its box, where a remote value's note appears.
URL_REGION = (120, 385, 560, 24)
INTERVAL_REGION = (120, 319, 560, 24)
AUTOSTART_NOTE = (40, 268, 400, 24)


@pytest.fixture
def sites():
    started = {}

    def site(colour):
        if colour not in started:
            started[colour] = Site(lambda _n, c=colour: (200, {}, framed_page(c)),
                                   path=f"/{colour[1:]}").start()
        return started[colour]

    yield site
    for server in started.values():
        server.stop()


@pytest.fixture
def broker():
    server = Broker()
    yield server
    server.remove()


@pytest.fixture
def admin(broker):
    """The administrator's client, connected once the test has started the broker."""
    made = []

    def connect():
        client = Client(broker.port, user="admin").connect()
        client.subscribe(f"veloria/v1/screen/{SCREEN}/#")
        made.append(client)
        return client

    yield connect
    for client in made:
        client.close()


def start_screen(launch, home, broker, settings, tls_port=None, ca_file=None, groups=(GROUP,)):
    """Writes store.json and remote.json and starts the program; with `autostart` in `settings`
    waits for the full screen. Returns the program and a Screen of the test display."""
    home.write_settings(json.dumps(settings))
    remote = {"host": "127.0.0.1", "id": SCREEN, "groups": list(groups), "keepalive_s": 5}
    if tls_port is None:
        remote.update(port=broker.port, tls=False)
    else:
        remote.update(port=tls_port, ca_file=str(ca_file))
    write_remote(home, remote)
    program = launch()
    program.wait_window()
    if settings.get("autostart"):
        wait_for(program.is_fullscreen, 20, what="full screen")
    return program, Screen(program.xserver.display)


def picture_points(program):
    """Root-window points of the site's picture, clear of the marker's corner."""
    x, y, w, h = program.geometry()
    return [(x + px, y + py) for px, py in ((10, 10), (w - 10, 10), (w // 2, h // 2),
                                            (10, h - 10))]


def wait_shows(program, screen, colour, timeout=20):
    points = picture_points(program)
    wait_for(lambda: all(c == colour for c in screen.colours(points)), timeout, interval=0.1,
             what=f"the picture in {colour}")


def reported(admin, predicate, **kwargs):
    return admin.wait_json(screen_topic(SCREEN, "reported"), predicate, **kwargs)


def setting(document, key):
    return document["settings"].get(key, {})


def test_a_group_address_shows_at_start_and_the_screens_own_state_overrides_it_by_rev(
        launch, home, broker, admin, sites):
    broker.start()
    administrator = admin()
    administrator.publish(group_topic(GROUP, "desired"), {"rev": 1, "url": sites(GREEN).url()},
                          retained=True)
    program, screen = start_screen(launch, home, broker, {"url": sites(RED).url(),
                                                          "autostart": True,
                                                          "intervalTime": HOUR_MS})
    wait_shows(program, screen, GREEN)
    document = reported(administrator, lambda d: d["shows"]["state"] == "live")
    assert setting(document, "url") == {"value": sites(GREEN).url(), "from": f"group:{GROUP}"}
    assert setting(document, "intervalTime") == {"value": HOUR_MS, "from": "local"}
    assert document["revs"] == {f"group:{GROUP}": 1}
    assert document["shows"]["address"] == sites(GREEN).url()
    assert administrator.wait(screen_topic(SCREEN, "status")).payload == b"online"
    assert sites(RED).log.count(sites(RED).path) == 0

    mine = screen_topic(SCREEN, "desired")
    administrator.publish(mine, {"rev": 1, "url": sites(BLUE).url()}, retained=True)
    wait_shows(program, screen, BLUE)
    document = reported(administrator, lambda d: setting(d, "url").get("from") == "screen")
    assert document["revs"] == {f"group:{GROUP}": 1, "screen": 1}

    # The same state again (as the broker delivers it at every connect) is passed over without
    # a word; the same rev with other content and a lower rev are refused and named. The last
    # refusal's report comes after all three were read.
    loads = sites(BLUE).log.count(sites(BLUE).path)
    mark = administrator.mark()
    administrator.publish(mine, {"rev": 1, "url": sites(BLUE).url()}, retained=True)
    administrator.publish(mine, {"rev": 1, "url": sites(RED).url()}, retained=True)
    administrator.publish(mine, {"rev": 0, "url": sites(RED).url()}, retained=True)
    document = reported(administrator, lambda d: len(d["refused"]) == 2, after=mark)
    refused = document["refused"]
    assert [(r["from"], r["rev"]) for r in refused] == [("screen", 1), ("screen", 0)], refused
    assert "same rev" in refused[0]["reason"], refused
    assert "lower" in refused[1]["reason"], refused
    assert setting(document, "url") == {"value": sites(BLUE).url(), "from": "screen"}
    assert document["revs"]["screen"] == 1
    assert all(c == BLUE for c in screen.colours(picture_points(program)))
    assert sites(BLUE).log.count(sites(BLUE).path) == loads
    assert sites(RED).log.count(sites(RED).path) == 0

    # Cleared (an empty retained message), the screen's state goes with its rev: the group's
    # address applies again.
    administrator.clear(mine)
    wait_shows(program, screen, GREEN)
    document = reported(administrator, lambda d: "screen" not in d["revs"])
    assert setting(document, "url")["from"] == f"group:{GROUP}"


# Each refused, and nothing of it applied: (payload, the rev its refusal names).
REFUSED_STATES = [
    ({"rev": 6, "url": "file:///etc/passwd"}, 6),
    ({"rev": 7, "url": "veloria://localhost/"}, 7),      # the program's own origin
    ({"rev": 8, "intervalTime": 999}, 8),                 # below 1 s
    ({"rev": 9, "intervalTime": 86400001}, 9),            # above 24 h
    ({"rev": 10, "power": "on"}, 10),                     # the wrong type
    ({"rev": 11, "playlist": [{"url": "http://127.0.0.1:9/", "seconds": 0}]}, 11),
    (json.dumps({"rev": 12, "url": "http://127.0.0.1:9/" + "a" * 17 * 1024}), None),
    ("[5, 6]", None),                                     # JSON, but not an object
    ("rev 13, url anywhere", None),                       # not JSON
    ({"rev": 4, "url": "http://127.0.0.1:9/lower"}, 4),   # lower than the one applied
]
# Each answered ok false: (payload, the id its answer names).
REFUSED_COMMANDS = [
    ({"id": "c-1", "op": "format"}, "c-1"),               # an unknown command
    ("reload now", None),                                 # not JSON: answered with id null
    (json.dumps({"id": "c-2", "op": "reload", "pad": "x" * 17 * 1024}), None),
]


def test_refused_states_and_commands_leave_the_screen_the_settings_and_the_cache_as_they_were(
        launch, home, broker, admin, sites):
    broker.start()
    administrator = admin()
    mine = screen_topic(SCREEN, "desired")
    administrator.publish(mine, {"rev": 5, "url": sites(GREEN).url()}, retained=True)
    program, screen = start_screen(launch, home, broker, {"url": sites(RED).url(),
                                                          "autostart": True,
                                                          "intervalTime": HOUR_MS})
    wait_shows(program, screen, GREEN)
    reported(administrator, lambda d: d["shows"]["state"] == "live")
    cache = remote_cache(home)
    wait_for(lambda: cache.exists() and json.loads(cache.read_text())
             .get("screen", {}).get("rev") == 5, 10, what="the cache with rev 5")
    settings_before, cache_before = stored(home), json.loads(cache.read_text())
    loads = sites(GREEN).log.count(sites(GREEN).path)

    mark = administrator.mark()
    for payload, _rev in REFUSED_STATES:
        administrator.publish(mine, payload, retained=True)
    for payload, _id in REFUSED_COMMANDS:
        administrator.publish(screen_topic(SCREEN, "cmd"), payload)
    wait_for(lambda: len(administrator.since(screen_topic(SCREEN, "ack"), mark))
             >= len(REFUSED_COMMANDS), 15, what="an answer to every command")
    acks = [m.json() for m in administrator.since(screen_topic(SCREEN, "ack"), mark)]
    assert [(a["id"], a["ok"]) for a in acks] == [(i, False) for _p, i in REFUSED_COMMANDS]
    assert all(isinstance(a["error"], str) and a["error"] for a in acks), acks

    document = reported(administrator,
                        lambda d: len(d["refused"]) >= len(REFUSED_STATES), after=mark)
    refused = document["refused"]
    assert [(r["from"], r["rev"]) for r in refused] == \
        [("screen", rev) for _p, rev in REFUSED_STATES], refused
    assert all(r["reason"] for r in refused), refused
    assert setting(document, "url") == {"value": sites(GREEN).url(), "from": "screen"}
    assert document["revs"] == {"screen": 5}
    assert document["shows"]["address"] == sites(GREEN).url()
    assert all(c == GREEN for c in screen.colours(picture_points(program)))
    assert sites(GREEN).log.count(sites(GREEN).path) == loads

    program.stop()
    assert stored(home) == settings_before
    assert json.loads(cache.read_text()) == cache_before


def test_a_remote_address_loads_at_once_and_a_reload_is_answered_as_the_display_stands(
        launch, home, broker, admin, sites):
    broker.start()
    administrator = admin()
    program, screen = start_screen(launch, home, broker, {"url": sites(RED).url(),
                                                          "intervalTime": HOUR_MS})
    # Switched on at the screen, in the window as it opened.
    wait_home_view(program)
    program.click(*POWER_BUTTON)
    wait_shows(program, screen, RED)
    # An hour's period: no tick comes within the test, so each load is the remote change's own.
    asked = time.monotonic()
    administrator.publish(screen_topic(SCREEN, "desired"), {"rev": 1, "url": sites(GREEN).url()},
                          retained=True)
    wait_shows(program, screen, GREEN)
    loaded = sites(GREEN).log.times(sites(GREEN).path)
    assert len(loaded) == 1 and loaded[0] > asked, loaded
    reported(administrator, lambda d: d["shows"]["state"] == "live"
             and d["shows"]["address"] == sites(GREEN).url())

    def command(name):
        mark = administrator.mark()
        administrator.publish(screen_topic(SCREEN, "cmd"), {"id": name, "op": "reload"})
        return administrator.wait_json(screen_topic(SCREEN, "ack"),
                                       lambda d: d.get("id") == name, after=mark)

    sent = time.monotonic()
    assert command("r-1") == {"id": "r-1", "ok": True, "error": None}
    sites(GREEN).log.wait_count(sites(GREEN).path, 1, since=sent)
    assert len(sites(GREEN).log.times(sites(GREEN).path)) == 2

    # Escape switches the display off at the screen.
    program.key("Escape")
    wait_home_view(program)
    assert command("r-2") == {"id": "r-2", "ok": False, "error": "the display is off"}
    program.click(*SETTINGS_BUTTON)
    wait_view(program, SETTINGS_FRAME, "the settings view")
    assert command("r-3") == {"id": "r-3", "ok": False, "error": "the settings view is open"}
    assert len(sites(GREEN).log.times(sites(GREEN).path)) == 2


def test_a_remotely_set_field_cannot_be_changed_and_its_save_keeps_the_local_value(
        launch, home, broker, admin, sites):
    broker.start()
    administrator = admin()
    administrator.publish(screen_topic(SCREEN, "desired"), {"rev": 1, "url": sites(GREEN).url()},
                          retained=True)
    program, _screen = start_screen(launch, home, broker, {"url": sites(RED).url(),
                                                           "intervalMin": ""})
    reported(administrator, lambda d: setting(d, "url").get("from") == "screen")
    wait_home_view(program)
    program.click(*SETTINGS_BUTTON)
    shot = wait_view(program, SETTINGS_FRAME, "the settings view")
    # Greyed: the field is not white as an open one is.
    assert program.pixel(*URL_FIELD, shot) != WHITE

    before = program.screenshot(home.root / "before.png")
    program.click(*URL_FIELD)
    type_text(program, "9")
    program.click(*INTERVAL_FIELD)
    type_text(program, "7")
    after = program.screenshot(home.root / "after.png")
    wx, wy, _w, _h = program.geometry()

    def region(r):
        return (wx + r[0], wy + r[1], r[2], r[3])

    env = program.xserver.env()
    assert images_differ(env, before, after, region(URL_REGION)) == 0
    assert images_differ(env, before, after, region(INTERVAL_REGION)) > 0

    program.click(*SAVE_BUTTON)
    wait_home_view(program)
    wait_for(lambda: stored(home).get("intervalMin") == "7", 10, what="the saved interval")
    assert stored(home)["url"] == sites(RED).url()
    assert sites(RED).log.count(sites(RED).path) == 0


def test_a_remote_power_switch_waits_until_the_settings_view_is_left_and_keeps_what_was_typed(
        launch, home, broker, admin, sites):
    broker.start()
    administrator = admin()
    program, screen = start_screen(launch, home, broker, {"url": sites(RED).url(),
                                                          "intervalTime": HOUR_MS})
    wait_home_view(program)
    open_settings(program)
    # The address field holds the red site's address: replace it with the green one's.
    program.click(*URL_FIELD)
    program.key("ctrl+a")
    type_text(program, sites(GREEN).url())
    typed = program.screenshot(home.root / "typed.png")
    wx, wy, _w, _h = program.geometry()
    note_region = (wx + AUTOSTART_NOTE[0], wy + AUTOSTART_NOTE[1], AUTOSTART_NOTE[2],
                   AUTOSTART_NOTE[3])

    administrator.publish(screen_topic(SCREEN, "desired"),
                          {"rev": 1, "power": True, "autostart": False}, retained=True)
    reported(administrator, lambda d: setting(d, "power") == {"value": True, "from": "screen"})
    # The same change locks the autostart box: once its note shows, the page has it.
    env = program.xserver.env()
    noted = home.root / "noted.png"
    wait_for(lambda: images_differ(env, typed, program.screenshot(noted), note_region) > 0, 15,
             interval=0.2, what="the autostart field's note")
    # Still the form, and nothing loaded: the display waits for the operator.
    assert all(program.pixel(x, y, noted) == colour for (x, y), colour in SETTINGS_FRAME.items())
    assert sites(GREEN).log.count(sites(GREEN).path) == 0

    # The save takes the address as it was typed before the change came, and then the display
    # comes on with it.
    program.click(*SAVE_BUTTON)
    wait_shows(program, screen, GREEN)
    settings = stored(home)
    assert settings["url"] == sites(GREEN).url()
    # A remote switch is not the operator's: nothing of it reaches the settings file.
    assert "power" not in settings, settings
    assert sites(RED).log.count(sites(RED).path) == 0


def test_the_status_says_offline_after_an_orderly_exit_and_after_a_kill(
        launch, home, broker, admin, sites):
    broker.start()
    administrator = admin()
    status = screen_topic(SCREEN, "status")
    for end in ("SIGTERM", "SIGKILL"):
        mark = administrator.mark()
        program, _screen = start_screen(launch, home, broker, {"url": sites(GREEN).url()})
        administrator.wait(status, lambda m: m.payload == b"online", after=mark)
        mark = administrator.mark()
        if end == "SIGTERM":
            program.stop()
        else:
            program.proc.kill()
            program.proc.wait()
        message = administrator.wait(status, after=mark, what=f"the status after {end}")
        assert message.payload == b"offline", end


def test_the_screen_keeps_showing_while_the_broker_is_gone_and_comes_back_by_itself(
        launch, home, broker, admin, sites):
    broker.start()
    administrator = admin()
    administrator.publish(group_topic(GROUP, "desired"), {"rev": 2, "url": sites(GREEN).url()},
                          retained=True)
    program, screen = start_screen(launch, home, broker, {"url": sites(RED).url(),
                                                          "autostart": True,
                                                          "intervalTime": HOUR_MS})
    wait_shows(program, screen, GREEN)
    reported(administrator, lambda d: d["shows"]["state"] == "live")
    administrator.close()

    broker.stop()
    points = picture_points(program)
    gone_until = time.monotonic() + 60
    while time.monotonic() < gone_until:
        assert all(c == GREEN for c in screen.colours(points))
        assert program.alive()
        time.sleep(1)

    # A broker that starts empty: whatever it holds from the screen, the screen sent again.
    broker.start()
    administrator = admin()
    # The link's brake waits up to a minute between tries after a minute of failures.
    assert administrator.wait(screen_topic(SCREEN, "status"), timeout=90).payload == b"online"
    document = reported(administrator, lambda d: True, timeout=30)
    assert document["shows"]["state"] == "live"
    # The failures while it was gone could not reach the broker then; the first report names
    # the latest.
    assert document["lastError"] and document["lastError"]["reason"], document["lastError"]
    assert setting(document, "url") == {"value": sites(GREEN).url(), "from": f"group:{GROUP}"}
    assert all(c == GREEN for c in screen.colours(points))


def test_without_the_broker_at_start_the_local_settings_and_the_cache_show(
        launch, home, broker, admin, sites):
    broker.start()
    administrator = admin()
    administrator.publish(screen_topic(SCREEN, "desired"), {"rev": 3, "url": sites(GREEN).url()},
                          retained=True)
    settings = {"url": sites(RED).url(), "autostart": True, "intervalTime": HOUR_MS}
    program, screen = start_screen(launch, home, broker, settings)
    wait_shows(program, screen, GREEN)
    cache = remote_cache(home)
    wait_for(lambda: cache.exists() and json.loads(cache.read_text())
             .get("screen", {}).get("rev") == 3, 10, what="the cache with rev 3")
    program.stop()
    administrator.close()
    broker.stop()

    # The cache's address over the local file's; the local autostart brings the full screen.
    program, screen = start_screen(launch, home, broker, settings)
    wait_shows(program, screen, GREEN)
    assert sites(RED).log.count(sites(RED).path) == 0
    assert program.alive()


def test_a_broker_certificate_from_another_authority_is_refused_until_a_trusted_one_is_shown(
        launch, home, broker, admin, sites):
    folder = readable_folder("veloria-authorities-")
    try:
        trusted, stranger = Authority(folder, "trusted"), Authority(folder, "stranger")
        broker.start(server=(*stranger.server_certificate(), stranger.certificate))
        program, _screen = start_screen(launch, home, broker, {"url": sites(GREEN).url()},
                                        tls_port=broker.tls_port, ca_file=trusted.certificate)
        wait_for(lambda: "TLS" in program.stderr(), 20, what="the TLS failure on standard error")
        line = next(l for l in program.stderr().splitlines() if "TLS" in l)
        assert "broker" in line and str(broker.tls_port) in line, line

        broker.stop()
        broker.start(server=(*trusted.server_certificate(), trusted.certificate))
        administrator = admin()
        message = administrator.wait(screen_topic(SCREEN, "status"), timeout=60)
        assert message.payload == b"online"
        assert program.alive()
        # Said once, not at every try.
        assert sum("TLS" in l for l in program.stderr().splitlines()) <= 2, program.stderr()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@pytest.mark.parametrize("remote_text, said", [
    (None, None),
    # Refused by the reader, each named once; the display goes on without the link.
    (json.dumps({"host": "127.0.0.1"}), "id"),
    ("host = broker", "JSON"),
])
def test_without_a_usable_remote_json_no_link_thread_no_connection_and_no_new_file(
        launch, home, sites, remote_text, said):
    home.write_settings(json.dumps({"url": sites(GREEN).url(), "autostart": True,
                                    "intervalTime": HOUR_MS}))
    folder = home.settings_file.parent
    if remote_text is not None:
        (folder / "remote.json").write_text(remote_text, encoding="utf-8")
    before = sorted(p.name for p in folder.iterdir())
    program = launch()
    program.wait_window()
    wait_for(program.is_fullscreen, 20, what="full screen")
    screen = Screen(program.xserver.display)
    wait_shows(program, screen, GREEN)
    # The store's worker is seen by its name: the check would see the link's threads too.
    names = wait_for(lambda: (lambda n: "svc-store" in n and n)(thread_names(program.proc.pid)),
                     10, what="the store's worker")
    assert "fleet-link" not in names and "svc-fleet" not in names, names
    assert tcp_sockets(program.proc.pid) == []
    program.stop()
    assert sorted(p.name for p in folder.iterdir()) == before
    lines = program.stderr_path.read_text().splitlines()
    if said is None:
        assert lines == []
    else:
        assert len(lines) == 1 and "remote.json" in lines[0] and said in lines[0], lines
