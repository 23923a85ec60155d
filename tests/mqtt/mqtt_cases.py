"""What the MQTT tests of tavrin-log share: a mosquitto broker for the test
module (started by its setUpModule on free loopback ports), and a case whose
loggers record into files of their own and publish under topics of the test's own."""

import os
import signal
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "logger"))
from logger_processes import LoggerCase, wait_until  # noqa: E402
from mqtt_processes import Broker, HomeAssistant, Subscriber  # noqa: E402

_MODULE = {}


def setUpModule():
    """The broker of a test module that imports this as its own setUpModule."""
    _MODULE["folder"] = tempfile.TemporaryDirectory(prefix="tavrin-mqtt-test-")
    _MODULE["broker"] = Broker(_MODULE["folder"].name)


def tearDownModule():
    _MODULE["broker"].stop()
    _MODULE["folder"].cleanup()


class Said:
    """The lines a process writes on stderr, collected as they come."""

    def __init__(self, process):
        self.lines = []
        threading.Thread(target=self._read, args=(process,), daemon=True).start()

    def _read(self, process):
        for line in process.stderr:
            self.lines.append(line.rstrip("\n"))

    def wait_for(self, fragment, timeout=10.0):
        return wait_until(lambda: [l for l in self.lines if fragment in l], timeout,
                          "%r on stderr; it said %r" % (fragment, self.lines))


def frame(volts):
    millivolts = round(volts * 1000)
    return "frame 20 %d %d" % (1 if millivolts >= 0 else 0, abs(millivolts))


class MqttCase(LoggerCase):
    @property
    def broker(self):
        return _MODULE["broker"]

    def setUp(self):
        super().setUp()
        # Topics of the test's own: the module's broker keeps what others retained.
        name = self.id().rsplit(".", 1)[-1]
        self.prefix = "t/" + name + "/tavrin"
        self.discovery = "t/" + name + "/ha"
        self.subscribers = []
        self.home = None

    def tearDown(self):
        for subscriber in self.subscribers:
            subscriber.close()
        super().tearDown()

    def subscriber(self):
        subscriber = Subscriber(self.broker)
        self.subscribers.append(subscriber)
        return subscriber

    def home_assistant(self):
        return HomeAssistant(self.subscriber(), self.discovery)

    def mqtt_logger(self, boards, *args, url=None, prefix=None, env=None, csv=None):
        """tavrin-log recording boards into a file of its own, publishing to the
        broker; its stderr is collected in .said."""
        csv = csv or os.path.join(self.dir.name, "run%d.csv" % len(self.loggers))
        discovery = [] if "--mqtt-discovery" in args else ["--mqtt-discovery", self.discovery]
        logger = self.logger("--csv", csv, "--quiet", "--mqtt", url or self.broker.url(),
                             "--mqtt-topic", prefix or self.prefix, *discovery,
                             *args, *[b.link for b in boards], env=env)
        logger.said = Said(logger)
        logger.csv = csv
        return logger

    def entity(self, board, name, home=None):
        """The config Home Assistant finds for the board's entity of that name."""
        if home is None:
            self.home = self.home or self.home_assistant()
            home = self.home
        return home.entity("Tavrin " + board.link, name)

    def stop(self, logger):
        logger.send_signal(signal.SIGTERM)
        return logger.wait(10)
