"""The real tavrin-log on virtual boards: the rows of its file, several boards,
unplugs through a stable link, a torn file, exclusive opens, the first rows
after an open, and its errors."""

import fcntl
import os
import pty
import signal
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from logger_processes import (HEADER, LoggerCase, assert_usage_error,  # noqa: E402
                              check_closed_stdout, check_end_past_a_full_stdout,
                              check_replug_cycles, events, read_rows, read_terminal, readings,
                              rows_so_far, run_tests, stop_logger)

LOGGER = BOARD = None

# Frames the board's frame command cannot make (CRC-16/MODBUS over the first eight bytes).
MEASUREMENT_BAD_CHECKSUM = "1B 10 02 04 02 01 00 05 2D 70"  # good: 2C 71
OTHER_TYPE = "1B 10 03 04 02 01 00 05 FD 70"
OTHER_TYPE_BAD_CHECKSUM = "1B 10 03 04 09 09 09 09 4F F4"
MEASUREMENT_40V = "1B 10 02 04 14 01 9C 40 97 DD"  # +40.000 V, range 20

# (board command, the row it gives: (volts, range), an event, or None for none)
FRAME_TABLE = [
    ("frame 2 1 3200", ("3.200", "0-4V")),
    ("frame 20 0 12345", ("-12.345", "0-40V")),
    ("frame 2 0 0", ("-0.000", "0-4V")),  # a negative zero keeps its sign
    ("frame 7 1 1", ("0.001", "code-7")),
    ("frame 0 1 65535", ("65.535", "code-0")),
    ("raw " + MEASUREMENT_BAD_CHECKSUM, "checksum-error"),
    ("raw " + OTHER_TYPE, None),  # another type: no row
    ("raw " + OTHER_TYPE_BAD_CHECKSUM, "checksum-error"),
    ("raw " + MEASUREMENT_40V[:14], None),  # half a frame,
    ("raw " + MEASUREMENT_40V[15:], ("40.000", "0-40V")),  # then the rest
]


class LoggerTest(LoggerCase):
    def test_rows_for_a_table_of_frames(self):
        board = self.board("tty0")
        logger = self.logger("--csv", self.csv, board.link, stdout=subprocess.PIPE)
        self.wait_rows(lambda rows: events(rows) == ["start"], "the start row")
        for command, _ in FRAME_TABLE:
            board.command(command)
        expected = ["start"] + [row for _, row in FRAME_TABLE if row is not None]
        self.wait_rows(lambda rows: len(rows) == len(expected), "the table's rows")
        code, output = stop_logger(logger)
        self.assertEqual(code, 0)
        rows = read_rows(self.csv)
        self.assertEqual(
            [row["event"] or (row["volts"], row["range"]) for row in rows], expected + ["stop"])
        self.assertTrue(all(row["port"] == board.link for row in rows))
        self.assertEqual([row["time"] for row in rows], sorted(row["time"] for row in rows))
        # Piped, stdout has a plain line per record.
        output = output.splitlines()
        self.assertEqual(len(output), len(rows))
        self.assertTrue(output[1].endswith(board.link + " 3.200 V 0-4V"), output[1])

    def test_several_boards_in_one_file(self):
        boards = [self.board("tty%d" % i) for i in range(3)]
        logger = self.logger("--csv", self.csv, "--quiet", *[b.link for b in boards])
        self.wait_rows(lambda rows: events(rows).count("start") == 3, "three start rows")
        for n in range(20):
            for i, board in enumerate(boards):
                board.command("frame 2 1 %d" % (i * 1000 + n))
        self.wait_rows(lambda rows: len(rows) == 63, "every board's readings")
        self.assertEqual(stop_logger(logger, signal.SIGINT)[0], 0)
        rows = read_rows(self.csv)
        for i, board in enumerate(boards):
            self.assertEqual(readings(rows, board.link),
                             [("%d.%03d" % divmod(i * 1000 + n, 1000), "0-4V") for n in range(20)])
            self.assertEqual(events(rows, board.link), ["start", "stop"])

    def test_unplug_and_replug_through_the_link(self):
        pulled = self.board("by-id-pulled", rate=20)
        steady = self.board("by-id-steady", rate=20)
        logger = self.logger("--csv", self.csv, "--quiet", pulled.link, steady.link)
        self.wait_rows(lambda rows: len(readings(rows, pulled.link)) >= 5, "readings")
        check_replug_cycles(self, self.csv, pulled, pulled.link, steady.link, 5, timeout=5.0)
        self.assertEqual(stop_logger(logger)[0], 0)
        rows = read_rows(self.csv)
        self.assertEqual(events(rows, pulled.link),
                         ["start", "port-lost", "port-back", "port-lost", "port-back", "stop"])
        self.assertEqual(events(rows, steady.link), ["start", "stop"])

    def test_a_board_unplugged_at_the_stop(self):
        board = self.board("tty0", rate=20)
        logger = self.logger("--csv", self.csv, "--quiet", board.link)
        self.wait_rows(lambda rows: len(rows) > 3, "readings")
        board.command("unplug")
        self.wait_rows(lambda rows: "port-lost" in events(rows), "port-lost")
        self.assertEqual(stop_logger(logger)[0], 0)
        self.assertEqual(events(read_rows(self.csv)), ["start", "port-lost", "stop"])

    def test_a_torn_file_is_cut_back_and_noted(self):
        row = "2026-12-21T14:35:00.123Z,/dev/pts/9,1.000,0-4V,\n"
        with open(self.csv, "w") as log:
            log.write(HEADER + "\n" + row + row[:20])
        board = self.board("tty0", rate=20)
        logger = self.logger("--csv", self.csv, "--quiet", "--duration", "0.4", board.link)
        self.assertEqual(logger.wait(10), 0)
        rows = read_rows(self.csv)
        self.assertEqual(rows[0]["volts"], "1.000")
        self.assertEqual((rows[1]["event"], rows[1]["port"]), ("recovered", ""))
        self.assertEqual(events(rows[2:]), ["start", "stop"])
        self.assertGreater(len(rows), 5)

    def test_usage_errors_exit_with_2(self):
        for args in ([], ["--csv", self.csv], ["--frobnicate", "/dev/null"],
                     ["--duration", "soon", "/dev/null"], ["--sync-interval", "0", "/dev/null"],
                     ["--list", "/dev/null"]):
            assert_usage_error(
                self, subprocess.run([LOGGER] + args, capture_output=True, encoding="utf-8"))
        self.assertFalse(os.path.exists(self.csv))

    def test_open_errors_exit_with_1_and_write_nothing(self):
        board = self.board("tty0", rate=20)
        missing = os.path.join(self.dir.name, "ttyUSB7")
        result = subprocess.run([LOGGER, "--csv", self.csv, board.link, missing],
                                capture_output=True, encoding="utf-8", timeout=10)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith("tavrin-log: cannot open " + missing + ": "),
                        result.stderr)
        self.assertIn("\nserial ports that exist:\n", result.stderr)
        self.assertFalse(os.path.exists(self.csv))

        not_a_port = os.path.join(self.dir.name, "plain-file")
        open(not_a_port, "w").close()
        result = subprocess.run([LOGGER, not_a_port], capture_output=True, encoding="utf-8")
        self.assertEqual(result.returncode, 1)
        self.assertIn(not_a_port + ": not a serial port", result.stderr)

        unwritable = os.path.join(self.dir.name, "no-such-folder", "run.csv")
        foreign = os.path.join(self.dir.name, "other.csv")
        with open(foreign, "w") as other:
            other.write("name,value\n")
        for csv in (unwritable, foreign):
            result = subprocess.run([LOGGER, "--csv", csv, board.link],
                                    capture_output=True, encoding="utf-8", timeout=10)
            self.assertEqual(result.returncode, 1)
            self.assertIn("cannot append to " + csv + ": ", result.stderr)
            self.assertEqual(result.stdout, "")
        with open(foreign) as other:
            self.assertEqual(other.read(), "name,value\n")

    def test_one_logger_per_file_and_per_port(self):
        boards = [self.board("tty0", rate=20), self.board("tty1", rate=20)]
        first = self.logger("--csv", self.csv, "--quiet", boards[0].link)
        self.wait_rows(lambda rows: len(readings(rows, boards[0].link)) > 2, "readings")
        other_csv = os.path.join(self.dir.name, "other.csv")
        refused = [
            # the same file, another port
            (["--csv", self.csv, boards[1].link],
             "cannot append to %s: it is being written by another tavrin-log" % self.csv),
            # the same port, by the path its link points to
            (["--csv", other_csv, boards[1].link, boards[0].path],
             "cannot open %s: in use by another tavrin-log" % boards[0].path),
        ]
        for args, message in refused:
            result = subprocess.run([LOGGER] + args, capture_output=True, encoding="utf-8",
                                    timeout=10)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertTrue(result.stderr.startswith("tavrin-log: " + message + "\n"),
                            result.stderr)
        self.assertFalse(os.path.exists(other_csv))
        # One port twice on the command line, also as a link and its target.
        for ports in ([boards[1].link, boards[1].link], [boards[1].link, boards[1].path]):
            assert_usage_error(self, subprocess.run([LOGGER, "--csv", other_csv] + ports,
                                                    capture_output=True, encoding="utf-8"))
        self.assertEqual(stop_logger(first)[0], 0)
        rows = read_rows(self.csv)
        self.assertEqual(events(rows), ["start", "stop"])
        self.assertEqual({row["port"] for row in rows}, {boards[0].link})

    def test_a_port_name_that_is_not_utf8_is_written_as_valid_utf8(self):
        board = self.board("tty\udcff", rate=20)  # the byte 0xFF in the link's name
        logger = self.logger("--csv", self.csv, "--quiet", "--duration", "0.5", board.link)
        self.assertEqual(logger.wait(10), 0)
        rows = read_rows(self.csv)  # decoded strictly
        self.assertEqual({row["port"] for row in rows}, {os.path.join(self.dir.name, "tty\ufffd")})
        self.assertEqual(events(rows), ["start", "stop"])

    def test_frames_sent_before_the_open_are_not_recorded(self):
        # Without the discard, the second the board sent to no one came as one
        # burst of rows in one millisecond.
        board = self.board("tty0", rate=96)
        time.sleep(1.0)
        logger = self.logger("--csv", self.csv, "--quiet", board.link)
        self.wait_rows(lambda rows: len(readings(rows, board.link)) >= 48, "half a second's rows")
        self.assertEqual(stop_logger(logger)[0], 0)
        times = [row["time"] for row in read_rows(self.csv) if row["volts"]]
        self.assertLessEqual(max(times.count(t) for t in set(times)), 5)

    def test_a_closed_pipe_on_stdout_ends_only_the_output(self):
        board = self.board("tty0", rate=50)
        logger = self.logger("--csv", self.csv, board.link, stdout=subprocess.PIPE)
        logger.stdout.readline()
        logger.stdout.close()  # as `| head -1` does
        time.sleep(0.5)
        before = len(rows_so_far(self.csv))
        self.wait_rows(lambda rows: len(rows) > before + 10, "rows after the pipe closed")
        self.assertEqual(stop_logger(logger)[0], 0)
        self.assertEqual(events(read_rows(self.csv)), ["start", "stop"])

    def test_a_closed_stdout_ends_only_a_run_that_shows_its_readings_nowhere_else(self):
        board = self.board("tty0", rate=96)
        check_closed_stdout(
            self, lambda *args: self.logger(*args, board.link, stdout=subprocess.PIPE),
            self.csv, self.csv, signal.SIGTERM, timeout=5.0)

    def test_the_end_does_not_wait_on_a_stdout_nobody_reads(self):
        board = self.board("tty0", rate=96)
        check_end_past_a_full_stdout(
            self, lambda stdout: self.logger("--csv", self.csv, board.link, stdout=stdout),
            self.csv, signal.SIGTERM, timeout=5.0)

    def test_live_lines_fit_the_terminal(self):
        """Port, reading, range and state always; the other figures as they fit."""
        board = self.board("tty0", rate=20)
        figures = ["min ", "max ", "mean ", "frames ", "checksum errors "]
        for columns in (200, 80, 40):
            with self.subTest(columns=columns):
                last = self.last_live_line(board, columns)
                self.assertLessEqual(len(last), columns)
                shown = [figure in last for figure in figures]
                self.assertEqual(shown, sorted(shown, reverse=True), "not dropped from the right")
                if columns == 200:
                    self.assertTrue(all(shown), last)
                elif columns == 80:
                    self.assertFalse(shown[-1], last)
                    for part in (board.link, " V 0-4V ", "stopped"):
                        self.assertIn(part, last)
                else:  # narrower than the parts every line keeps: cut at the edge
                    self.assertEqual(len(last), columns)
                    self.assertTrue(last.startswith(board.link[:columns]), last)

    def last_live_line(self, board, columns):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        logger = self.logger("--duration", "0.6", board.link, stdout=slave)
        os.close(slave)
        self.assertEqual(logger.wait(10), 0)
        text = read_terminal(master).decode("ascii")
        return text.rsplit("\x1b[K", 1)[0].rsplit("\r", 1)[1]

    def test_live_status_lines_on_a_terminal(self):
        board = self.board("tty0", rate=20)
        master, slave = pty.openpty()
        logger = self.logger("--duration", "1", board.link, stdout=slave)
        os.close(slave)
        self.assertEqual(logger.wait(10), 0)
        output = read_terminal(master)
        text = output.decode("ascii")
        self.assertIn("\x1b[1A", text)  # rewritten in place
        last = text.rsplit("\x1b[K", 1)[0].rsplit("\r", 1)[1]
        for part in (board.link, " V 0-4V ", "min ", "max ", "mean ", "frames ",
                     "checksum errors    0", "stopped"):
            self.assertIn(part, last)


if __name__ == "__main__":
    run_tests(__name__)
