"""The real tavrin-log at rest: silent boards cost it no wake-ups, and a stop
ends a run at once on any port, one whose reads never time out too."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from logger_processes import (LoggerCase, context_switches, events, read_rows,  # noqa: E402
                              run_tests, stop_logger)


class IdleTest(LoggerCase):
    def test_a_stop_ends_a_run_at_once_on_a_port_whose_reads_never_time_out(self):
        # A pty's master takes the terminal settings but ignores their read time-out.
        logger = self.logger("--csv", self.csv, "--quiet", "/dev/ptmx")
        self.wait_rows(lambda rows: events(rows) == ["start"], "the start row")
        stopped = time.monotonic()
        self.assertEqual(stop_logger(logger, timeout=5)[0], 0)
        self.assertLess(time.monotonic() - stopped, 1.0)
        self.assertEqual(events(read_rows(self.csv)), ["start", "stop"])

    def test_eight_silent_boards_wake_the_logger_at_most_twice_a_second(self):
        # With --every too, once no interval holds a reading still to be averaged.
        for name, options in (("every reading", []), ("means", ["--every", "1"])):
            with self.subTest(name):
                self.csv = os.path.join(self.dir.name, name.replace(" ", "-") + ".csv")
                links = [self.board("%s-tty%d" % (name[0], i)).link for i in range(8)]
                logger = self.logger("--csv", self.csv, "--quiet", *options, *links)
                self.wait_rows(lambda rows: events(rows).count("start") == 8, "eight start rows")
                time.sleep(1.5)  # past the file's sync after the start rows
                before, started = context_switches(logger.pid), time.monotonic()
                time.sleep(3.0)
                wakeups = (context_switches(logger.pid) - before) / (time.monotonic() - started)
                sys.stderr.write("silent run of 8 boards, %s: %.1f wake-ups a second\n"
                                 % (name, wakeups))
                self.assertLessEqual(wakeups, 2.0)
                self.assertEqual(stop_logger(logger)[0], 0)


if __name__ == "__main__":
    run_tests(__name__)
