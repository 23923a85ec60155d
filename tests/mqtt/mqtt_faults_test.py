"""The real tavrin-log --mqtt against a mosquitto broker of the module's own that
goes wrong: absent at the start, restarted with nothing retained, stalled; a
login refused and a certificate not trusted. The rows go on through all of it."""

import json
import os
import socket
import sys
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "logger"))
from logger_processes import read_rows, row_seconds, rows_so_far, run_tests, wait_until  # noqa: E402
from mqtt_cases import MqttCase, setUpModule, tearDownModule  # noqa: E402,F401
from mqtt_processes import PASSWORD, USER  # noqa: E402

LOGGER = BOARD = None


class BrokerFaultTest(MqttCase):
    def assert_rows_unbroken(self, csv, least_rows):
        rows = [r for r in read_rows(csv) if r["volts"] and not r["event"]]
        self.assertGreater(len(rows), least_rows)
        times = [row_seconds(r) for r in rows]
        self.assertLess(max(b - a for a, b in zip(times, times[1:])), 0.25)

    def test_no_broker_at_the_start_then_one(self):
        self.broker.stop()
        try:
            board = self.board("a", rate=96)
            logger = self.mqtt_logger([board], "--serve", "127.0.0.1:0")
            logger.said.wait_for("cannot reach the MQTT broker " + self.broker.url())
            page = logger.said.wait_for("the page is at")[0].rsplit(" ", 1)[1]
            metrics = lambda: urllib.request.urlopen(page + "metrics", timeout=5).read().decode()
            self.assertIn('tavrin_mqtt_connected{broker="%s"} 0' % self.broker.url(), metrics())
            wait_until(lambda: len(rows_so_far(logger.csv)) > 100, 10, "rows while no broker is there")
        finally:
            self.broker.start()
        home = self.home_assistant()
        started = time.monotonic()
        home.wait_available(home.wait_for_entities(5) and home.entity("Tavrin " + board.link, "Voltage"))
        self.assertLess(time.monotonic() - started, 5)
        self.assertIn('tavrin_mqtt_connected{broker="%s"} 1' % self.broker.url(), metrics())
        status = json.load(urllib.request.urlopen(page + "api/status", timeout=5))["mqtt"]
        self.assertEqual((status["broker"], status["connected"]), (self.broker.url(), True))
        self.assertGreater(status["published"], 5)
        self.assertEqual(self.stop(logger), 0)
        self.assertEqual(len([l for l in logger.said.lines if "cannot reach" in l]), 1, logger.said.lines)
        self.assert_rows_unbroken(logger.csv, 150)

    def test_the_broker_restarted_with_nothing_retained_is_given_everything_again(self):
        board = self.board("a", rate=10)
        logger = self.mqtt_logger([board], "--high", "1")  # the board's 3.2 V raises the alarm
        home = self.home_assistant()
        home.wait_for_entities(5)
        self.broker.stop()
        self.broker.start()
        restarted = time.monotonic()
        home = self.home_assistant()
        for name, expected in (("Voltage", "3.2"), ("Alarm", "ON")):
            entity = home.wait_for_entities(5, timeout=15) and home.entity("Tavrin " + board.link, name)
            home.wait_value(entity, expected, timeout=15)
            home.wait_available(entity, timeout=15)
        self.assertLess(time.monotonic() - restarted, 15)
        logger.said.wait_for("connected again to the MQTT broker")
        self.assertEqual(self.stop(logger), 0)

    def test_a_stalled_broker_costs_no_row_and_no_stop(self):
        # (what stalls): a listener that takes the connection and never reads, and
        # the broker itself stopped dead with the connection open.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        silent = "mqtt://127.0.0.1:%d" % listener.getsockname()[1]
        for stall in ("silent listener", "paused broker"):
            with self.subTest(stall=stall):
                board = self.board(stall.split()[0], rate=96)
                logger = self.mqtt_logger([board], url=silent if stall == "silent listener" else None)
                if stall == "paused broker":
                    logger.said.wait_for("publishing to")
                    self.broker.pause()
                try:
                    wait_until(lambda: len(rows_so_far(logger.csv)) > 250, 10, "rows past the stall")
                    stopping = time.monotonic()
                    self.assertEqual(self.stop(logger), 0)
                    self.assertLess(time.monotonic() - stopping, 4)
                finally:
                    self.broker.pause(False)
                self.assert_rows_unbroken(logger.csv, 200)
        listener.close()


class LoginTest(MqttCase):
    def test_logins_and_certificates(self):
        password_file = os.path.join(self.dir.name, "password")
        with open(password_file, "w") as out:
            out.write(PASSWORD + "\n")
        login = self.broker.url(self.broker.login_port, USER)
        tls = self.broker.url(self.broker.tls_port, scheme="mqtts")
        # (url, options, TAVRIN_MQTT_PASSWORD, what the logger says)
        table = [
            (login, [], PASSWORD, "publishing to the MQTT broker"),
            (login, ["--mqtt-password-file", password_file], None, "publishing to the MQTT broker"),
            (login, [], "wrong", "refused the connection: Connection Refused: not authorised"),
            (self.broker.url(self.broker.login_port), [], None, "refused the connection: Connection Refused: not authorised"),
            (tls, ["--mqtt-ca", self.broker.ca_file], None, "publishing to the MQTT broker mqtts://"),
            (tls, [], None, "certificate verify failed"),
        ]
        runs = []
        for i, (url, options, password, _) in enumerate(table):
            env = dict(os.environ)
            env.pop("TAVRIN_MQTT_PASSWORD", None)
            if password is not None:
                env["TAVRIN_MQTT_PASSWORD"] = password
            runs.append(self.mqtt_logger([self.board("l%d" % i, rate=20)], *options, url=url, env=env))
        for (url, options, password, said), logger in zip(table, runs):
            with self.subTest(url=url, options=options, password=password):
                logger.said.wait_for(said)
                wait_until(lambda: len(rows_so_far(logger.csv)) > 20, 10, "rows")
        for (url, options, password, said), logger in zip(table, runs):
            self.assertEqual(self.stop(logger), 0)
            if "refused" in said or "certificate" in said:
                self.assertEqual(len([l for l in logger.said.lines if said in l]), 1, logger.said.lines)


if __name__ == "__main__":
    run_tests(__name__)
