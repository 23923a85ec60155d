"""The processes of one end-to-end test: the virtual board, Tavrin.exe and the
test driver, each started by the harness, spoken to by lines, and always ended
by the harness itself (only its own processes: the wineserver is shared)."""

import os
import queue
import subprocess
import sys
import threading
import time

REPLY_TIMEOUT = 15.0
STOP_TIMEOUT = 5.0


class ProcessError(AssertionError):
    """A child process answered with an error, or not in time."""


def _unescape(field):
    out, chars = [], iter(field)
    for c in chars:
        if c == "\\":
            c = {"t": "\t", "r": "\r", "n": "\n"}.get(next(chars, ""), "\\")
        out.append(c)
    return "".join(out)


def _end(process):
    """Ends one child: first by asking (its stdin closes), then by force."""
    if process.poll() is None:
        try:
            process.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(STOP_TIMEOUT)


class LineChannel:
    """A child process whose stdout is read line by line, with bounded waits."""

    def __init__(self, argv, name):
        self.name = name
        self.process = subprocess.Popen(
            argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            encoding="utf-8", errors="replace", bufsize=1)
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        with self.process.stdout:
            for line in self.process.stdout:
                self._lines.put(line.rstrip("\n"))
        self._lines.put(None)

    def send(self, line):
        try:
            self.process.stdin.write(line + "\n")
            self.process.stdin.flush()
        except (BrokenPipeError, OSError) as error:
            raise ProcessError(f"{self.name} has gone: {error}") from None

    def receive(self, timeout=REPLY_TIMEOUT):
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            raise ProcessError(f"{self.name} did not answer within {timeout} s") from None
        if line is None:
            raise ProcessError(f"{self.name} has ended")
        return line

    def close(self, farewell=None):
        try:
            if farewell and self.process.poll() is None:
                self.send(farewell)
            self.process.stdin.close()
        except (ProcessError, OSError):
            pass
        _end(self.process)


class Board:
    """The virtual board on COM<port> of the prefix, controlled through its stdin."""

    def __init__(self, path, port):
        self.port = port
        self._channel = LineChannel(
            [path, "--wineprefix", os.environ["WINEPREFIX"], "--com", str(port),
             "--rate", "0", "--control"], f"board on COM{port}")
        self._take_ready()

    def _take_ready(self):
        """The pseudo-terminal that the board has just linked as its COM port."""
        ready = self._channel.receive()
        if not ready.startswith("ready "):
            raise ProcessError(f"board on COM{self.port} said {ready!r}")
        self.slave_path = ready[len("ready "):]

    def command(self, line):
        self._channel.send(line)
        if line == "plug":
            self._take_ready()
        answer = self._channel.receive()
        if answer != "ok":
            raise ProcessError(f"board: {line!r} -> {answer!r}")

    def frame(self, range_code, sign, magnitude):
        self.command(f"frame {range_code} {sign} {magnitude}")

    def raw(self, hex_bytes):
        self.command(f"raw {hex_bytes}")

    def unplug(self):
        self.command("unplug")

    def plug(self):
        self.command("plug")

    def holders(self):
        """Names of the processes other than the board that hold its pseudo-terminal
        open: under Wine the program's process and the wineserver while the port is
        open. (Wine lets a second process open a COM port that one already holds, so
        an exclusive open cannot tell whether the port was closed.)"""
        own = str(self._channel.process.pid)
        names = set()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            if pid != own and self._holds(pid):
                names.add(_process_name(pid))
        return names

    def _holds(self, pid):
        try:
            fds = os.listdir(f"/proc/{pid}/fd")
        except OSError:
            return False
        for fd in fds:
            try:
                if os.readlink(f"/proc/{pid}/fd/{fd}") == self.slave_path:
                    return True
            except OSError:
                pass
        return False

    def stop(self):
        self._channel.close("quit")


def _process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return pid


class Driver:
    """The test driver under Wine; ask() returns the fields of an ok reply."""

    def __init__(self, path):
        self._channel = LineChannel(["wine", path], "driver")

    def request(self, *words):
        """(ok, fields) of one command; an error reply is not an exception here."""
        self._channel.send(" ".join(str(word) for word in words))
        status, *fields = self._channel.receive().split("\t")
        return status == "ok", [_unescape(field) for field in fields]

    def ask(self, *words):
        ok, fields = self.request(*words)
        if not ok:
            raise ProcessError(f"driver: {' '.join(map(str, words))} -> {fields}")
        return fields

    def stop(self):
        self._channel.close("quit")


class App:
    """Tavrin.exe under Wine. Its pid is the Wine process of the program itself."""

    def __init__(self, path, env=None):
        self.process = subprocess.Popen(
            ["wine", path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, env=env)

    def wait_exit(self, timeout):
        """True once the program has ended within the timeout."""
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(STOP_TIMEOUT)


def require_test_environment(paths):
    """Ends the run with a clear message unless the programs and the Wine environment are there."""
    for path in paths:
        if not os.path.isfile(path):
            sys.exit(f"{path} does not exist: build it first")
    for name in ("WINEPREFIX", "DISPLAY"):
        if name not in os.environ:
            sys.exit(f"{name} is not set: source scripts/wine-env.sh first")


def wait_until(check, timeout, interval=0.02):
    """Polls check() until it returns a true value or the time is up; returns the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(interval)
