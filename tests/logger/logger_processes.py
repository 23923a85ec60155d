"""The processes of the logger's tests and benchmark: virtual boards on
pseudo-terminals, each behind a stable link, and runs of the real tavrin-log;
plus a strict reader of the file the logger writes."""

import os
import queue
import re
import signal
import subprocess
import threading
import time

HEADER = "time,port,volts,range,event"
ROW = re.compile(
    r"^(?P<time>\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z),(?P<port>[^,\"]*),"
    r"(?:(?P<volts>-?\d+\.\d{3}),(?P<range>0-4V|0-40V|code-\d{1,3}),"
    r"|,,(?P<event>start|stop|checksum-error|port-lost|port-back|recovered))$")
REPLY_TIMEOUT = 10.0


class Board:
    """A virtual board under --control, its line linked at link."""

    def __init__(self, program, link, rate=0.0, log=None, extra=()):
        self.link = link
        self.log_path = log
        argv = [program, "--print-path", "--link", link, "--control", "--rate", str(rate)]
        if log:
            argv += ["--log", log]
        self.process = subprocess.Popen(
            argv + list(extra), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, encoding="utf-8", bufsize=1)
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.path = self._expect("ready ").split(" ", 1)[1]

    def _read(self):
        for line in self.process.stdout:
            self._lines.put(line.rstrip("\n"))
        self._lines.put(None)

    def _expect(self, prefix):
        deadline = time.monotonic() + REPLY_TIMEOUT
        while True:
            line = self._lines.get(timeout=max(0.01, deadline - time.monotonic()))
            if line is None:
                raise AssertionError("virtual board ended")
            if line.startswith("error"):
                raise AssertionError("virtual board: " + line)
            if line.startswith(prefix):
                return line

    def command(self, line):
        """Runs one control command; returns once it has taken effect."""
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        self._expect("ok")

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
                self.process.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait(5)
        self.process.stdout.close()


def start_logger(program, args, stdout=subprocess.DEVNULL):
    return subprocess.Popen([program] + list(args), stdout=stdout, stderr=subprocess.PIPE,
                            encoding="utf-8")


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


def read_rows(path):
    """The rows of a log file, as dicts; fails on anything that is not a whole row."""
    with open(path, "rb") as log:
        text = log.read().decode("ascii")
    assert text.startswith(HEADER + "\n"), "no header: %r" % text[:60]
    assert text.endswith("\n"), "torn last row: %r" % text[-60:]
    rows = []
    for line in text[len(HEADER) + 1:].splitlines():
        match = ROW.match(line)
        assert match, "not a row: %r" % line
        rows.append(match.groupdict())
    return rows


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def rows_so_far(path):
    """The whole rows of a file still being written (none yet if it is missing)."""
    try:
        with open(path, "rb") as log:
            text = log.read().decode("ascii")
    except FileNotFoundError:
        return []
    lines = text.split("\n")[1:-1]
    return [ROW.match(line).groupdict() for line in lines]
