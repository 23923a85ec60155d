"""The real tavrin-log on a disk that misbehaves, made by a preloaded library
(file_write_shim): a slow disk under eight boards at the full rate, and a
write torn by a power cut, then a restart that recovers the file."""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from logger_processes import (HEADER, LoggerCase, events, read_rows,  # noqa: E402
                              row_seconds, run_tests, stop_logger)

SHIM = None
FULL_RATE = 96  # frames per second: the line's limit


class DiskTest(LoggerCase):
    def shimmed(self, **settings):
        """The environment of a logger whose writes to its file go through the shim."""
        return dict(os.environ, LD_PRELOAD=SHIM, TAVRIN_SHIM_FILE=os.path.realpath(self.csv),
                    **settings)

    def test_a_slow_disk_holds_up_no_board(self):
        # Each frame k of --wave sequence has the magnitude k: a reading lost is a gap.
        boards = [self.board("tty%d" % i, rate=FULL_RATE, extra=["--wave", "sequence"])
                  for i in range(8)]
        logger = self.logger("--csv", self.csv, "--quiet", *[b.link for b in boards],
                             env=self.shimmed(TAVRIN_SHIM_SLOW_MS="20-30"))
        self.wait_rows(lambda rows: events(rows).count("start") == 8, "eight start rows")
        time.sleep(4.0)
        self.assertEqual(stop_logger(logger)[0], 0)
        rows = read_rows(self.csv)
        self.assertNotIn("overrun", events(rows))
        counts, longest_gap = [], 0
        for board in boards:
            own = [row for row in rows if row["port"] == board.link]
            magnitudes = [round(float(row["volts"]) * 1000) for row in own if row["volts"]]
            self.assertGreater(len(magnitudes), 3 * FULL_RATE, board.link)
            self.assertEqual(magnitudes, list(range(magnitudes[0], magnitudes[0] + len(magnitudes))),
                             board.link)
            counts.append(len(magnitudes))
            times = [round(row_seconds(row) * 1000) for row in own]
            longest_gap = max([longest_gap] + [b - a for a, b in zip(times, times[1:])])
        sys.stderr.write("slow disk: readings per board %s, longest gap between a board's rows "
                         "%d ms\n" % (counts, longest_gap))
        self.assertLessEqual(longest_gap, 250)

    def test_a_write_torn_by_a_power_cut_is_cut_back_by_the_restart(self):
        links = [self.board("tty%d" % i, rate=FULL_RATE).link for i in range(4)]
        logger = self.logger("--csv", self.csv, "--quiet", *links,
                             env=self.shimmed(TAVRIN_SHIM_TEAR_AT="30"))
        self.assertEqual(logger.wait(20), -signal.SIGKILL)
        with open(self.csv, "rb") as log:
            torn = log.read()
        self.assertFalse(torn.endswith(b"\n"), torn[-80:])
        whole = torn[:torn.rindex(b"\n") + 1]
        # The lock went with the killed process: the restart takes the file.
        logger = self.logger("--csv", self.csv, "--quiet", "--duration", "0.5", *links)
        self.assertEqual(logger.wait(10), 0, logger.stderr.read())
        with open(self.csv, "rb") as log:
            self.assertTrue(log.read().startswith(whole))
        rows = read_rows(self.csv)
        kept = whole.count(b"\n") - 1  # the header is no row
        self.assertGreater(kept, 4)
        self.assertEqual((rows[kept]["event"], rows[kept]["port"]), ("recovered", ""))
        self.assertEqual(sorted(events(rows[kept + 1:])), ["start"] * 4 + ["stop"] * 4)
        self.assertEqual(whole.count(HEADER.encode()), 1)


    def test_a_disk_that_fills_up_ends_the_run_on_a_whole_row(self):
        links = [self.board("tty%d" % i, rate=FULL_RATE).link for i in range(2)]
        logger = self.logger("--csv", self.csv, "--quiet", *links,
                             env=self.shimmed(TAVRIN_SHIM_FULL_AT="20"))
        self.assertEqual(logger.wait(10), 1)
        self.assertEqual(events(read_rows(self.csv)).count("start"), 2)  # whole rows only
        self.assertRegex(logger.stderr.read(),
                         r"^tavrin-log: %s: only \d+ of \d+ bytes written \(disk full\?\); "
                         r"the file ends with its last whole row; stopping\n" % re.escape(self.csv))

    def test_on_a_full_disk_nothing_is_shown_that_the_file_does_not_hold(self):
        links = [self.board("tty%d" % i, rate=FULL_RATE).link for i in range(2)]
        logger = self.logger("--csv", self.csv, *links, stdout=subprocess.PIPE,
                             env=self.shimmed(TAVRIN_SHIM_FULL_AT="20"))
        shown, _ = logger.communicate(timeout=10)
        self.assertEqual(logger.returncode, 1)
        rows = read_rows(self.csv)
        # One plain line a row: time, port, then the reading or the event.
        self.assertEqual([line.split(" ")[:2] for line in shown.splitlines()],
                         [[row["time"], row["port"]] for row in rows])
        self.assertNotIn(" stop", shown)

    def test_a_slow_file_open_stamps_no_burst_of_readings(self):
        link = self.board("tty0", rate=FULL_RATE, extra=["--wave", "sequence"]).link
        # The new file's header is its first write: three seconds of the board's frames wait.
        logger = self.logger("--csv", self.csv, "--quiet", link,
                             env=self.shimmed(TAVRIN_SHIM_STALL_AT="1:3000"))
        self.wait_rows(lambda rows: len(rows) > 100, "a second of readings", timeout=10)
        self.assertEqual(stop_logger(logger)[0], 0)
        times = [row_seconds(row) for row in read_rows(self.csv) if row["volts"]]
        # 96 frames a second: the first 96 readings take about a second, not a moment.
        self.assertGreater(times[95] - times[0], 0.8)

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--shim", required=True)
    options, rest = parser.parse_known_args()
    SHIM = options.shim
    sys.argv = [sys.argv[0]] + rest
    run_tests(__name__)
