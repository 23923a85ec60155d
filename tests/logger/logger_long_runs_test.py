"""The real tavrin-log on virtual boards in the modes of runs that last weeks:
--every (one mean reading row per interval) and a file per day or hour."""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from logger_e2e_test import MEASUREMENT_BAD_CHECKSUM  # noqa: E402
from logger_processes import (HEADER, Board, assert_usage_error, last_rows,  # noqa: E402
                              read_rows, row_seconds, rows_so_far, run_tests, start_logger,
                              stop_logger, wait_until)

LOGGER = BOARD = None


def sleep_until_into_second(offset):
    """Sleeps until offset seconds after the next whole second of the wall clock;
    returns that whole second."""
    second = int(time.time()) + 1
    time.sleep(second + offset - time.time())
    return second


def summary(rows):
    return [row["event"] or (row["volts"], row["range"]) for row in rows]


def check_every_means(test, board, logger, csv, timeout=5.0, stop=signal.SIGTERM):
    """Sends board a known stream while logger runs with --every 1 into csv, and
    checks the means it writes: exact, one per interval with a reading, and a
    partial interval cut short by an unplug and by the stop."""
    def wait_rows(condition, what):
        return wait_until(lambda: condition(rows_so_far(csv)), timeout, what,
                          lambda: last_rows(csv))

    wait_rows(lambda rows: rows, "the start row")
    first = sleep_until_into_second(0.2)
    for command in ("frame 2 1 1000", "frame 2 1 2000", "raw " + MEASUREMENT_BAD_CHECKSUM,
                    "frame 2 1 4000", "frame 20 1 12000"):
        board.command(command)
    # The second after it has no reading: no row. The third's readings are cut
    # short by an unplug, and after the plug the stop cuts the fourth's short.
    sleep_until_into_second(1.1)
    for command in ("frame 2 0 1", "frame 2 0 2"):
        board.command(command)
    time.sleep(0.4)  # read by then: an unplug drops what the line still holds
    board.command("unplug")
    wait_rows(lambda rows: "port-lost" in summary(rows), "port-lost")
    board.command("plug")
    wait_rows(lambda rows: "port-back" in summary(rows), "port-back")
    for command in ("frame 2 1 5000", "frame 2 1 5001"):
        board.command(command)
    time.sleep(0.2)
    test.assertEqual(stop_logger(logger, stop, timeout=4 * timeout)[0], 0)

    rows = read_rows(csv)
    test.assertEqual(summary(rows), ["start", "checksum-error", ("4.750", "0-40V"),
                                     ("-0.002", "0-4V"), "port-lost", "port-back",
                                     ("5.001", "0-4V"), "stop"])
    # A whole interval's row is stamped as it closes, just after its end.
    test.assertEqual(int(row_seconds(rows[2])), first + 1)
    test.assertLessEqual(row_seconds(rows[1]), first + 1)


def readings_of(rows):
    return [row for row in rows if row["volts"]]


def hour_ahead(lead):
    """The environment that sets the logger's clock lead seconds before a whole
    hour, and that hour (seconds since the epoch)."""
    now = time.time()
    hour = (int(now) // 3600 + 2) * 3600
    env = dict(os.environ, TAVRIN_LOG_TEST_CLOCK_OFFSET_MS=str(int((hour - lead - now) * 1000)))
    return env, hour


def hour_file(folder, at):
    """The file of the hour of at (seconds since the epoch) in folder."""
    return os.path.join(folder, "run-" + time.strftime("%Y%m%d%H", time.gmtime(at)) + ".csv")


def check_hourly_files(test, folder, hour, run):
    """run() is a logger's run through hour into folder, named run-%Y%m%d%H.csv,
    on a board sending its sequence (each frame a millivolt more than the one
    before): the run's rows are in two files, each whole with its header, split
    at the hour, every reading once."""
    test.assertEqual(run(), 0)
    paths = [hour_file(folder, at) for at in (hour - 3600, hour)]
    test.assertEqual(sorted(os.listdir(folder)), [os.path.basename(path) for path in paths])
    before, after = (read_rows(path) for path in paths)
    test.assertEqual(summary(before)[0], "start")
    test.assertEqual(summary(after)[-1], "stop")
    test.assertTrue(all(row_seconds(row) < hour for row in before))
    test.assertTrue(all(row_seconds(row) >= hour for row in after))
    millivolts = [int(row["volts"].replace(".", "")) for row in before + after if row["volts"]]
    test.assertGreater(len(readings_of(before)), 10)
    test.assertGreater(len(readings_of(after)), 10)
    test.assertEqual(millivolts, list(range(millivolts[0], millivolts[0] + len(millivolts))))


class LongRunTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="tavrin-log-long-")
        self.addCleanup(self.dir.cleanup)
        self.csv = os.path.join(self.dir.name, "run.csv")

    def board(self, name, **options):
        board = Board(BOARD, os.path.join(self.dir.name, name), **options)
        self.addCleanup(board.close)
        return board

    def logger(self, *args, env=None, stdout=subprocess.DEVNULL):
        process = start_logger(LOGGER, args, stdout=stdout, env=env)
        self.addCleanup(lambda: (process.poll() is None and process.kill(), process.communicate()))
        return process

    def test_every_writes_the_exact_means_of_a_known_stream(self):
        board = self.board("tty0")
        logger = self.logger("--csv", self.csv, "--quiet", "--every", "1", board.link)
        check_every_means(self, board, logger, self.csv)

    def test_hourly_files_change_at_the_hour(self):
        board = self.board("tty0", rate=50, extra=["--wave", "sequence"])
        folder = os.path.join(self.dir.name, "hourly")
        os.mkdir(folder)
        env, hour = hour_ahead(1.5)
        served = []

        def run():  # the page's download is asked for just after the change
            logger = self.logger("--csv", os.path.join(folder, "run-%Y%m%d%H.csv"), "--quiet",
                                 "--duration", "3", "--serve", "127.0.0.1:0", board.link, env=env)
            url = logger.stderr.readline().split("the page is at ", 1)[1].strip()
            wait_until(lambda: readings_of(rows_so_far(hour_file(folder, hour))), 5,
                       "a reading in the next hour's file")
            with urllib.request.urlopen(url + "log.csv", timeout=10) as download:
                served.append(download.read().decode("ascii"))
            logger.communicate(timeout=10)
            return logger.returncode

        check_hourly_files(self, folder, hour, run)
        with open(hour_file(folder, hour)) as after:
            self.assertTrue(after.read().startswith(served[0]))
        self.assertGreater(served[0].count("\n"), 1)  # the header and a row at least

    def test_a_mean_goes_to_the_file_of_its_intervals_start(self):
        # The mean of the hour's last second is stamped just after the hour.
        board = self.board("tty0", rate=50)
        folder = os.path.join(self.dir.name, "hourly")
        os.mkdir(folder)
        env, hour = hour_ahead(1.5)
        logger = self.logger("--csv", os.path.join(folder, "run-%Y%m%d%H.csv"), "--quiet",
                             "--every", "1", "--duration", "3", board.link, env=env)
        logger.communicate(timeout=10)
        self.assertEqual(logger.returncode, 0)
        before, after = (readings_of(read_rows(hour_file(folder, at))) for at in (hour - 3600, hour))
        self.assertGreaterEqual(row_seconds(before[-1]), hour)
        self.assertLess(row_seconds(before[-1]), hour + 0.5)
        self.assertTrue(all(row_seconds(row) >= hour + 1 for row in after), after)

    def test_each_files_cut_tail_is_noted_in_it_and_shown_on_stdout(self):
        board = self.board("tty0", rate=50)
        folder = os.path.join(self.dir.name, "hourly")
        os.mkdir(folder)
        env, hour = hour_ahead(1.0)
        for at in (hour - 3600, hour):  # both files torn by an earlier run's power cut
            with open(hour_file(folder, at), "w") as torn:
                torn.write(HEADER + "\n2026-12-21T14:3")
        logger = self.logger("--csv", os.path.join(folder, "run-%Y%m%d%H.csv"), "--duration", "2.5",
                             board.link, env=env, stdout=subprocess.PIPE)
        shown, _ = logger.communicate(timeout=10)
        self.assertEqual(logger.returncode, 0)
        before, after = (summary(read_rows(hour_file(folder, at))) for at in (hour - 3600, hour))
        self.assertEqual(before[:2], ["recovered", "start"])
        self.assertEqual(after[0], "recovered")
        # The status lines show each file's note, as the page, MQTT and the commands get it.
        self.assertEqual(shown.count(" recovered\n"), 2, shown)

    def test_names_that_are_usage_errors(self):
        for name in ("run-%M.csv", "run-100%.csv", os.path.join(self.dir.name, "%Y", "run.csv")):
            assert_usage_error(self, subprocess.run([LOGGER, "--csv", name, "/dev/null"],
                                                    capture_output=True, encoding="utf-8"))
        self.assertEqual(os.listdir(self.dir.name), [])


if __name__ == "__main__":
    run_tests(__name__)
