"""The real tavrin-log on virtual boards in the modes of runs that last weeks:
--every (one mean reading row per interval) and a file per day or hour."""

import calendar
import os
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from logger_e2e_test import MEASUREMENT_BAD_CHECKSUM  # noqa: E402
from logger_processes import (Board, read_rows, rows_so_far, run_tests,  # noqa: E402
                              start_logger, stop_logger, wait_until)

LOGGER = BOARD = None


def row_seconds(row):
    """The row's time in seconds since the epoch."""
    whole, millis = row["time"][:-1].split(".")
    return calendar.timegm(time.strptime(whole, "%Y-%m-%dT%H:%M:%S")) + int(millis) / 1000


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
        return wait_until(lambda: condition(rows_so_far(csv)), timeout, what)

    wait_rows(lambda rows: rows, "the start row")
    first = sleep_until_into_second(0.2)
    for command in ("frame 2 1 1000", "frame 2 1 2000", "raw " + MEASUREMENT_BAD_CHECKSUM,
                    "frame 2 1 4000", "frame 20 1 12000"):
        board.command(command)
    # The second after it has no reading: no row. The third's readings are cut
    # short by an unplug, and after the plug the stop cuts the fourth's short.
    sleep_until_into_second(1.2)
    for command in ("frame 2 0 1", "frame 2 0 2", "unplug"):
        board.command(command)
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


class LongRunTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="tavrin-log-long-")
        self.addCleanup(self.dir.cleanup)
        self.csv = os.path.join(self.dir.name, "run.csv")

    def board(self, name, **options):
        board = Board(BOARD, os.path.join(self.dir.name, name), **options)
        self.addCleanup(board.close)
        return board

    def logger(self, *args):
        process = start_logger(LOGGER, args)
        self.addCleanup(lambda: (process.poll() is None and process.kill(), process.communicate()))
        return process

    def test_every_writes_the_exact_means_of_a_known_stream(self):
        board = self.board("tty0")
        logger = self.logger("--csv", self.csv, "--quiet", "--every", "1", board.link)
        check_every_means(self, board, logger, self.csv)


if __name__ == "__main__":
    run_tests(__name__)
