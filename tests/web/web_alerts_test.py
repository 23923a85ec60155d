"""Two real tavrin-log processes on virtual boards under one real Prometheus with
the shipped configuration and alerting rules (its intervals shortened): a low
alarm raised on one board fires TavrinAlarm for that board and logger alone. And
the same configuration scraping a logger over TLS with a login (basic_auth)."""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_processes as wp  # noqa: E402
import web_tls as tls  # noqa: E402

PACKAGING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging",
                         "prometheus")


def test_config(targets, scrape_security=""):
    """The shipped configuration with these targets, its rules by their path, and
    intervals of a second; scrape_security: lines for the job (scheme, TLS, login)."""
    with open(os.path.join(PACKAGING, "prometheus.yml")) as shipped:
        text = shipped.read()
    text = re.sub(r"(scrape_interval|scrape_timeout|evaluation_interval): \d+s", r"\1: 1s", text)
    text = text.replace("- tavrin.rules.yml", "- " + os.path.join(PACKAGING, "tavrin.rules.yml"))
    text = re.sub(r"(      - targets:\n)(          - .*\n)+",
                  lambda m: m.group(1) + "".join("          - %s\n" % t for t in targets), text)
    return text.replace("  - job_name: tavrin\n", "  - job_name: tavrin\n" + scrape_security)


class AlertTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-web-alerts-")
        self.boards = []
        self.loggers = []

    def tearDown(self):
        for logger in self.loggers:
            logger.stop()
        for board in self.boards:
            board.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def logger_on_a_board(self, name, *extra):
        link = os.path.join(self.folder, name)
        self.boards.append(wp.Board(wp.PROGRAMS.board, link))
        self.loggers.append(wp.Logger(wp.PROGRAMS.logger, [link, "--quiet", "--low", "10", *extra]))
        return self.boards[-1], link, "%s:%d" % self.loggers[-1].address

    def test_a_low_alarm_fires_for_its_board_alone(self):
        board_a, link_a, target_a = self.logger_on_a_board("board-a")
        board_b, _, target_b = self.logger_on_a_board("board-b")
        board_a.command("frame 20 1 12000")
        board_b.command("frame 20 1 12000")
        with wp.Prometheus(test_config([target_a, target_b]), self.folder) as prometheus:
            def firing():
                data = prometheus.api("alerts")
                return data and [a["labels"] for a in data["alerts"] if a["state"] == "firing"]

            wp.wait_until(lambda: len(prometheus.query("tavrin_alarm_limit_volts")) == 2, 60,
                          "both loggers' limits in Prometheus")
            self.assertEqual(firing(), [])
            board_a.command("frame 20 1 9500")
            alerts = wp.wait_until(firing, 30, "an alert firing")
            self.assertEqual(alerts, [{"alertname": "TavrinAlarm", "instance": target_a,
                                       "job": "tavrin", "kind": "low", "port": link_a,
                                       "severity": "critical"}])
            board_a.command("frame 20 1 10100")
            wp.wait_until(lambda: firing() == [], 30, "the alert's end")

    def test_prometheus_scrapes_over_tls_with_a_login(self):
        cert, key = tls.make_certificate(self.folder)
        config = tls.write_config(self.folder, tls.config_text(
            cert, key, {tls.USER: tls.bcrypt_hash(tls.PASSWORD)}))
        board, link, target = self.logger_on_a_board("board-tls", "--web-config", config)
        # A port's input is discarded until its first read: the frame waits for the board's start.
        login = tls.basic(tls.USER, tls.PASSWORD)
        wp.wait_until(lambda: b'"state":"up"' in tls.https_get(self.loggers[-1].address, "/api/status",
                                                               cert, login)[2], 10, "the board's start")
        board.command("frame 20 1 12000")
        security = ("    scheme: https\n    tls_config:\n      ca_file: %s\n"
                    "    basic_auth:\n      username: %s\n      password: %s\n" % (cert, tls.USER, tls.PASSWORD))
        with wp.Prometheus(test_config([target], security), self.folder) as prometheus:
            reading = wp.wait_until(lambda: prometheus.query('tavrin_reading_volts{port="%s"}' % link), 60,
                                    "the reading scraped over TLS")
            self.assertEqual(reading[0]["value"][1], "12")
            self.assertEqual(prometheus.query('up{job="tavrin"}')[0]["value"][1], "1")


if __name__ == "__main__":
    wp.main()
