import pytest

from harness import PROGRAM, LoopbackServer, Program, TestHome, XServer


@pytest.fixture
def xserver(home):
    server = XServer(home.env()).start()
    yield server
    server.stop()


@pytest.fixture
def home():
    folder = TestHome()
    yield folder
    folder.remove()


@pytest.fixture
def web():
    server = LoopbackServer().start()
    yield server
    server.stop()


@pytest.fixture
def launch(xserver, home):
    """Starts the program (or another build of it) in the test HOME; stops it after the test."""
    started = []

    def start(binary=None, env=None):
        program = Program(xserver, home, binary or PROGRAM, env=env)
        started.append(program.start())
        return program

    yield start
    for program in started:
        program.stop()
