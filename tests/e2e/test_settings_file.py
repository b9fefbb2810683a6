"""The settings file as the running program leaves it: nothing before the first save or the end of
the run, "{}" after a first run, members the page does not know kept, a duplicated key written
once, the writer's layout, and an unreadable file named once on standard error and kept as
store.json.bak at the first save."""
import json
import signal

import pytest

from harness import HOME_BANDS, wait_for

HEADER_POINT, HEADER_BAND = HOME_BANDS["header"]


def run_until_home_view(launch):
    """Starts the program and waits until the page is up: the home view's header band shows
    only once the page has opened the settings store."""
    program = launch()
    program.wait_window()
    program.wait_colour(*HEADER_POINT, HEADER_BAND)
    return program


def end_by(program, how):
    if how == "close":
        program.close()
    else:
        program.proc.send_signal(how)
    assert program.wait_exit() == 0
    assert program.stderr() == ""


def folder_listing(home):
    return sorted(p.name for p in home.settings_file.parent.iterdir())


def unique_members(pairs):
    keys = [key for key, _value in pairs]
    assert len(keys) == len(set(keys)), f"a key written twice: {keys}"
    return dict(pairs)


@pytest.mark.parametrize("how", ["close", signal.SIGTERM, signal.SIGINT, signal.SIGHUP],
                         ids=["close", "SIGTERM", "SIGINT", "SIGHUP"])
def test_first_run_writes_the_file_only_at_its_end(launch, home, how):
    program = run_until_home_view(launch)
    assert not home.settings_file.parent.exists()
    end_by(program, how)
    assert folder_listing(home) == ["store.json"]
    assert home.settings_file.read_bytes() == b"{}"


def test_members_come_back_once_each_in_the_writers_layout(launch, home):
    # Written compactly and with `url` twice: the program reads it, keeps what the page does not
    # know and writes it back at the end of the run in its own layout.
    home.write_settings(
        '{"zeta": [1, {"a": null}], "url": "first", "url": "http://127.0.0.1:9/x",'
        ' "autostart": false, "numbers": [-7, 18446744073709551615, 0.1, 1.5, 300000.0],'
        ' "text": "a/b\\t\\"q\\" \\\\ \\u0001 \u00fc\u20ac"}')
    program = run_until_home_view(launch)
    end_by(program, "close")

    raw = home.settings_file.read_bytes()
    text = raw.decode("utf-8")
    assert json.loads(text, object_pairs_hook=unique_members) == {
        "zeta": [1, {"a": None}],
        "url": "http://127.0.0.1:9/x",
        "autostart": False,
        "numbers": [-7, 18446744073709551615, 0.1, 1.5, 300000.0],
        "text": "a/b\t\"q\" \\ \x01 \u00fc\u20ac",
    }
    # Two spaces per level, ": " after keys, commas at line ends, LF only, no newline at the end,
    # solidus and non-ASCII characters as they are, other control characters as \u00xx; the
    # members in whatever order the program chose.
    assert b"\r" not in raw and not raw.endswith(b"\n")
    assert text == json.dumps(json.loads(text), indent=2, ensure_ascii=False)
    assert '"text": "a/b\\t\\"q\\" \\\\ \\u0001 \u00fc\u20ac"' in text
    assert "300000.0" in text
    assert folder_listing(home) == ["store.json"]


UNREADABLE = {
    "truncated": (b"{ broken", "line 1, column 3: invalid literal; expected string literal"),
    "byte-order-mark": (b'\xef\xbb\xbf{"url": "http://127.0.0.1:9/x"}',
                        "it starts with a byte-order mark"),
    "top-level-array": (b'["url", "http://127.0.0.1:9/x"]',
                        "the top level is an array, not an object"),
    "trailing-comma": (b'{\n  "intervalMin": "1",\n}\n',
                       "line 3, column 1: unexpected '}'; expected string literal"),
    "invalid-utf-8": (b'{"url": "http://127.0.0.1:9/\xff"}',
                      "line 1, column 29: invalid string: ill-formed UTF-8 byte"),
}


def unreadable_line(home, reason):
    return (f"veloria-display: the settings file {home.settings_file} cannot be read ({reason}); "
            "starting with empty settings; it is kept as store.json.bak at the first save")


@pytest.mark.parametrize("case", UNREADABLE)
def test_unreadable_file_is_named_once_and_kept_as_backup(launch, home, case):
    content, reason = UNREADABLE[case]
    home.settings_file.parent.mkdir(parents=True)
    home.settings_file.write_bytes(content)
    backup = home.settings_file.with_name("store.json.bak")
    backup.write_bytes(b"an older backup")

    program = run_until_home_view(launch)
    # Untouched while the program runs and has not saved.
    assert home.settings_file.read_bytes() == content
    assert backup.read_bytes() == b"an older backup"
    assert program.stderr().splitlines() == [unreadable_line(home, reason)]
    program.close()
    assert program.wait_exit() == 0

    assert folder_listing(home) == ["store.json", "store.json.bak"]
    assert backup.read_bytes() == content
    assert home.settings_file.read_bytes() == b"{}"
    assert program.stderr().splitlines() == [unreadable_line(home, reason)]


def test_the_page_works_on_and_its_first_save_keeps_the_unreadable_file(launch, home):
    content, reason = UNREADABLE["trailing-comma"]
    home.settings_file.parent.mkdir(parents=True)
    home.settings_file.write_bytes(content)
    backup = home.settings_file.with_name("store.json.bak")

    program = run_until_home_view(launch)
    # Escape switches the display on, and the page saves that at once: the first save.
    program.key("Escape")
    # Between the backup's move and the new file's, no file is at the path for a moment.
    def saved():
        try:
            return backup.exists() and home.settings_file.read_bytes() != content
        except FileNotFoundError:
            return False

    wait_for(saved, 10, what="the first save")
    assert backup.read_bytes() == content
    assert json.loads(home.settings_file.read_bytes()) == {"power": True}
    # The second save replaces only the new file.
    program.key("Escape")
    wait_for(lambda: json.loads(home.settings_file.read_bytes()) == {"power": False}, 10,
             what="the second save")
    assert backup.read_bytes() == content
    program.close()
    assert program.wait_exit() == 0
    assert folder_listing(home) == ["store.json", "store.json.bak"]
    assert program.stderr().splitlines() == [unreadable_line(home, reason)]
