"""The MQTT side of the logger's tests and benchmark: Debian's mosquitto broker on
free loopback ports (plain, with a password file, with TLS from a certificate made
by openssl), a subscriber that keeps every message, and a reading of what it
holds as Home Assistant's MQTT discovery reads it."""

import json
import os
import pwd
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
from web_processes import free_port, wait_until  # noqa: E402

USER, PASSWORD = "alice", "s3cret pass"
TEMPLATE = re.compile(r"^\{\{ value_json\.(\w+) \}\}$")


def _accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


class Broker:
    """mosquitto in folder on three listeners of 127.0.0.1: port (anonymous),
    login_port (USER with PASSWORD only) and tls_port (anonymous, the certificate
    in ca_file, made for 127.0.0.1). Nothing persists: a restart forgets every
    retained message."""

    def __init__(self, folder):
        self.folder = folder
        self.port, self.login_port, self.tls_port = free_port(), free_port(), free_port()
        self.ca_file = os.path.join(folder, "broker.crt")
        key = os.path.join(folder, "broker.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", self.ca_file],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        passwords = os.path.join(folder, "passwords")
        subprocess.run(["mosquitto_passwd", "-c", "-b", passwords, USER, PASSWORD], check=True)
        self.config = os.path.join(folder, "mosquitto.conf")
        with open(self.config, "w") as out:
            # Run as root, it would take the user mosquitto, who cannot read the test's folder.
            out.write(f"user {pwd.getpwuid(os.getuid()).pw_name}\n"
                      "per_listener_settings true\npersistence false\n"
                      f"listener {self.port} 127.0.0.1\nallow_anonymous true\n"
                      f"listener {self.login_port} 127.0.0.1\nallow_anonymous false\n"
                      f"password_file {passwords}\n"
                      f"listener {self.tls_port} 127.0.0.1\nallow_anonymous true\n"
                      f"certfile {self.ca_file}\nkeyfile {key}\n")
        os.chmod(passwords, 0o600)
        self.process = None
        self.start()

    def url(self, port=None, user=None, scheme="mqtt"):
        return "%s://%s127.0.0.1:%d" % (scheme, user + "@" if user else "", port or self.port)

    def start(self):
        self._log = open(os.path.join(self.folder, "broker.log"), "a")
        self.process = subprocess.Popen(["mosquitto", "-c", self.config],
                                        stdout=self._log, stderr=subprocess.STDOUT)
        wait_until(lambda: all(_accepts(p) for p in (self.port, self.login_port, self.tls_port)),
              10, "the broker's listeners")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self._log.close()

    def pause(self, paused=True):
        """Stops the broker's process dead (it keeps its connections, reads none), or lets it go on."""
        self.process.send_signal(signal.SIGSTOP if paused else signal.SIGCONT)

    def publish(self, topic, payload, retain=False):
        subprocess.run(["mosquitto_pub", "-p", str(self.port), "-t", topic, "-m", payload, "-q", "1"]
                       + (["-r"] if retain else []), check=True)


class Message:
    def __init__(self, retained, qos, topic, payload):
        self.retained, self.qos, self.topic, self.payload = retained, qos, topic, payload

    def __repr__(self):
        return "Message(%r, %r, %r, %r)" % (self.retained, self.qos, self.topic, self.payload)


class Subscriber:
    """mosquitto_sub on every topic of the broker, at QoS 1; messages holds each
    message as it came (topic and payload decoded strictly as UTF-8, as the broker
    and Home Assistant require), with its time of arrival in arrivals."""

    def __init__(self, broker):
        self.broker = broker
        self.messages = []
        self.arrivals = []
        self.faults = []
        self._lock = threading.Condition()
        self._process = subprocess.Popen(
            ["mosquitto_sub", "-p", str(broker.port), "-t", "#", "-q", "1", "-F", "%r\t%q\t%t\t%p"],
            stdout=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()
        # Live messages count only once the subscription is in place: until a
        # probe comes back, probes are sent again.
        probe = "probe/" + uuid.uuid4().hex
        deadline = time.monotonic() + 10
        while True:
            broker.publish(probe, "ready")
            try:
                self.wait_for(lambda m: m.topic == probe, "the subscription", timeout=0.2)
                break
            except AssertionError:
                if time.monotonic() > deadline:
                    raise

    def _read(self):
        for line in self._process.stdout:
            try:
                retained, qos, topic, payload = line.rstrip(b"\n").decode("utf-8").split("\t", 3)
                message = Message(retained == "1", int(qos), topic, payload)
            except ValueError as fault:  # not UTF-8, or not four fields
                self.faults.append((line, fault))
                continue
            with self._lock:
                self.messages.append(message)
                self.arrivals.append(time.monotonic())
                self._lock.notify_all()

    def close(self):
        self._process.kill()
        self._process.wait()
        self._process.stdout.close()

    def matching(self, predicate):
        with self._lock:
            return [m for m in self.messages if predicate(m)]

    def wait_for(self, predicate, what, timeout=10.0, count=1):
        """The messages that match, once there are count of them."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                found = [m for m in self.messages if predicate(m)]
                if len(found) >= count:
                    return found
                left = deadline - time.monotonic()
                if left <= 0:
                    last = ["%s %s" % (m.topic, m.payload[:60]) for m in self.messages[-5:]]
                    raise AssertionError("timed out waiting for %s; the last: %r" % (what, last))
                self._lock.wait(left)

    def latest(self, topic):
        """The payload last published on topic (an empty retained one deletes it), or None."""
        with self._lock:
            for message in reversed(self.messages):
                if message.topic == topic:
                    return message.payload or None
        return None


class HomeAssistant:
    """What Home Assistant makes of the subscriber's messages under the discovery
    prefix: an entity per config, its value read from its own state topic through
    its own template, its availability from its own list (mode all)."""

    def __init__(self, subscriber, discovery):
        self.subscriber = subscriber
        self.discovery = discovery

    def configs(self):
        """The configs now in force, by topic."""
        topics = {m.topic for m in self.subscriber.matching(
            lambda m: m.topic.startswith(self.discovery + "/") and m.topic.endswith("/config"))}
        configs = {}
        for topic in topics:
            payload = self.subscriber.latest(topic)
            if payload:
                configs[topic] = json.loads(payload)
        return configs

    def wait_for_entities(self, count, timeout=10.0):
        return wait_until(lambda: len(self.configs()) >= count and self.configs(), timeout,
                     "%d discovered entities" % count)

    def entity(self, device_name, name, timeout=10.0):
        """The config of the device's entity of that name, once there is one."""
        def found():
            for config in self.configs().values():
                if config["device"]["name"] == device_name and config["name"] == name:
                    return config
            return None
        return wait_until(found, timeout, "the entity %r of %r" % (name, device_name))

    def value(self, config):
        payload = self.subscriber.latest(config["state_topic"])
        if payload is None:
            return None
        template = config.get("value_template")
        if template is None:
            return payload
        field = TEMPLATE.match(template).group(1)
        return str(json.loads(payload)[field])

    def available(self, config):
        assert config.get("availability_mode") == "all"
        return all(self.subscriber.latest(a["topic"]) == a.get("payload_available", "online")
                   for a in config["availability"])

    def wait_value(self, config, expected, timeout=10.0):
        return wait_until(lambda: self.value(config) == expected, timeout,
                     "%s to read %r (it reads %r)" % (config["name"], expected, self.value(config)))

    def wait_available(self, config, expected=True, timeout=10.0):
        return wait_until(lambda: self.available(config) == expected, timeout,
                     "%s available=%r" % (config["name"], expected))
