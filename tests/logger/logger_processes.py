"""The processes of the logger's tests and benchmark: virtual boards (from
tests/tools/board_process.py) and runs of the real tavrin-log; plus a strict
reader of the file the logger writes and of what it shows on a terminal."""

import argparse
import calendar
import fcntl
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from board_process import Board  # noqa: E402,F401

HEADER = "time,port,volts,range,event"
ROW = re.compile(
    r"^(?P<time>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z),(?P<port>[^,\"]*),"
    r"(?:(?P<volts>-?\d+\.\d{3}),(?P<range>0-4V|0-40V|code-\d{1,3}),"
    r"(?P<alarm>alarm-low|alarm-high|alarm-clear)?"
    r"|,(?P<dropped>[1-9]\d*)?,"
    r"(?P<event>start|stop|checksum-error|port-lost|port-back|recovered|overrun))$")


def row_of(match):
    """A row as a dict: an alarm, which carries its reading's volts and range, is
    its event."""
    row = match.groupdict()
    row["event"] = row["event"] or row.pop("alarm") or ""
    row.pop("alarm", None)
    return row


def events(rows, port=None):
    return [row["event"] for row in rows if row["event"] and (port is None or row["port"] == port)]


def readings(rows, port):
    return [(row["volts"], row["range"]) for row in rows
            if row["port"] == port and row["volts"] and not row["event"]]


def row_seconds(row):
    """The row's time in seconds since the epoch."""
    whole, millis = row["time"][:-1].split(".")
    return calendar.timegm(time.strptime(whole, "%Y-%m-%dT%H:%M:%S")) + int(millis) / 1000


def start_logger(program, args, stdout=subprocess.DEVNULL, env=None):
    return subprocess.Popen([program] + list(args), stdout=stdout, stderr=subprocess.PIPE,
                            encoding="utf-8", env=env)


def stop_logger(process, sig=signal.SIGTERM, timeout=10.0):
    """Asks for a clean stop; returns the exit code and what it wrote on stdout."""
    process.send_signal(sig)
    try:
        output, _ = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        raise AssertionError("tavrin-log did not stop on %s" % sig.name)
    return process.returncode, output


def context_switches(pid):
    """Every thread's voluntary and involuntary context switches so far: each is
    a wake-up of the process, or a thread put aside for another."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total


def read_rows(path):
    """The rows of a log file, as dicts; fails on anything that is not a whole row."""
    with open(path, "rb") as log:
        text = log.read().decode("utf-8")  # strictly: the file is valid UTF-8
    assert text.startswith(HEADER + "\n"), "no header: %r" % text[:60]
    assert text.endswith("\n"), "torn last row: %r" % text[-60:]
    rows = []
    for line in text[len(HEADER) + 1:].splitlines():
        match = ROW.match(line)
        assert match, "not a row: %r" % line
        rows.append(row_of(match))
    return rows


def wait_until(condition, timeout, what, seen=None):
    """condition()'s first true result within timeout; a failure names what
    was awaited and, when seen is given, what seen() gives by then."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what + ("; " + seen() if seen else ""))


def last_rows(csv, count=8):
    """The file's last whole rows, for a failure's message."""
    return "the file's last rows: %r" % [
        " ".join(filter(None, (row["port"], row["volts"], row["event"])))
        for row in rows_so_far(csv)[-count:]]


def rows_so_far(path):
    """The whole rows of a file still being written (none yet if it is missing)."""
    try:
        with open(path, "rb") as log:
            text = log.read().decode("utf-8")
    except FileNotFoundError:
        return []
    lines = text.split("\n")[1:-1]
    return [row_of(ROW.match(line)) for line in lines]


def read_terminal(master):
    """All that was written on the pseudo-terminal of master until the last
    holder of its other end closed it; closes master."""
    output = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: no holder is left
            break
        if not chunk:
            break
        output += chunk
    os.close(master)
    return output


def assert_usage_error(test, result):
    """A finished run refused its command line: exit code 2, one line naming the
    fault and one pointing to --help (not the whole help, which would scroll the
    fault away), and nothing on stdout."""
    test.assertEqual(result.returncode, 2, result.args)
    lines = result.stderr.replace("\r\n", "\n").split("\n")
    test.assertEqual(len(lines), 3, result.stderr)
    test.assertTrue(lines[0].startswith("tavrin-log: "), result.stderr)
    test.assertEqual(lines[1:], ["Run with --help for more information.", ""])
    test.assertEqual(result.stdout, "")


def check_closed_stdout(test, start, csv, csv_arg, stop_signal, timeout):
    """`| head -3`: without a file the run ends (exit 0, nothing said); with one
    (csv, named csv_arg on the command line) it records on, and stderr says once
    that the status output has ended. start(*args) starts the logger with these
    options on a board at the full rate, its stdout a pipe."""
    for args, records_on in (([], False), (["--csv", csv_arg], True)):
        with test.subTest(args=args):
            logger = start(*args)
            for _ in range(3):
                logger.stdout.readline()
            logger.stdout.close()
            if records_on:
                wait_until(lambda: len(rows_so_far(csv)) > 150, timeout, "rows after the close")
                logger.send_signal(stop_signal)
            test.assertEqual(logger.wait(timeout), 0)
            test.assertEqual(logger.stderr.read(), "tavrin-log: the status output has ended "
                             "(stdout was closed); recording goes on\n" if records_on else "")
    test.assertEqual(events(read_rows(csv)), ["start", "stop"])


def check_end_past_a_full_stdout(test, start, csv, stop_signal, timeout):
    """A stdout pipe nobody reads, full within a second: the rows go on, and a
    stop ends the run within timeout, its stop row written. start(stdout) starts
    the logger writing into csv on a board at the full rate."""
    reader, writer = os.pipe()
    fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)
    logger = start(writer)
    os.close(writer)
    try:
        wait_until(lambda: len(rows_so_far(csv)) > 200, timeout, "rows past a full pipe")
        test.assertEqual(stop_logger(logger, stop_signal, timeout=timeout)[0], 0)
    finally:
        os.close(reader)
    test.assertEqual(events(read_rows(csv)), ["start", "stop"])


def check_replug_cycles(test, csv, board, pulled, steady, steady_least, timeout):
    """Unplugs board, whose rows in csv name it pulled, and plugs it back, twice.
    Each unplug gives one port-lost; each plug a reading within a second with
    port-back the board's only event, while the board whose rows name it steady
    went on with more than steady_least readings meanwhile."""
    def wait_rows(condition, what):
        return wait_until(lambda: condition(rows_so_far(csv)), timeout, what,
                          lambda: last_rows(csv))

    for cycle in range(2):
        board.command("unplug")
        wait_rows(lambda rows: events(rows, pulled).count("port-lost") == cycle + 1, "port-lost")
        lost_at = len(rows_so_far(csv))
        time.sleep(0.7)
        board.command("plug")
        plugged = time.monotonic()
        rows = wait_rows(lambda rows: len(readings(rows[lost_at:], pulled)) > 0 and rows,
                         "a reading after the re-plug")
        test.assertLess(time.monotonic() - plugged, 1.0)
        after = rows[lost_at:]
        test.assertEqual(events(after, pulled), ["port-back"])
        test.assertGreater(len(readings(after, steady)), steady_least)


class LoggerCase(unittest.TestCase):
    """A test's folder and file (self.csv), and the boards and loggers it started,
    all ended after it."""
    LOGGER = BOARD = None  # the programs, set by run_tests

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="tavrin-log-test-")
        self.csv = os.path.join(self.dir.name, "run.csv")
        self.boards = []
        self.loggers = []

    def tearDown(self):
        for process in self.loggers:
            if process.poll() is None:
                process.kill()
            process.wait()
            for stream in (process.stdout, process.stderr):
                if stream:
                    stream.close()
        for board in self.boards:
            board.close()
        self.dir.cleanup()

    def board(self, name, **options):
        board = Board(self.BOARD, os.path.join(self.dir.name, name), **options)
        self.boards.append(board)
        return board

    def logger(self, *args, **options):
        process = start_logger(self.LOGGER, args, **options)
        self.loggers.append(process)
        return process

    def wait_rows(self, condition, what, timeout=5.0):
        return wait_until(lambda: condition(rows_so_far(self.csv)), timeout, what)


def run_tests(module):
    """Runs the tests of module (its __name__) with its LOGGER and BOARD set from
    --logger and --board; other arguments go to unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--logger", required=True)
    parser.add_argument("--board", required=True)
    options, rest = parser.parse_known_args()
    sys.modules[module].LOGGER, sys.modules[module].BOARD = options.logger, options.board
    LoggerCase.LOGGER, LoggerCase.BOARD = options.logger, options.board
    unittest.main(module=module, argv=[sys.argv[0]] + rest)
