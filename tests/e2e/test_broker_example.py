"""The example broker configuration the package installs among its documents
(packaging/linux/broker), run as it is with Debian's mosquitto: only its files' paths and its
listeners' ports are changed for the test's own (and the listeners bound to 127.0.0.1). It opens
nothing but its two listeners, lets nobody in without a name and password, keeps each screen to
its own topics and its groups', and keeps a screen from taking another's connection. The broker
also serves as a check of the test's broker fixture and client (support/broker.py)."""
import shutil
import subprocess

import pytest

from harness import REPO
from support.broker import (Authority, Broker, Client, group_topic, listening_ports,
                            readable_folder, screen_topic)
from support.tools import require_tools

EXAMPLE = REPO / "packaging" / "linux" / "broker"
PASSWORDS = {"admin": "admin words", "lobby-1": "first words", "lobby-2": "second words"}


@pytest.fixture
def example():
    """The example broker started on free ports: (broker, TLS port, plain port, authority)."""
    require_tools("mosquitto_passwd", "ss", "openssl")
    folder = readable_folder("veloria-example-broker-")
    broker = Broker(folder)
    try:
        authority = Authority(folder, "fleet")
        certificate, key = authority.server_certificate()
        passwords = folder / "veloria.passwd"
        for number, (user, password) in enumerate(PASSWORDS.items()):
            subprocess.run(["mosquitto_passwd", "-b"] + (["-c"] if number == 0 else [])
                           + [str(passwords), user, password], check=True, capture_output=True)
        passwords.chmod(0o644)
        shutil.copy(EXAMPLE / "veloria.acl", folder / "veloria.acl")
        (folder / "veloria.acl").chmod(0o644)

        tls_port, plain_port = broker.tls_port, broker.port
        text = (EXAMPLE / "veloria.conf").read_text(encoding="utf-8")
        for old, new in (("\nlistener 8883\n", f"\nlistener {tls_port} 127.0.0.1\n"),
                         ("\nlistener 8884 127.0.0.1\n", f"\nlistener {plain_port} 127.0.0.1\n"),
                         ("\ncafile /etc/mosquitto/certs/ca.crt\n",
                          f"\ncafile {authority.certificate}\n"),
                         ("\ncertfile /etc/mosquitto/certs/server.crt\n",
                          f"\ncertfile {certificate}\n"),
                         ("\nkeyfile /etc/mosquitto/certs/server.key\n", f"\nkeyfile {key}\n"),
                         ("\npassword_file /etc/mosquitto/veloria.passwd\n",
                          f"\npassword_file {passwords}\n"),
                         ("\nacl_file /etc/mosquitto/veloria.acl\n",
                          f"\nacl_file {folder / 'veloria.acl'}\n")):
            assert text.count(old) == 1, old
            text = text.replace(old, new)
        broker.start_with(text, [tls_port, plain_port])
        yield broker, tls_port, plain_port, authority
    finally:
        broker.remove()
        shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def clients():
    made = []

    def connect(port, user, password=None, ca_file=None, client_id=None):
        client = Client(port, user=user, password=password, ca_file=ca_file,
                        client_id=client_id)
        made.append(client)
        return client.connect()

    yield connect
    for client in made:
        client.close()


def screen(clients, example, name):
    _broker, tls_port, _plain_port, authority = example
    return clients(tls_port, name, PASSWORDS[name], ca_file=authority.certificate)


def test_listens_only_on_its_two_listeners(example):
    broker, tls_port, plain_port, _authority = example
    # Not port 1883 on any interface: no listener setting stands before the first listener.
    assert listening_ports(broker.pid) == {("127.0.0.1", tls_port), ("127.0.0.1", plain_port)}


@pytest.mark.parametrize("user, password, over_tls, refused", [
    ("admin", PASSWORDS["admin"], False, None),
    ("lobby-1", PASSWORDS["lobby-1"], True, None),
    (None, None, True, 5),                   # anonymous
    ("lobby-1", "wrong words", True, 5),
    ("lobby-1", PASSWORDS["lobby-2"], True, 5),  # another screen's password
    ("nobody", "any words", False, 5),
])
def test_lets_in_only_known_names_with_their_passwords(example, user, password, over_tls,
                                                       refused):
    _broker, tls_port, plain_port, authority = example
    client = Client(tls_port if over_tls else plain_port, user=user, password=password,
                    ca_file=authority.certificate if over_tls else None,
                    client_id=None if user else "anonymous-client")
    try:
        client.connect()
        assert client.refused == refused
        assert client.connected.is_set() == (refused is None)
    finally:
        client.close()


def test_the_tls_listener_refuses_a_client_that_does_not_trust_its_authority(example):
    _broker, tls_port, _plain_port, _authority = example
    stranger = Authority(readable_folder("veloria-stranger-"), "stranger")
    client = Client(tls_port, user="lobby-1", password=PASSWORDS["lobby-1"],
                    ca_file=stranger.certificate)
    try:
        with pytest.raises(Exception, match="certificate verify failed"):
            client.connect()
    finally:
        client.close()
        shutil.rmtree(stranger.folder, ignore_errors=True)


def test_a_screen_reads_only_its_own_and_its_groups_topics(example, clients):
    _broker, _tls_port, plain_port, _authority = example
    admin = clients(plain_port, "admin", PASSWORDS["admin"])
    for topic, rev in ((screen_topic("lobby-2", "desired"), 1),
                       (group_topic("hall", "desired"), 2),
                       (group_topic("lobby", "desired"), 3),
                       (screen_topic("lobby-1", "desired"), 4)):
        admin.publish(topic, {"rev": rev}, retained=True)

    first = screen(clients, example, "lobby-1")
    # One subscription at a time, in order: the last one's retained message comes after those
    # of the ones before it, had the broker let them through.
    for topic in (screen_topic("lobby-2", "desired"), group_topic("hall", "desired"),
                  screen_topic("lobby-2", "cmd"), group_topic("lobby", "desired"),
                  screen_topic("lobby-1", "desired")):
        first.subscribe(topic)
    first.wait(screen_topic("lobby-1", "desired"))
    admin.publish(screen_topic("lobby-2", "cmd"), {"id": "for 2", "op": "reload"})
    admin.publish(screen_topic("lobby-1", "cmd"), {"id": "for 1", "op": "reload"})
    first.subscribe(screen_topic("lobby-1", "cmd"))
    admin.publish(screen_topic("lobby-1", "cmd"), {"id": "for 1", "op": "reload"})
    first.wait(screen_topic("lobby-1", "cmd"))

    assert [(m.topic, m.json()) for m in first.messages] == [
        (group_topic("lobby", "desired"), {"rev": 3}),
        (screen_topic("lobby-1", "desired"), {"rev": 4}),
        (screen_topic("lobby-1", "cmd"), {"id": "for 1", "op": "reload"}),
    ]


def test_a_screen_writes_only_its_own_status_reported_and_ack(example, clients):
    _broker, _tls_port, plain_port, _authority = example
    admin = clients(plain_port, "admin", PASSWORDS["admin"]).subscribe("veloria/v1/#")
    first = screen(clients, example, "lobby-1")
    attempts = [
        (screen_topic("lobby-2", "status"), False),
        (screen_topic("lobby-2", "reported"), False),
        (screen_topic("lobby-2", "ack"), False),
        (screen_topic("lobby-1", "desired"), False),
        (screen_topic("lobby-1", "cmd"), False),
        (group_topic("lobby", "desired"), False),
        (screen_topic("lobby-1", "status"), True),
        (screen_topic("lobby-1", "reported"), True),
        (screen_topic("lobby-1", "ack"), True),
    ]
    before = admin.mark()
    for topic, _allowed in attempts:
        first.publish(topic, {"from": "lobby-1"})
    # The broker handles one client's messages in order: once the last has reached the
    # administrator, every one before it that was let through has too.
    first.publish(screen_topic("lobby-1", "ack"), {"from": "lobby-1", "last": True})
    admin.wait(screen_topic("lobby-1", "ack"), lambda m: m.json().get("last"), after=before)

    arrived = [m.topic for m in admin.messages[before:]]
    assert arrived == [topic for topic, allowed in attempts if allowed] + \
        [screen_topic("lobby-1", "ack")]


def test_a_screen_cannot_take_over_another_screens_connection(example, clients):
    _broker, _tls_port, plain_port, _authority = example
    admin = clients(plain_port, "admin", PASSWORDS["admin"])
    first = screen(clients, example, "lobby-1").subscribe(screen_topic("lobby-1", "cmd"))
    # The second screen asks for the first one's client id; the broker takes its user name
    # instead, so the first screen's connection stays.
    _broker, tls_port, _plain, authority = example
    clients(tls_port, "lobby-2", PASSWORDS["lobby-2"], ca_file=authority.certificate,
            client_id="lobby-1")
    admin.publish(screen_topic("lobby-1", "cmd"), {"id": "still there", "op": "reload"})
    assert first.wait(screen_topic("lobby-1", "cmd")).json()["id"] == "still there"
    assert first.connected.is_set()
