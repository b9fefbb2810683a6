"""The site's sound, in the real window, heard through a PulseAudio server of the test's own whose
only output is a null sink: what plays is read back from the sink's monitor. A site that plays a
long tone is heard while the display is on; the view a new load replaced falls silent; once the
operator switches the display off no stream of the site is left and the sink stays silent, past
the next tick of the refresh timer too."""
import array
import json
import math
import subprocess
import time
import wave
from io import BytesIO

import pytest

from harness import end_process, wait_for
from support.processes import engine_processes
from support.sites import MAGENTA, stored
from support.views import wait_home_view

PERIOD_S = 4
SINK = "veloria_test"
# Plays a tone at once (the engine lets sites play sound unasked) and reports when its playback
# has started. The tone outlasts the test: a loop would seek back with a range request, which
# the test's server does not answer, and the tone would stop after its first round.
TONE_PAGE = ("<!doctype html><body style='margin:0;height:100vh;background:#ff00ff'>"
             "<audio id='tone' src='/tone.wav' autoplay></audio><script>"
             "document.getElementById('tone').addEventListener('playing',"
             " () => fetch('/playing'));"
             "</script></body>")
# The monitor is read as mono 16-bit samples at this rate.
RATE = 8000
LOUD = 8000  # the tone's peak is about 16384
SILENT = 100


def tone_wav(seconds=60.0, rate=8000, frequency=440.0, amplitude=0.5):
    """A WAV file of a sine tone."""
    step = 2 * math.pi * frequency / rate
    samples = array.array("h", (round(amplitude * 32767 * math.sin(step * i))
                                for i in range(round(seconds * rate))))
    out = BytesIO()
    with wave.open(out, "wb") as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(rate)
        file.writeframes(samples.tobytes())
    return out.getvalue()


class PulseServer:
    """PulseAudio on a socket in the test's folder, with configuration files of its own and no
    default script (-n), anonymous clients and a null sink as its only sink. Clients are pointed
    at it with PULSE_SERVER and given a configuration that never starts a server of their own;
    the engine's sandbox lets that socket through."""

    def __init__(self, home):
        self.home = home
        self.folder = home.root / "pulse"
        self.socket = self.folder / "native"
        self.daemon_conf = home.root / "pulse-daemon.conf"
        self.client_conf = home.root / "pulse-client.conf"
        self.log = home.root / "pulseaudio.txt"
        self.proc = None

    def client_env(self):
        """What points a client at this server alone."""
        return {"PULSE_SERVER": f"unix:{self.socket}", "PULSE_CLIENTCONFIG": str(self.client_conf)}

    def env(self):
        return {**self.home.env(), **self.client_env()}

    def start(self):
        self.folder.mkdir(mode=0o700)
        self.daemon_conf.write_text("")
        self.client_conf.write_text("autospawn = no\n")
        with open(self.log, "wb") as log:
            self.proc = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "--system=no", "--log-target=stderr",
                 f"--load=module-null-sink sink_name={SINK}",
                 f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
                env={**self.home.env(), "PULSE_CONFIG": str(self.daemon_conf)},
                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        try:
            wait_for(lambda: self.proc.poll() is None and self.socket.exists()
                     and self.pactl("info", check=False) is not None,
                     timeout=10, what="the PulseAudio server")
        except AssertionError:
            self.stop()
            raise AssertionError("PulseAudio did not start: "
                                 + self.log.read_text(errors="replace"))
        return self

    def pactl(self, *args, check=True):
        result = subprocess.run(["pactl", *args], env=self.env(), capture_output=True, text=True,
                                timeout=10)
        if result.returncode != 0:
            if check:
                raise AssertionError(f"pactl {' '.join(args)} failed: {result.stderr}")
            return None
        return result.stdout

    def streams(self):
        """The streams playing into the sink, each a dict of its fields (Corked, ...) and its
        properties (application.process.binary, ...)."""
        streams = []
        for line in self.pactl("list", "sink-inputs").splitlines():
            if line.startswith("Sink Input #"):
                streams.append({"index": line.split("#", 1)[1].strip()})
            elif streams and line.startswith("\t\t") and " = " in line:
                name, value = line.strip().split(" = ", 1)
                streams[-1][name] = value.strip('"')
            elif streams and line.startswith("\t") and ":" in line:
                name, value = line.strip().split(":", 1)
                streams[-1][name] = value.strip()
        return streams

    def peak(self, seconds=0.5):
        """The loudest sample the sink plays during `seconds`, read from its monitor (0..32768).
        The null sink renders in blocks of up to two seconds when it is idle, so the first
        samples may take that long to arrive."""
        record = subprocess.Popen(
            ["parec", f"--device={SINK}.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=1"],
            env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        wanted = round(seconds * RATE) * 2
        data = b""
        try:
            deadline = time.monotonic() + seconds + 8
            while len(data) < wanted and time.monotonic() < deadline:
                chunk = record.stdout.read1(wanted - len(data))
                if not chunk:
                    break
                data += chunk
        finally:
            record.terminate()
            record.wait(5)
            record.stdout.close()
        assert len(data) >= wanted, f"only {len(data)} of {wanted} bytes from the sink's monitor"
        return max(abs(s) for s in array.array("h", data[:wanted]))

    def stop(self):
        end_process(self.proc)


@pytest.fixture
def pulse(home):
    server = PulseServer(home).start()
    yield server
    server.stop()


def playing(streams):
    """The streams of web content processes that are not corked (paused)."""
    return [s for s in streams if s.get("application.process.binary") == "WebKitWebProcess"
            and s.get("Corked") == "no"]


def a_new_one_alone(streams, old):
    """True when `streams` is a single stream, playing, and none of the streams `old`."""
    return (len(streams) == 1 and playing(streams) != []
            and streams[0]["index"] not in {s["index"] for s in old})


def test_the_site_is_heard_while_the_display_is_on_and_silent_once_it_is_off(pulse, launch, home,
                                                                            web):
    web.routes["/framed"] = ("text/html", TONE_PAGE)
    web.routes["/tone.wav"] = ("audio/wav", tone_wav())
    home.write_settings(json.dumps({"url": web.url("/framed"), "intervalTime": PERIOD_S * 1000,
                                    "autostart": True}))
    assert pulse.streams() == []
    program = launch(env=pulse.client_env())
    program.wait_window()
    program.wait_colour(400, 20, MAGENTA)

    # On: the site's tone plays, from its web content process, and is heard.
    assert web.log.wait_count("/playing", 1, timeout=15), "the site's tone did not start"
    # (On a slow machine the next tick's load beneath may already play as well.)
    first = wait_for(lambda: playing(pulse.streams()), timeout=10, what="the site's stream")
    peak = pulse.peak()
    assert peak > LOUD, f"the sink plays no tone while the site shows (peak {peak})"

    # The next tick loads the site anew beneath and swaps it in; the view put aside falls silent
    # and only the new load's tone plays, and is heard.
    assert web.log.wait_count("/playing", 2, timeout=2 * PERIOD_S + 10), \
        "the next load's tone did not start"
    wait_for(lambda: a_new_one_alone(pulse.streams(), first), timeout=3 * PERIOD_S,
             what="a single stream, not the first load's, after the swap")
    peak = pulse.peak()
    assert peak > LOUD, f"the sink plays no tone after the swap (peak {peak})"

    # Off: nothing of the site plays, not even after the next tick would have come.
    program.key("Escape")
    wait_home_view(program)
    wait_for(lambda: stored(home).get("power") is False, what="power false saved")
    try:
        wait_for(lambda: pulse.streams() == [], timeout=10, what="the site's streams gone")
    except AssertionError:
        left = [(s.get("application.process.binary"), s.get("Corked")) for s in pulse.streams()]
        raise AssertionError(f"streams left with the display off (binary, corked): {left}")
    time.sleep(PERIOD_S + 1)
    assert pulse.streams() == []
    peak = pulse.peak(1.0)
    assert peak < SILENT, f"the sink still plays with the display off (peak {peak})"
    assert len(engine_processes(program)) == 1
    # No site process ended or hung on its own: the silence is the switch's doing. (Only the
    # program's own reports count: the engine's media player notes missing optional GStreamer
    # plugins on the same stream.)
    reports = [line for line in program.stderr().splitlines() if line.startswith("veloria-display")]
    assert reports == []
