"""The real tavrin-log --mqtt on virtual boards against a real mosquitto broker
(one for the module, started by it on free loopback ports): what Home Assistant
finds and reads through the discovery configs, the states' rate, a board pulled
and put back, alarms and events, Home Assistant's restart, the last will and a
clean stop, hostile port names, and usage errors."""

import json
import os
import signal
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "logger"))
from logger_processes import assert_usage_error, read_rows, run_tests  # noqa: E402
from mqtt_cases import MqttCase, frame, setUpModule, tearDownModule  # noqa: E402,F401

LOGGER = BOARD = None


class DiscoveryTest(MqttCase):
    def test_home_assistant_finds_the_boards_and_reads_them_through_the_configs(self):
        plain = self.board("ttyUSB0", rate=10, extra=("--wave", "constant", "--volts", "12.345"))
        # '+', '#', spaces and bytes that are not UTF-8 in a port's name.
        hostile = self.board(os.fsdecode(b"odd +#  \xff\xfename"), rate=10)
        logger = self.mqtt_logger([plain, hostile])
        logger.said.wait_for("publishing to the MQTT broker " + self.broker.url())

        # A newcomer sees the retained configs: five entities per board.
        home = self.home_assistant()
        configs = home.wait_for_entities(10)
        device = home.entity("Tavrin " + plain.link, "Voltage")["device"]
        self.assertEqual({k: device[k] for k in ("manufacturer", "model")},
                         {"manufacturer": "Tavrin", "model": "DC voltmeter board"})
        self.assertRegex(device["sw_version"], r"^\d+\.\d+\.\d+\.\d+$")
        # (name, component, the fields it must carry)
        table = [
            ("Voltage", "sensor", {"device_class": "voltage", "unit_of_measurement": "V",
                                   "state_class": "measurement", "suggested_display_precision": 3}),
            ("Range", "sensor", {"device_class": "enum"}),
            ("Frames", "sensor", {"entity_category": "diagnostic"}),
            ("Checksum errors", "sensor", {"entity_category": "diagnostic"}),
            ("Alarm", "binary_sensor", {"device_class": "problem"}),
        ]
        for name, component, fields in table:
            with self.subTest(entity=name):
                topic, config = next((t, c) for t, c in configs.items()
                                     if c["name"] == name and c["device"] == device)
                self.assertEqual(topic[len(self.discovery) + 1:].split("/")[0], component)
                self.assertEqual({k: config.get(k) for k in fields}, fields)
                self.assertEqual(len(config["availability"]), 2)
                if component == "sensor":
                    self.assertGreaterEqual(config["expire_after"], 2)
                home.wait_available(config)
        self.assertEqual(len({c["unique_id"] for c in configs.values()}), 10)

        # The values as Home Assistant reads them.
        for name, expected in (("Voltage", "12.345"), ("Range", "0-40V"), ("Checksum errors", "0"),
                               ("Alarm", "OFF")):
            home.wait_value(home.entity("Tavrin " + plain.link, name), expected)
        self.assertGreater(int(home.value(home.entity("Tavrin " + plain.link, "Frames"))), 0)

        # The hostile name: its topics hold no wildcard, every payload is JSON or a word.
        odd = home.entity("Tavrin " + hostile.link.encode("utf-8", "surrogateescape")
                          .decode("utf-8", "replace"), "Voltage")
        home.wait_value(odd, "3.2")
        messages = home.subscriber.messages
        self.assertEqual(home.subscriber.faults, [])
        for message in messages:
            self.assertNotRegex(message.topic[len("t/"):], r"[+#\s]", message)
        for message in messages:
            if message.payload.startswith("{"):
                json.loads(message.payload)

        # The ids stay across runs: a second run's configs are the first's.
        ids = {c["unique_id"] for c in configs.values()}
        self.assertEqual(self.stop(logger), 0)
        again = self.mqtt_logger([plain, hostile])
        again.said.wait_for("publishing to")
        fresh = self.home_assistant()
        fresh.wait_for_entities(10)
        self.assertEqual({c["unique_id"] for c in fresh.configs().values()}, ids)

    def test_home_assistant_online_asks_for_the_configs_again(self):
        board = self.board("a", rate=4)
        watcher = self.subscriber()
        logger = self.mqtt_logger([board])
        config = lambda m: m.topic.startswith(self.discovery + "/") and m.topic.endswith("/config")
        watcher.wait_for(config, "the first configs", count=5)
        self.broker.publish(self.discovery + "/status", "online")
        sent_again = watcher.wait_for(config, "the configs again", count=10)[5:]
        self.assertEqual(sorted(m.topic for m in sent_again),
                         sorted(m.topic for m in watcher.matching(config)[:5]))
        # Another word on that topic is not Home Assistant starting.
        self.broker.publish(self.discovery + "/status", "offline")
        self.broker.publish(self.prefix + "/marker", "x")
        watcher.wait_for(lambda m: m.topic == self.prefix + "/marker", "the marker")
        self.assertEqual(len(watcher.matching(config)), 10)
        self.assertEqual(self.stop(logger), 0)

    def test_the_default_prefix_and_the_ids_are_of_the_host_name_made_topic_safe(self):
        board = self.board("h", rate=4)
        host = "lab+pc #%d.local" % os.getpid()
        safe = "lab_pc__%d_local" % os.getpid()
        watcher = self.subscriber()
        # A host name of the logger's own, in a UTS namespace of its own.
        logger = subprocess.Popen(
            ["unshare", "--uts", "sh", "-c", 'printf %s "$0" > /proc/sys/kernel/hostname && exec "$@"',
             host, LOGGER, "--quiet",
             "--mqtt", self.broker.url(), "--mqtt-discovery", self.discovery, board.link],
            stderr=subprocess.PIPE, encoding="utf-8")
        self.loggers.append(logger)
        watcher.wait_for(lambda m: m.topic == "tavrin/%s/status" % safe and m.payload == "online",
                         "the status under tavrin/" + safe)
        config = self.entity(board, "Voltage")
        self.assertTrue(config["unique_id"].startswith("tavrin_%s_" % safe), config["unique_id"])
        self.assertTrue(config["state_topic"].startswith("tavrin/%s/" % safe), config["state_topic"])
        self.assertEqual(self.stop(logger), 0)

    def test_off_publishes_no_configs(self):
        board = self.board("a", rate=4)
        watcher = self.subscriber()
        logger = self.mqtt_logger([board], "--mqtt-discovery", "off")
        watcher.wait_for(lambda m: m.topic.endswith("/state"), "a state")
        self.assertEqual(self.stop(logger), 0)
        self.assertEqual(watcher.matching(lambda m: m.topic.endswith("/config") and self.prefix in m.payload), [])


class StateTest(MqttCase):
    def test_states_at_most_once_per_interval_and_each_mean_row_with_every(self):
        # (options, the seconds between states); each run on a board of its own, side by side.
        table = [([], 1.0), (["--mqtt-every", "0.4"], 0.4), (["--every", "0.3"], 0.3)]
        watcher = self.subscriber()
        runs = []
        for i, (options, period) in enumerate(table):
            board = self.board("b%d" % i, rate=40)
            runs.append((options, period, self.mqtt_logger([board], *options,
                                                           prefix="%s/%d" % (self.prefix, i))))
        for i, (options, period, logger) in enumerate(runs):
            topic = self.entity(self.boards[i], "Voltage")["state_topic"]
            found = watcher.wait_for(lambda m: m.topic == topic, "states of %r" % options, count=6,
                                     timeout=15)
            with self.subTest(options=options):
                arrivals = [t for m, t in zip(watcher.messages, watcher.arrivals) if m in found[1:6]]
                gaps = [b - a for a, b in zip(arrivals, arrivals[1:])]
                self.assertLess(max(abs(g - period) for g in gaps), 0.15, gaps)
                states = [json.loads(m.payload) for m in found]
                self.assertEqual(sorted(states[0]), ["checksum_errors", "frames", "range", "time", "volts"])
                self.assertTrue(states[-1]["time"].endswith("Z"))
        for _, _, logger in runs:
            self.assertEqual(self.stop(logger), 0)


class BoardEventsTest(MqttCase):
    def test_a_board_pulled_and_put_back_and_an_alarm_raised_and_cleared(self):
        pulled, steady = self.board("pulled"), self.board("steady", rate=10)
        home = self.home_assistant()
        logger = self.mqtt_logger([pulled, steady], "--low", "5", "--high", "12")
        home.wait_for_entities(10)
        voltage = home.entity("Tavrin " + pulled.link, "Voltage")
        alarm = home.entity("Tavrin " + pulled.link, "Alarm")
        steady_availability = [a["topic"] for a in home.entity("Tavrin " + steady.link, "Voltage")
                               ["availability"] if "steady" in a["topic"]][0]
        pulled.command(frame(8))
        home.wait_value(voltage, "8.0")
        home.wait_available(voltage)

        pulled.command("unplug")
        home.wait_available(voltage, False)
        pulled.command("plug")
        home.wait_available(voltage, True)
        pulled.command(frame(13))
        home.wait_value(alarm, "ON")
        pulled.command(frame(9))
        home.wait_value(alarm, "OFF")
        self.assertEqual(self.stop(logger), 0)

        messages = home.subscriber.messages
        self.assertEqual([m.payload for m in messages if m.topic == steady_availability],
                         ["online", "offline"])  # untouched until the stop
        alarm_topic = alarm["state_topic"]
        self.assertEqual([(m.payload, m.qos) for m in messages if m.topic == alarm_topic],
                         [("OFF", 1), ("ON", 1), ("OFF", 1)])
        # Every event row of the board, in order, as JSON at QoS 1, not retained.
        event_topic = voltage["state_topic"].rsplit("/", 1)[0] + "/event"
        published = [m for m in messages if m.topic == event_topic]
        self.assertTrue(all(m.qos == 1 and not m.retained for m in published))
        rows = [row for row in read_rows(logger.csv) if row["port"] == pulled.link and row["event"]]
        self.assertEqual([json.loads(m.payload)["event"] for m in published], [r["event"] for r in rows])
        high = next(json.loads(m.payload) for m in published if "alarm-high" in m.payload)
        self.assertEqual((high["volts"], high["range"], high["port"]), (13.0, "0-40V", pulled.link))


class EndTest(MqttCase):
    def test_a_clean_stop_says_offline_and_kill_9_leaves_it_to_the_will(self):
        # (signal, exit code, the board's availability left behind)
        table = [(signal.SIGTERM, 0, "offline"), (signal.SIGKILL, -signal.SIGKILL, "online")]
        watcher = self.subscriber()
        runs = []
        for i, (sig, _, _) in enumerate(table):
            board = self.board("e%d" % i, rate=10)
            logger = self.mqtt_logger([board], prefix="%s/%d" % (self.prefix, i))
            runs.append((board, logger))
        topics = []
        for board, logger in runs:
            voltage = self.entity(board, "Voltage")
            watcher.wait_for(lambda m: m.topic == voltage["state_topic"], "a state")
            topics.append([a["topic"] for a in voltage["availability"]])  # the logger's, the board's
        for (sig, code, availability), (board, logger) in zip(table, runs):
            logger.send_signal(sig)
            self.assertEqual(logger.wait(10), code)
        for (sig, code, availability), (status, board_availability) in zip(table, topics):
            with self.subTest(signal=sig.name):
                watcher.wait_for(lambda m: m.topic == status and m.payload == "offline", "offline")
                # A newcomer is told the same by the retained messages.
                newcomer = self.subscriber()
                newcomer.wait_for(lambda m: m.topic == status, "the retained status")
                self.assertEqual(newcomer.latest(status), "offline")
                self.assertEqual(newcomer.latest(board_availability), availability)


class UsageTest(unittest.TestCase):
    def test_usage_errors(self):
        ca = os.path.abspath(__file__)  # a file that exists
        # (arguments after the port, a part of the message)
        table = [
            (["--mqtt", "http://host"], "is not mqtt://"),
            (["--mqtt", "mqtt://"], "the host is missing"),
            (["--mqtt", "mqtt://host:0"], "is not a port from 1 to 65535"),
            (["--mqtt", "mqtt://host:65536"], "is not a port"),
            (["--mqtt", "mqtt://host/path"], "is not a host name"),
            (["--mqtt", "mqtt://user:pw@host"], "no password in the URL"),
            (["--mqtt", "mqtt://host", "--mqtt-topic", "a/+/b"], "wildcard"),
            (["--mqtt", "mqtt://host", "--mqtt-topic", "a/#"], "wildcard"),
            (["--mqtt", "mqtt://host", "--mqtt-discovery", "ha#"], "wildcard"),
            (["--mqtt", "mqtt://host", "--mqtt-every", "0"], "from 0.1 to"),
            (["--mqtt", "mqtt://host", "--mqtt-ca", ca], "applies only to an mqtts:// broker"),
            (["--mqtt", "mqtt://host", "--mqtt-password-file", ca], "needs a user"),
            (["--mqtt-topic", "x"], "requires --mqtt"),
            (["--mqtt", "mqtt://host", "/dev/a b"], "would have the same name on MQTT (a_b)"),
        ]
        for args, fragment in table:
            with self.subTest(args=args):
                result = subprocess.run([LOGGER, "/dev/a_b"] + args, capture_output=True, encoding="utf-8")
                assert_usage_error(self, result)
                self.assertIn(fragment, result.stderr)


if __name__ == "__main__":
    run_tests(__name__)
