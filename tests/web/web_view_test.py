"""tavrin-log view on logged files: what it refuses (with the exit codes and the
words of --csv), a log re-saved by a Windows editor read as it is, several
files shown as one run in time order, and the cap on the number of ports."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_processes as wp  # noqa: E402
from logger_processes import assert_usage_error  # noqa: E402

HEADER = "time,port,volts,range,event\n"
NOT_A_LOG = 'not a log of tavrin-log (its first line is not "time,port,volts,range,event")'


def row(second, port, volts="1.000", event=""):
    values = "%s,0-4V" % volts if not event else ","
    return "2026-12-21T14:%02d:%02d.000Z,%s,%s,%s\n" % (second // 60, second % 60, port, values, event)


def windows_text(text):
    """As a Windows editor saves it again: a byte-order mark and CRLF line ends."""
    return b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode()


class ViewTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tavrin-web-view-")
        cls.board = wp.Board(wp.PROGRAMS.board, os.path.join(cls.folder, "board"))

    @classmethod
    def tearDownClass(cls):
        cls.board.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def write(self, name, content):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as out:
            out.write(content if isinstance(content, bytes) else content.encode())
        return path

    def run_logger(self, *args):
        return subprocess.run([wp.PROGRAMS.logger] + list(args), capture_output=True,
                              encoding="utf-8", errors="replace", timeout=30)

    def records(self, viewer, port):
        code, _, body = wp.get(viewer.address, "/api/readings?port=" + urllib.parse.quote(port, safe=""))
        self.assertEqual(code, 200, body)
        return json.loads(body)["records"]

    def test_refusals(self):
        log = self.write("good.csv", HEADER + row(0, "a"))
        passwd = self.write("passwd", "root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/sh\n")
        # The words of --csv for the same file, after the name of what was asked.
        appended = self.run_logger("--csv", passwd, "--duration", "0.2", self.board.link)
        self.assertEqual(appended.returncode, 1)
        self.assertEqual(appended.stderr, "tavrin-log: cannot append to %s: %s\n" % (passwd, NOT_A_LOG))
        missing = os.path.join(self.folder, "missing.csv")
        for args, message in [
                ([passwd], "%s: %s" % (passwd, NOT_A_LOG)),
                ([log, passwd], "%s: %s" % (passwd, NOT_A_LOG)),
                ([missing], missing + ": No such file or directory"),
                ([self.folder], self.folder + ": not a regular file"),
                (["/dev/null"], "/dev/null: not a regular file")]:
            result = self.run_logger("view", *args)
            self.assertEqual((result.returncode, result.stderr),
                             (1, "tavrin-log: cannot view %s\n" % message), args)
        for args in (["view", log, "--duration", "5"], ["view"], ["view", log, "--serve", "99999"]):
            assert_usage_error(self, self.run_logger(*args))
        # What a recording run takes, given before the word view: named in the message.
        for args, named in ((["--duration", "5"], "--duration"), ([self.board.link], "PORT " + self.board.link),
                            (["--csv", log], "--csv"), (["--quiet"], "--quiet")):
            result = self.run_logger(*args, "view", log)
            assert_usage_error(self, result)
            self.assertTrue(result.stderr.startswith("tavrin-log: %s: does not apply to view\n" % named),
                            result.stderr)
        helped = self.run_logger("view", "--help")
        self.assertEqual(helped.returncode, 0)
        self.assertIn("--serve [ADDR:]PORT", helped.stdout)

    def test_a_log_resaved_by_a_windows_editor(self):
        resaved = windows_text(HEADER + row(0, "a", "1.000") + row(1, "a", "-2.500") +
                               row(2, "a", event="stop"))
        path = self.write("resaved.csv", resaved)
        viewer = wp.view(wp.PROGRAMS.logger, path)
        try:
            self.assertEqual([r[1:3] for r in self.records(viewer, "a")],
                             [["reading", 1000], ["reading", -2500], ["stop"]])
            self.assertIn("tavrin-log: %s: 3 rows" % path, viewer.messages)
        finally:
            viewer.stop()
        # Appending to it would mix two forms of line in one file: refused, naming the cause.
        appended = self.run_logger("--csv", path, "--duration", "0.2", self.board.link)
        self.assertEqual(appended.returncode, 1)
        self.assertIn("cannot append to %s: a log of tavrin-log re-saved by an editor "
                      "(a UTF-8 byte-order mark, CRLF line ends)" % path, appended.stderr)
        with open(path, "rb") as log:
            self.assertEqual(log.read(), resaved)

    def test_several_files_are_one_run_in_time_order(self):
        # Two hourly files of board a, named later one first, and board b's file beside them.
        later = self.write("a-15.csv", HEADER + row(60, "a", "3.000") + row(61, "a", event="stop"))
        earlier = self.write("a-14.csv", windows_text(HEADER + row(0, "a", event="start") +
                                                      row(1, "a", "1.000") + row(2, "a", "2.000")))
        beside = self.write("b.csv", HEADER + row(1, "b", "7.000") + row(70, "b", "8.000"))
        viewer = wp.Logger(wp.PROGRAMS.logger, ["view", later, earlier, beside])
        try:
            a = self.records(viewer, "a")
            self.assertEqual([r[1] for r in a], ["start", "reading", "reading", "reading", "stop"])
            self.assertEqual([r[2] for r in a if r[1] == "reading"], [1000, 2000, 3000])
            self.assertEqual(a, sorted(a, key=lambda r: r[0]))
            code, _, body = wp.get(viewer.address, "/api/status")
            status = json.loads(body)
            self.assertEqual([(b["port"], b["frames"], b["state"]) for b in status["boards"]],
                             [("a", 3, "stopped"), ("b", 2, "up")])
            self.assertFalse(status["csv"])  # no one file to download
            for path, rows in ((later, 2), (earlier, 3), (beside, 2)):
                self.assertIn("tavrin-log: %s: %d rows" % (path, rows), viewer.messages)
        finally:
            viewer.stop()

    def test_one_file_given_twice_is_a_usage_error(self):
        log = self.write("twice.csv", HEADER + row(0, "a"))
        link = os.path.join(self.folder, "twice-link.csv")
        if not os.path.lexists(link):
            os.symlink(log, link)
        via_dots = os.path.join(self.folder, "..", os.path.basename(self.folder), "twice.csv")
        for other in (log, via_dots, link):
            result = self.run_logger("view", log, other)
            assert_usage_error(self, result)
            self.assertIn(log, result.stderr)

    def test_rows_whose_times_go_back_are_shown_in_time_order(self):
        # A run after one whose clock was ahead; and a day that no month has, not understood.
        path = self.write("back.csv", HEADER + row(30, "a", "3.000") + row(10, "a", "1.000") +
                          row(20, "a", "2.000") + "2026-02-31T14:00:00.000Z,a,9.000,0-4V,\n")
        viewer = wp.view(wp.PROGRAMS.logger, path)
        try:
            a = self.records(viewer, "a")
            self.assertEqual([r[2] for r in a], [1000, 2000, 3000])
            self.assertIn("tavrin-log: %s: 3 rows, 1 lines not understood and left out" % path, viewer.messages)
        finally:
            viewer.stop()

    def test_dropped_rows_are_counted_per_board(self):
        overrun = lambda second, port, count: "2026-12-21T14:00:%02d.000Z,%s,,%d,overrun\n" % (second, port, count)
        path = self.write("overrun.csv", HEADER + row(0, "a") + overrun(1, "a", 57) + row(2, "b") +
                          overrun(3, "a", 4294967295) + row(4, "a"))
        viewer = wp.view(wp.PROGRAMS.logger, path)
        try:
            status = json.loads(wp.get(viewer.address, "/api/status")[2])
            self.assertEqual([(b["port"], b["dropped"]) for b in status["boards"]], [("a", 4294967352), ("b", 0)])
            metrics = wp.get(viewer.address, "/metrics")[2].decode()
            self.assertIn('tavrin_rows_dropped_total{port="a"} 4294967352\n', metrics)
            self.assertIn('tavrin_rows_dropped_total{port="b"} 0\n', metrics)
        finally:
            viewer.stop()

    def test_at_most_256_ports(self):
        rows = "".join(row(i % 3600, "/dev/pts/%d" % i) for i in range(256))
        most = self.write("256.csv", HEADER + rows)
        viewer = wp.view(wp.PROGRAMS.logger, most)
        try:
            _, _, body = wp.get(viewer.address, "/api/status")
            self.assertEqual(len(json.loads(body)["boards"]), 256)
        finally:
            viewer.stop()
        # The logger records no more than view shows.
        recorded = self.run_logger("--duration", "0.1", *["/dev/pts/%d" % i for i in range(257)])
        assert_usage_error(self, recorded)
        self.assertIn("257 ports given; a run records 256 at most", recorded.stderr)
        too_many = self.write("257.csv", HEADER + rows + row(0, "/dev/pts/256"))
        result = self.run_logger("view", too_many)
        self.assertEqual((result.returncode, result.stderr), (1, (
            "tavrin-log: cannot view %s: rows of more than 256 ports; view shows at most 256 boards\n"
            % too_many)))


if __name__ == "__main__":
    wp.main()
