"""An MQTT broker of the test's own and a client that plays the administrator: Debian's mosquitto
on free ports of 127.0.0.1 (a plain listener and a TLS one), with a configuration written for the
test, certificate authorities made by openssl at test time, started and stopped by its process;
a paho-mqtt client that publishes desired states and commands and keeps what the screens
publish; and the screen's remote.json written into the test's config folder.

The broker's folder is a temporary folder of its own that every user may read: started as root,
mosquitto drops to its own user before it reads its files."""
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import paho.mqtt.client as mqtt

from harness import end_process, wait_for

MOSQUITTO = "/usr/sbin/mosquitto"
ROOT = "veloria/v1/"
CONFIG_FOLDER = "de.quendrel.veloria-display"


def free_port():
    """A port of 127.0.0.1 that no socket holds now: the system's pick for port 0."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    """Whether something takes a TCP connection on 127.0.0.1:`port`."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def screen_topic(screen, leaf):
    return f"{ROOT}screen/{screen}/{leaf}"


def group_topic(group, leaf):
    return f"{ROOT}group/{group}/{leaf}"


def readable_folder(prefix):
    folder = Path(tempfile.mkdtemp(prefix=prefix))
    folder.chmod(0o755)
    return folder


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


class Authority:
    """A certificate authority made at test time, and the certificates it issues. Its files are
    readable by every user (the broker's user among them)."""

    def __init__(self, folder, name):
        self.folder, self.name = Path(folder), name
        self.certificate = self.folder / f"{name}-ca.crt"
        self.key = self.folder / f"{name}-ca.key"
        _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-days", "2", "-subj", f"/CN={name} authority",
                 "-keyout", str(self.key), "-out", str(self.certificate))
        self._readable(self.certificate, self.key)

    def issue(self, who, subject, alt_names=None):
        """A certificate for `subject` (with the subjectAltName `alt_names`, if any) and its key:
        (certificate file, key file)."""
        base = self.folder / f"{self.name}-{who}"
        key, request, certificate = (Path(f"{base}.key"), Path(f"{base}.csr"),
                                     Path(f"{base}.crt"))
        _openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-subj", f"/CN={subject}", "-keyout", str(key), "-out", str(request))
        extra = []
        if alt_names:
            extensions = Path(f"{base}.ext")
            extensions.write_text(f"subjectAltName={alt_names}\n")
            extra = ["-extfile", str(extensions)]
        _openssl("x509", "-req", "-in", str(request), "-CA", str(self.certificate),
                 "-CAkey", str(self.key), "-CAcreateserial", "-days", "2",
                 "-out", str(certificate), *extra)
        self._readable(key, certificate)
        return certificate, key

    def server_certificate(self):
        """A certificate for the broker on 127.0.0.1 (and localhost)."""
        return self.issue("server", "127.0.0.1", "IP:127.0.0.1,DNS:localhost")

    @staticmethod
    def _readable(*files):
        for file in files:
            Path(file).chmod(0o644)


class Broker:
    """mosquitto on two free ports of 127.0.0.1, kept for its whole life so that it can be
    stopped and started again where the screens expect it: `port` plain, `tls_port` with TLS
    once a server certificate is given. Anonymous clients are let in (a screen without a password
    file gives its id as its user name), and `use_username_as_clientid` holds on both listeners.
    Nothing is kept across a restart (persistence off): what the screens show after it, they
    published again."""

    def __init__(self, folder=None):
        self.folder = Path(folder) if folder else readable_folder("veloria-broker-")
        self._own_folder = folder is None
        self.port = free_port()
        self.tls_port = free_port()
        self.proc = None
        self.starts = 0
        self.log_path = self.folder / "broker.log"

    def config_text(self, server=None):
        lines = ["persistence false", "log_dest stderr", "log_type all",
                 "per_listener_settings false", "allow_anonymous true",
                 f"listener {self.port} 127.0.0.1", "use_username_as_clientid true"]
        if server is not None:
            certificate, key, authority = server
            lines += [f"listener {self.tls_port} 127.0.0.1", "use_username_as_clientid true",
                      f"cafile {authority}", f"certfile {certificate}", f"keyfile {key}"]
        return "\n".join(lines) + "\n"

    def start(self, server=None):
        """Starts it and waits until its listeners take connections. `server` is (certificate
        file, key file, the authority's certificate file) for the TLS listener."""
        return self.start_with(self.config_text(server),
                               [self.port] + ([self.tls_port] if server else []))

    def start_with(self, text, ports):
        """Starts it with the configuration `text`; waits until each of `ports` takes
        connections."""
        assert self.proc is None, "the broker runs already"
        self.starts += 1
        config = self.folder / f"broker-{self.starts}.conf"
        config.write_text(text, encoding="utf-8")
        config.chmod(0o644)
        log = open(self.log_path, "ab")
        self.proc = subprocess.Popen([MOSQUITTO, "-c", str(config)], stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=log)
        log.close()
        for port in ports:
            wait_for(lambda: accepts(port) or self.proc.poll() is not None, 10,
                     what=f"the broker on port {port}")
            assert self.proc.poll() is None, f"the broker ended:\n{self.log()}"
        return self

    @property
    def pid(self):
        return self.proc.pid if self.proc else None

    def stop(self):
        """Ends it by its process (SIGTERM, then SIGKILL) and waits for it."""
        end_process(self.proc)
        self.proc = None

    def kill(self):
        """Kills it by its process without a word to its clients."""
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        self.proc = None

    def log(self):
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def remove(self):
        self.stop()
        if self._own_folder:
            shutil.rmtree(self.folder, ignore_errors=True)


class Message:
    def __init__(self, topic, payload, retained):
        self.topic, self.payload, self.retained = topic, payload, retained
        self.at = time.monotonic()

    def json(self):
        return json.loads(self.payload.decode("utf-8"))

    def __repr__(self):
        return f"{self.topic} {'(retained) ' if self.retained else ''}{self.payload[:200]!r}"


class Client:
    """A paho-mqtt client on its own loop thread: MQTT 3.1.1, QoS 1. It keeps every message on
    the topics it subscribed to, in the order they came."""

    def __init__(self, port, user="admin", password=None, ca_file=None, client_id=None):
        self.messages = []
        self.lock = threading.Condition()
        self.connected = threading.Event()
        self.refused = None  # the broker's CONNACK code when it refused the connection
        self.subscribed = threading.Event()
        self.client = mqtt.Client(client_id=client_id or user or "", clean_session=True,
                                  protocol=mqtt.MQTTv311)
        if user is not None:
            self.client.username_pw_set(user, password)
        if ca_file is not None:
            self.client.tls_set_context(ssl.create_default_context(cafile=str(ca_file)))
        self.client.on_connect = self._on_connect
        self.client.on_message = self._on_message
        self.client.on_subscribe = lambda *_args: self.subscribed.set()
        self.port = port

    def connect(self, timeout=10):
        self.client.connect("127.0.0.1", self.port, keepalive=30)
        self.client.loop_start()
        wait_for(lambda: self.connected.is_set() or self.refused is not None, timeout,
                 what="the client's connection")
        return self

    def _on_connect(self, _client, _userdata, _flags, code):
        if code == 0:
            self.connected.set()
        else:
            self.refused = code

    def _on_message(self, _client, _userdata, message):
        with self.lock:
            self.messages.append(Message(message.topic, bytes(message.payload), message.retain))
            self.lock.notify_all()

    def subscribe(self, *topics, timeout=10):
        self.subscribed.clear()
        result, _mid = self.client.subscribe([(topic, 1) for topic in topics])
        assert result == mqtt.MQTT_ERR_SUCCESS, result
        wait_for(self.subscribed.is_set, timeout, what=f"the subscription to {topics}")
        return self

    def publish(self, topic, payload, retained=False, timeout=10):
        """Publishes `payload` (a dict or list is sent as JSON, text as UTF-8, bytes as they
        are) with QoS 1 and waits for the broker's acknowledgement."""
        if isinstance(payload, (dict, list)):
            payload = json.dumps(payload)
        info = self.client.publish(topic, payload, qos=1, retain=retained)
        info.wait_for_publish(timeout)
        assert info.is_published(), f"the broker did not take {topic}"

    def clear(self, topic):
        """Clears a retained message, as MQTT does it: an empty retained payload."""
        self.publish(topic, b"", retained=True)

    def since(self, topic, after=0):
        """The messages on `topic` from index `after` on."""
        with self.lock:
            return [m for m in self.messages[after:] if m.topic == topic]

    def mark(self):
        """An index for since() and wait(): only what comes from now on."""
        with self.lock:
            return len(self.messages)

    def wait(self, topic, predicate=lambda message: True, after=0, timeout=15.0, what=None):
        """The first message on `topic` from index `after` on for which `predicate` holds."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for message in self.messages[after:]:
                    if message.topic == topic and predicate(message):
                        return message
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [m for m in self.messages[after:] if m.topic == topic][-3:]
                    raise AssertionError(f"timed out after {timeout}s waiting for "
                                         f"{what or topic}; the last there: {seen}")
                self.lock.wait(min(left, 0.25))

    def wait_json(self, topic, predicate=lambda document: True, **kwargs):
        """The first JSON document on `topic` for which `predicate` holds, read."""
        def holds(message):
            try:
                document = message.json()
            except ValueError:
                return False
            return predicate(document)
        return self.wait(topic, holds, **kwargs).json()

    def close(self):
        self.client.disconnect()
        self.client.loop_stop()


def write_remote(home, settings):
    """Writes the screen's remote.json beside store.json, before the program starts."""
    folder = home.config / CONFIG_FOLDER
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / "remote.json"
    path.write_text(json.dumps(settings), encoding="utf-8")
    return path


def remote_cache(home):
    return home.config / CONFIG_FOLDER / "remote-state.json"


def thread_names(pid):
    """The names of the process's threads, from /proc."""
    names = []
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            names.append((task / "comm").read_text().strip())
        except OSError:
            continue
    return names


def tcp_sockets(pid):
    """The local and remote (address, port) pairs of the process's own TCP sockets (IPv4 and
    IPv6), matched from its open files to the kernel's socket tables."""
    inodes = set()
    for fd in Path(f"/proc/{pid}/fd").iterdir():
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    found = []
    for table in ("tcp", "tcp6"):
        try:
            lines = Path(f"/proc/{pid}/net/{table}").read_text().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            if fields[9] in inodes:
                found.append((fields[1], fields[2]))
    return found


def listening_ports(pid):
    """The TCP ports the process `pid` listens on, as `ss` shows them: {(address, port)}."""
    out = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True, check=True).stdout
    ports = set()
    for line in out.splitlines():
        if f"pid={pid}," not in line:
            continue
        local = line.split()[3]
        address, port = local.rsplit(":", 1)
        ports.add((address, int(port)))
    return ports
