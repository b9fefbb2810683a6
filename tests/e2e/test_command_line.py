"""The program's command line as an operator meets it: --version and --help answer on standard
output without opening a window, anything else is refused on standard error with exit code 2."""
import re
import subprocess

import pytest

from harness import BUILD, PROGRAM


def project_version():
    cache = (BUILD / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache, re.M).group(1)


def run(home, *args):
    env = home.env()
    # No display at all: the answers must not need one.
    env.pop("DISPLAY", None)
    return subprocess.run([str(PROGRAM), *args], env=env, capture_output=True, text=True,
                          timeout=30, stdin=subprocess.DEVNULL)


@pytest.mark.parametrize("args", [["--version"], ["-V"]])
def test_version(home, args):
    result = run(home, *args)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout == f"veloria-display {project_version()}\n"


@pytest.mark.parametrize("args", [["--help"], ["-h"]])
def test_help_lists_the_options(home, args):
    result = run(home, *args)
    assert (result.returncode, result.stderr) == (0, "")
    assert result.stdout.startswith("Usage: veloria-display [OPTION]\n")
    for option in ("-h, --help", "-V, --version"):
        assert option in result.stdout


@pytest.mark.parametrize("args, refused", [
    (["--kiosk"], "unknown option '--kiosk'"),
    (["-x", "--help"], "unknown option '-x'"),
    (["http://127.0.0.1/"], "unexpected argument 'http://127.0.0.1/'"),
])
def test_anything_else_is_refused_with_exit_code_2(home, args, refused):
    result = run(home, *args)
    assert result.returncode == 2
    assert result.stdout == ""
    assert result.stderr == (f"veloria-display: {refused}\n"
                             "Try 'veloria-display --help' for more information.\n")
    # Nothing was started: the web engine made no profile folders.
    assert list(home.data.iterdir()) == [] and list(home.cache.iterdir()) == []


def test_without_arguments_the_program_starts_as_before(launch):
    program = launch()
    program.wait_window()
    assert program.alive()
    program.close()
    assert program.wait_exit() == 0
    assert program.stderr() == ""
