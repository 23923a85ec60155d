"""/metrics of the real tavrin-log on a virtual board: accepted by promtool, and
scraped by a real Prometheus started here on loopback, whose query API then
gives the board's reading, its counters and its port's state."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_processes as wp  # noqa: E402

SCRAPE_CONFIG = """global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: tavrin
    static_configs:
      - targets: ['{target}']
"""


class MetricsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tavrin-web-metrics-")
        cls.link = os.path.join(cls.folder, "board")
        cls.board = wp.Board(wp.PROGRAMS.board, cls.link)
        cls.logger = wp.Logger(wp.PROGRAMS.logger, [cls.link, "--quiet"])
        cls.board.command("frame 20 0 12345")
        cls.board.command("raw 1B 10 02 04 02 01 0C 80 00 00")  # a checksum error
        cls.board.command("frame 2 1 3200")
        wp.wait_until(lambda: b'tavrin_checksum_errors_total{port="%s"} 1' % cls.link.encode()
                      in wp.get(cls.logger.address, "/metrics")[2], 5, "the frames in /metrics")

    @classmethod
    def tearDownClass(cls):
        cls.logger.stop()
        cls.board.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_promtool_accepts_the_metrics(self):
        code, headers, body = wp.get(self.logger.address, "/metrics")
        self.assertEqual(code, 200)
        self.assertTrue(headers["content-type"].startswith("text/plain; version=0.0.4"))
        check = subprocess.run(["promtool", "check", "metrics"], input=body, capture_output=True, timeout=30)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        text = body.decode()
        for name, kind in [("tavrin_reading_volts", "gauge"), ("tavrin_range_code", "gauge"),
                           ("tavrin_frames_total", "counter"), ("tavrin_checksum_errors_total", "counter"),
                           ("tavrin_port_up", "gauge"), ("tavrin_reconnects_total", "counter"),
                           ("tavrin_rows_dropped_total", "counter")]:
            self.assertIn("# TYPE %s %s\n" % (name, kind), text)
            self.assertIn("# HELP %s " % name, text)
        self.assertIn('tavrin_reading_volts{port="%s"} 3.200\n' % self.link, text)
        self.assertIn('tavrin_frames_total{port="%s"} 2\n' % self.link, text)
        self.assertIn('tavrin_rows_dropped_total{port="%s"} 0\n' % self.link, text)

    def test_a_name_that_is_not_utf8_keeps_its_limits(self):
        # Shown with U+FFFD for the byte, and its limit found by the name the rows carry.
        board = wp.Board(wp.PROGRAMS.board, os.path.join(self.folder, "board-named"))
        link = os.fsencode(self.folder) + b"/board-\xff"
        os.symlink(board.path, link)
        shown = self.folder + "/board-\ufffd"
        logger = wp.Logger(wp.PROGRAMS.logger, [link, "--quiet", "--high", link + b"=10"])
        self.addCleanup(board.close)
        try:
            wp.wait_until(lambda: json.loads(wp.get(logger.address, "/api/status")[2])["boards"], 5, "the board")
            board = json.loads(wp.get(logger.address, "/api/status")[2])["boards"][0]
            self.assertEqual((board["port"], board["limits"]["high_millivolts"]), (shown, 10000))
            self.assertIn('tavrin_alarm_limit_volts{port="%s",kind="high"} 10.000\n' % shown,
                          wp.get(logger.address, "/metrics")[2].decode())
        finally:
            logger.stop()

    def test_prometheus_scrapes_the_reading(self):
        config = SCRAPE_CONFIG.format(target="%s:%d" % self.logger.address)
        with wp.Prometheus(config, self.folder) as prometheus:
            def query(expression):
                result = prometheus.query(expression)
                return result[0]["value"][1] if result else None

            selector = '{port="%s",job="tavrin"}' % self.link
            self.assertEqual(wp.wait_until(lambda: query("tavrin_reading_volts" + selector), 60,
                                           "Prometheus to scrape the reading"), "3.2")
            self.assertEqual(query("tavrin_frames_total" + selector), "2")
            self.assertEqual(query("tavrin_checksum_errors_total" + selector), "1")
            self.assertEqual(query("tavrin_port_up" + selector), "1")
            self.board.command("unplug")
            wp.wait_until(lambda: query("tavrin_port_up" + selector) == "0", 30, "the lost port in Prometheus")


if __name__ == "__main__":
    wp.main()
