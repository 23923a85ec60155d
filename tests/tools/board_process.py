"""The virtual board as a child process for the Python tests and benchmarks:
its line on a pseudo-terminal behind a stable link, as /dev/serial/by-id gives
one, and driven through its --control commands on stdin."""

import queue
import subprocess
import threading
import time

REPLY_TIMEOUT = 10.0


class Board:
    """A virtual board under --control, its line linked at link; path is the
    pseudo-terminal behind the link."""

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
