"""The real tavrin-log.exe under Wine on virtual boards, each board's line
behind a stable link that a COM port of the prefix maps: the rows of its file
(alike byte for byte with the Linux build's), unplugs with the COM mapping kept,
its errors and exit codes, --list, and view.

Run by CTest with the Wine environment of scripts/wine-env.sh exported:
  python3 logger_windows_test.py --logger tavrin-log.exe --native-logger tavrin-log \
      --board virtual_board
"""

import argparse
import fcntl
import json
import os
import pty
import random
import re
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "logger"))
sys.path.insert(0, HERE)
from logger_e2e_test import FRAME_TABLE  # noqa: E402
from logger_long_runs_test import check_every_means, check_hourly_files, hour_ahead  # noqa: E402
from logger_processes import (HEADER, assert_usage_error, check_closed_stdout,  # noqa: E402
                              check_end_past_a_full_stdout, check_replug_cycles, events,
                              read_rows, read_terminal, readings, rows_so_far, start_logger,
                              stop_logger, wait_until)
from wine_boards import ComBoard, windows_path  # noqa: E402

PATHS = argparse.Namespace()
# COM40 and up for the boards of these tests, COM48 for the page's; COM49 has no device.
FIRST_PORT = 40
MISSING_PORT = "COM49"
PAGE_PORT = 48


def without_times_and_ports(path):
    """The file's bytes with each row's time and port blanked."""
    with open(path, "rb") as log:
        header, *rows = log.read().split(b"\n")
    return b"\n".join([header] + [b",".join([b"T", b"P"] + row.split(b",")[2:]) if row else row
                                  for row in rows])


class WindowsLoggerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="tavrin-log-win-test-")
        self.addCleanup(self.dir.cleanup)
        self.csv = os.path.join(self.dir.name, "run.csv")
        self.next_port = FIRST_PORT

    def board(self, **options):
        board = ComBoard(PATHS.board, self.dir.name, self.next_port, **options)
        self.next_port += 1
        self.addCleanup(board.close)
        return board

    def logger(self, *args, stdout=subprocess.DEVNULL):
        return self.started(start_logger("wine", [PATHS.logger, *args], stdout=stdout))

    def started(self, process):
        def end():
            if process.poll() is None:
                process.kill()
            if process.stderr.closed:  # already collected by the test
                process.wait()
            else:
                process.communicate()
        self.addCleanup(end)
        return process

    def run_logger(self, *args):
        return subprocess.run(["wine", PATHS.logger, *args], capture_output=True, timeout=60,
                              encoding="utf-8", errors="replace")

    def wait_rows(self, csv, condition, what, timeout=10.0):
        return wait_until(lambda: condition(rows_so_far(csv)), timeout, what)

    def test_rows_for_a_table_of_frames_as_the_linux_build_writes_them(self):
        windows_board, linux_board = self.board(), self.board()
        linux_csv = os.path.join(self.dir.name, "linux.csv")
        windows = self.logger("--csv", windows_path(self.csv), windows_board.com,
                              stdout=subprocess.PIPE)
        linux = self.started(start_logger(PATHS.native_logger,
                                          ["--csv", linux_csv, "--quiet", linux_board.link]))
        for csv in (self.csv, linux_csv):
            self.wait_rows(csv, lambda rows: events(rows) == ["start"], "the start row")
        for command, _ in FRAME_TABLE:
            windows_board.command(command)
            linux_board.command(command)
        expected = ["start"] + [row for _, row in FRAME_TABLE if row is not None]
        for csv in (self.csv, linux_csv):
            self.wait_rows(csv, lambda rows: len(rows) == len(expected), "the table's rows")
        # Ctrl-C: Wine hands SIGINT to the console's control handler.
        code, output = stop_logger(windows, signal.SIGINT, timeout=20)
        self.assertEqual(code, 0)
        self.assertEqual(stop_logger(linux, signal.SIGINT)[0], 0)

        rows = read_rows(self.csv)
        self.assertEqual([row["event"] or (row["volts"], row["range"]) for row in rows],
                         expected + ["stop"])
        self.assertTrue(all(row["port"] == windows_board.com for row in rows))
        self.assertEqual(without_times_and_ports(self.csv), without_times_and_ports(linux_csv))
        # Piped, stdout has a plain line per record.
        output = output.splitlines()
        self.assertEqual(len(output), len(rows))
        self.assertTrue(output[1].endswith(windows_board.com + " 3.200 V 0-4V"), output[1])

    def test_unplug_and_replug_with_the_com_mapping_kept(self):
        pulled, steady = self.board(rate=20), self.board(rate=20)
        mapped_to = os.readlink(pulled.mapping)
        logger = self.logger("--csv", windows_path(self.csv), "--quiet", pulled.com, steady.com)
        self.wait_rows(self.csv, lambda rows: len(readings(rows, pulled.com)) >= 5, "readings")
        check_replug_cycles(self, self.csv, pulled, pulled.com, steady.com, 10, timeout=10.0)
        self.assertEqual(os.readlink(pulled.mapping), mapped_to)
        self.assertEqual(stop_logger(logger, signal.SIGINT, timeout=20)[0], 0)
        rows = read_rows(self.csv)
        self.assertEqual(events(rows, pulled.com),
                         ["start", "port-lost", "port-back", "port-lost", "port-back", "stop"])
        self.assertEqual(events(rows, steady.com), ["start", "stop"])

    def test_torn_file_recovered_then_kill_9_and_restarts_append(self):
        row = "2026-12-21T14:35:00.123Z,COM9,1.000,0-4V,\n"
        with open(self.csv, "w") as log:
            log.write(HEADER + "\n" + row + row[:20])
        boards = [self.board(rate=96, extra=["--wave", "sine"]) for _ in range(2)]
        ports = [board.com for board in boards]
        rng = random.Random(12)
        for run in range(1, 5):
            logger = self.logger("--csv", windows_path(self.csv), "--quiet", *ports)
            self.wait_rows(self.csv, lambda rows: events(rows).count("start") >= 2 * run, "starts")
            time.sleep(rng.uniform(0.0, 0.5))
            logger.kill()
            logger.communicate()
            rows = read_rows(self.csv)  # whole rows, every time
            self.assertEqual(events(rows).count("start"), 2 * run)
        self.assertEqual(rows[0]["volts"], "1.000")
        self.assertEqual((rows[1]["event"], rows[1]["port"]), ("recovered", ""))
        logger = self.logger("--csv", windows_path(self.csv), "--quiet", "--duration", "0.5", *ports)
        self.assertEqual(logger.wait(20), 0)
        rows = read_rows(self.csv)
        with open(self.csv) as log:
            self.assertEqual(log.read().count(HEADER), 1)
        last_run = rows[[i for i, row in enumerate(rows) if row["event"] == "start"][-2]:]
        self.assertEqual(sorted(events(last_run)), ["start"] * 2 + ["stop"] * 2)
        self.assertEqual(events(rows).count("recovered"), 1)

    def test_usage_errors_exit_with_2(self):
        for args in ([], ["--csv", windows_path(self.csv)], ["--frobnicate", "COM1"],
                     ["--duration", "soon", "COM1"], ["--list", "COM1"], ["COM1\x1b[2J"],
                     ["COM%d" % n for n in range(1, 258)], ["--high", "3.0005", "COM1"],
                     ["--csv", "", "COM1"], ["view", "a.csv", "a.csv"]):
            with self.subTest(args=args):
                assert_usage_error(self, self.run_logger(*args))
        self.assertFalse(os.path.exists(self.csv))
        # No TLS and no logins in this build: refused before any file is read.
        refused = self.run_logger("--serve", "0", "--web-config", "web.yml", "COM1")
        assert_usage_error(self, refused)
        self.assertIn("web.yml: TLS and logins are not in the Windows build", refused.stderr)

    def test_mqtt_is_a_usage_error_that_points_to_the_guide(self):
        result = self.run_logger("--mqtt", "mqtt://127.0.0.1", "COM1")
        assert_usage_error(self, result)
        self.assertIn("MQTT is not available in tavrin-log.exe", result.stderr)
        self.assertIn("README.txt", result.stderr)

    def test_open_errors_in_the_users_terms_exit_with_1_and_write_nothing(self):
        board = self.board(rate=20)
        for typed in (MISSING_PORT, MISSING_PORT.lower() + ":"):
            with self.subTest(typed=typed):
                result = self.run_logger("--csv", windows_path(self.csv), board.com, typed)
                self.assertEqual(result.returncode, 1)
                listed = re.fullmatch(r"tavrin-log: there is no port %s \(ports here: ((?:COM\d+, )*COM\d+)\)\n"
                                      % MISSING_PORT, result.stderr)
                self.assertIsNotNone(listed, result.stderr)
                self.assertIn(board.com, listed.group(1).split(", "))
        self.assertFalse(os.path.exists(self.csv))

        missing_folder = os.path.join(self.dir.name, "no-such-folder")
        unwritable = windows_path(os.path.join(missing_folder, "run.csv"))
        for csv, message in ((unwritable, "there is no folder " + windows_path(missing_folder)),
                             (windows_path(self.dir.name), "it is a folder; --csv names a file")):
            with self.subTest(csv=csv):
                result = self.run_logger("--csv", csv, board.com)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, "tavrin-log: cannot append to %s: %s\n" % (csv, message)))
                self.assertEqual(result.stdout, "")

    def test_a_port_in_any_spelling_is_written_as_com_n(self):
        boards = [self.board(rate=20) for _ in range(3)]
        typed = [boards[0].com.lower(), boards[1].com + ":", "\\\\.\\" + boards[2].com.lower()]
        result = self.run_logger("--csv", windows_path(self.csv), "--duration", "1", "--quiet", *typed)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted({row["port"] for row in read_rows(self.csv)}), sorted(b.com for b in boards))

    def test_slash_question_mark_prints_the_help(self):
        result = self.run_logger("/?")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("--csv", result.stdout)

    def test_a_device_as_the_file_is_refused(self):
        board = self.board(rate=20)
        result = self.run_logger("--csv", "NUL", "--duration", "5", board.com)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "tavrin-log: cannot append to NUL: it is not a file on a disk\n"))

    def test_a_closed_stdout_ends_only_a_run_that_shows_its_readings_nowhere_else(self):
        board = self.board(rate=96)
        # Ctrl-C: Wine hands SIGINT to the console's control handler.
        check_closed_stdout(
            self, lambda *args: self.logger(*args, board.com, stdout=subprocess.PIPE),
            self.csv, windows_path(self.csv), signal.SIGINT, timeout=20.0)

    def test_one_logger_per_port_and_per_file(self):
        # Wine's serial driver lets a second open of a COM port through; the
        # loggers refuse each other, by the port's name in any of its forms.
        boards = [self.board(rate=20), self.board(rate=20)]
        first = self.logger("--csv", windows_path(self.csv), "--quiet", boards[0].com)
        self.wait_rows(self.csv, lambda rows: len(readings(rows, boards[0].com)) > 2, "readings")
        other_csv = windows_path(os.path.join(self.dir.name, "other.csv"))
        for args, message in (
                (["--csv", other_csv, "\\\\.\\" + boards[0].com.lower()],
                 "cannot open %s: in use by another tavrin-log" % boards[0].com),
                (["--csv", windows_path(self.csv), boards[1].com],
                 "cannot append to %s: it is being written by another tavrin-log"
                 % windows_path(self.csv))):
            with self.subTest(args=args):
                result = self.run_logger(*args)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stderr.startswith("tavrin-log: " + message), result.stderr)
        assert_usage_error(self, self.run_logger(boards[1].com, "\\\\.\\" + boards[1].com))
        self.assertEqual(stop_logger(first, signal.SIGINT, timeout=20)[0], 0)
        self.assertEqual(events(read_rows(self.csv)), ["start", "stop"])

    def test_closing_its_console_window_writes_the_stop_rows(self):
        # Its own console window, as a double click gives it: start opens one,
        # captioned with the program's path.
        board = self.board(rate=20)
        logger = self.started(subprocess.Popen(
            ["wine", "start", "/wait", "/unix", PATHS.logger, "--csv", windows_path(self.csv), board.com],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, encoding="utf-8", errors="replace"))
        self.wait_rows(self.csv, lambda rows: len(readings(rows, board.com)) > 2, "readings")
        closed = subprocess.run(["wine", PATHS.close_window, windows_path(os.path.abspath(PATHS.logger))],
                                capture_output=True, encoding="utf-8", errors="replace", timeout=30)
        self.assertEqual(closed.returncode, 0, closed.stderr)
        self.assertEqual(logger.wait(20), 0)
        self.assertEqual(events(read_rows(self.csv)), ["start", "stop"])

    def test_the_end_does_not_wait_on_a_stdout_nobody_reads(self):
        board = self.board(rate=96)
        check_end_past_a_full_stdout(
            self, lambda stdout: self.logger("--csv", windows_path(self.csv), board.com,
                                             stdout=stdout),
            self.csv, signal.SIGINT, timeout=20.0)

    def test_live_status_lines_on_a_console_fit_its_width(self):
        board = self.board(rate=20)
        for columns in (200, 80):
            with self.subTest(columns=columns):
                last = self.last_live_line(board, columns)
                self.assertLessEqual(len(last.rstrip()), columns)
                for part in (" V 0-4V ", "stopped", "min "):
                    self.assertIn(part, last)
                for part in ("max ", "mean ", "frames ", "checksum errors    0"):
                    self.assertEqual(part in last, columns == 200, last)

    def last_live_line(self, board, columns):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, columns, 0, 0))
        # On a terminal Wine gives the program a console as wide as the terminal,
        # which it draws on the terminal with ANSI sequences of its own.
        logger = self.logger("--duration", "1", board.com, stdout=slave)
        os.close(slave)
        output = read_terminal(master)
        self.assertEqual(logger.wait(10), 0)
        shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|[\r\n]", "", output.decode("ascii"))
        self.assertNotIn("\x1b", shown, "an escape sequence shown as text")
        return shown[shown.rindex(board.com):]

    def test_list_holds_the_mapped_ports(self):
        board = self.board()
        result = self.run_logger("--list")
        self.assertEqual(result.returncode, 0)
        listed = [line.split()[0] for line in result.stdout.splitlines()]
        self.assertIn(board.com, listed)
        self.assertNotIn(MISSING_PORT, listed)

    def test_every_writes_the_exact_means_of_a_known_stream(self):
        board = self.board()
        logger = self.logger("--csv", windows_path(self.csv), "--quiet", "--every", "1", board.com)
        check_every_means(self, board, logger, self.csv, timeout=10.0, stop=signal.SIGINT)

    def test_an_alarm_runs_its_command_through_cmd_then_stops_the_run(self):
        board = self.board()
        events_file = os.path.join(self.dir.name, "events.txt")
        command = ("echo %TAVRIN_EVENT% %TAVRIN_PORT% %TAVRIN_VOLTS% %TAVRIN_RANGE%>> " +
                   windows_path(events_file) + " & exit /b 3")
        logger = self.logger("--csv", windows_path(self.csv), "--quiet", "--low", "10",
                             "--high", board.com + "=12", "--on-alarm", command, "--stop-on-alarm",
                             board.com)
        self.wait_rows(self.csv, lambda rows: "start" in events(rows), "the start row")
        board.command("frame 20 1 11000")
        board.command("frame 20 1 12500")
        _, stderr = logger.communicate(timeout=30)
        self.assertEqual(logger.returncode, 0, stderr)
        rows = read_rows(self.csv)
        self.assertEqual([(row["event"], row["volts"]) for row in rows if row["event"]],
                         [("start", None), ("alarm-high", "12.500"), ("stop", None)])
        with open(events_file) as text:
            self.assertEqual(text.read().split(), ["alarm-high", board.com, "12.500", "0-40V"])
        self.assertIn(board.com + ": --on-alarm for alarm-high at ", stderr)
        self.assertIn(" exited with code 3", stderr)

    def test_hourly_files_change_at_the_hour(self):
        board = self.board(rate=50, extra=["--wave", "sequence"])
        folder = os.path.join(self.dir.name, "hourly")
        os.mkdir(folder)
        env, hour = hour_ahead(4.0)  # Wine takes a while to start
        name = windows_path(os.path.join(folder, "run-%Y%m%d%H.csv"))
        check_hourly_files(self, folder, hour, lambda: subprocess.run(
            ["wine", PATHS.logger, "--csv", name, "--quiet", "--duration", "8", board.com],
            env=env, timeout=60).returncode)


class WindowsPageTest(unittest.TestCase):
    """The page and the metrics of tavrin-log.exe, served under Wine."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="tavrin-log-win-page-")
        self.addCleanup(self.dir.cleanup)
        self.board = ComBoard(PATHS.board, self.dir.name, PAGE_PORT)
        self.addCleanup(self.board.close)
        self.logger = start_logger("wine", [PATHS.logger, "--quiet", "--serve", "127.0.0.1:0",
                                            "--low", "3", self.board.com])
        self.addCleanup(self.stop)
        line = ""
        while "the page is at " not in line:
            line = self.logger.stderr.readline()
            self.assertTrue(line, "tavrin-log.exe ended before serving")
        self.url = line.split("the page is at ", 1)[1].strip()
        # The server starts before the port opens, which discards what came before.
        wait_until(self.board_listed, 20, "the board's start in /api/status")
        self.board.command("frame 2 1 3200")

    def stop(self):
        if self.logger.poll() is None:
            stop_logger(self.logger, signal.SIGINT, timeout=20)

    def test_page_in_the_browser_shows_the_reading(self):
        shown = subprocess.run(["node", os.path.join(HERE, "page_shows.mjs"), self.url,
                                self.board.com, "3.200 V"], capture_output=True, timeout=120,
                               encoding="utf-8")
        self.assertEqual(shown.returncode, 0, shown.stderr)

    def test_an_alarm_on_the_card_and_in_the_metrics(self):
        wait_until(lambda: self.reading_in(self.metrics()), 10, "the reading in /metrics")
        self.board.command("frame 2 1 2500")
        alarm = f'tavrin_alarm{{port="{self.board.com}",kind="low"}} 1\n'.encode()
        metrics = wait_until(lambda: alarm in self.metrics() and self.metrics(), 10,
                             "the alarm in /metrics")
        self.assertIn(f'tavrin_alarm_limit_volts{{port="{self.board.com}",kind="low"}} 3.000\n'
                      .encode(), metrics)
        shown = subprocess.run(["node", os.path.join(HERE, "page_shows.mjs"), self.url,
                                self.board.com, "低压报警 ALARM LOW · 自 since ", "alarm"],
                               capture_output=True, timeout=120, encoding="utf-8")
        self.assertEqual(shown.returncode, 0, shown.stderr)

    def test_promtool_accepts_the_metrics(self):
        metrics = wait_until(lambda: self.reading_in(self.metrics()), 10, "the reading in /metrics")
        check = subprocess.run(["promtool", "check", "metrics"], input=metrics,
                               capture_output=True, timeout=30)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_a_second_logger_on_the_same_page_port_says_why(self):
        port = self.url.rstrip("/").rsplit(":", 1)[1]
        second = subprocess.run(["wine", PATHS.logger, "--quiet", "--serve", "127.0.0.1:" + port, MISSING_PORT],
                                capture_output=True, timeout=60, encoding="utf-8", errors="replace")
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn("cannot serve on 127.0.0.1:%s: the port is already in use" % port, second.stderr)

    def metrics(self):
        with urllib.request.urlopen(self.url.rstrip("/") + "/metrics", timeout=10) as response:
            return response.read()

    def board_listed(self):
        with urllib.request.urlopen(self.url.rstrip("/") + "/api/status", timeout=10) as response:
            return any(board["port"] == self.board.com
                       for board in json.load(response)["boards"])

    def reading_in(self, metrics):
        line = f'tavrin_reading_volts{{port="{self.board.com}"}} 3.200\n'.encode()
        return metrics if line in metrics else None


class WindowsViewTest(unittest.TestCase):
    """tavrin-log.exe view under Wine: its refusals, and a log re-saved by a
    Windows editor shown as one run with another file."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="tavrin-log-win-view-")
        self.addCleanup(self.dir.cleanup)

    def write(self, name, content):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as out:
            out.write(content)
        return windows_path(path)

    def run_logger(self, *args):
        return subprocess.run(["wine", PATHS.logger, *args], capture_output=True, timeout=60,
                              encoding="utf-8", errors="replace")

    def test_refusals(self):
        log = self.write("good.csv", (HEADER + "\n").encode())
        foreign = self.write("other.csv", b"name,value\r\n1,2\r\n")
        missing = windows_path(os.path.join(self.dir.name, "missing.csv"))
        for args, message in [
                ([foreign], foreign + ': not a log of tavrin-log (its first line is not "' + HEADER + '")'),
                ([log, missing], missing + ": "),
                ([MISSING_PORT], MISSING_PORT + ": ")]:
            with self.subTest(args=args):
                result = self.run_logger("view", *args)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith("tavrin-log: cannot view " + message),
                                result.stderr)
        for args in (["--duration", "5", "view", log], ["view", log, "--duration", "5"], ["view"]):
            with self.subTest(args=args):
                assert_usage_error(self, self.run_logger(*args))

    def test_a_resaved_log_and_another_file_shown_as_one_run(self):
        first = "2026-12-21T14:35:00.000Z,COM5,1.000,0-4V,\n2026-12-21T14:35:02.000Z,COM5,,,stop\n"
        resaved = self.write("board-a.csv", b"\xef\xbb\xbf" + (HEADER + "\n" + first).replace("\n", "\r\n").encode())
        other = self.write("board-b.csv", (HEADER + "\n2026-12-21T14:34:59.000Z,COM6,2.000,0-4V,\n").encode())
        viewer = start_logger("wine", [PATHS.logger, "view", resaved, other, "--serve", "127.0.0.1:0"])
        self.addCleanup(lambda: viewer.poll() is None and stop_logger(viewer, signal.SIGINT, timeout=20))
        told = []
        while not told or "the page is at " not in told[-1]:
            told.append(viewer.stderr.readline())
            self.assertTrue(told[-1], "tavrin-log.exe ended before serving: %r" % told)
        self.assertIn("tavrin-log: %s: 2 rows\n" % resaved, told)
        url = told[-1].split("the page is at ", 1)[1].strip()
        with urllib.request.urlopen(url + "api/status", timeout=10) as response:
            status = json.loads(response.read())
        # COM6's reading is the earlier: its board comes first.
        self.assertEqual([(b["port"], b["frames"], b["state"]) for b in status["boards"]],
                         [("COM6", 1, "up"), ("COM5", 1, "stopped")])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--logger", required=True, help="tavrin-log.exe")
    parser.add_argument("--native-logger", required=True, help="the Linux build's tavrin-log")
    parser.add_argument("--board", required=True)
    parser.add_argument("--close-window", required=True, help="close_window.exe")
    known, rest = parser.parse_known_args()
    vars(PATHS).update(vars(known))
    for path in (known.logger, known.native_logger, known.board, known.close_window):
        if not os.path.isfile(path):
            sys.exit(f"{path} does not exist: build it first")
    if "WINEPREFIX" not in os.environ:
        sys.exit("WINEPREFIX is not set: source scripts/wine-env.sh first")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
