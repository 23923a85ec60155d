"""The virtual board as a child process for the Python tests and benchmarks:
its line on a pseudo-terminal behind a stable link, as /dev/serial/by-id gives
one, and driven through its --control commands on stdin."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_processes import LineChannel, ProcessError  # noqa: E402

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
        self._channel = LineChannel(argv + list(extra), "virtual board")
        self.path = self._expect("ready ").split(" ", 1)[1]

    def _expect(self, prefix):
        deadline = time.monotonic() + REPLY_TIMEOUT
        while True:
            line = self._channel.receive(max(0.01, deadline - time.monotonic()))
            if line.startswith("error"):
                raise ProcessError("virtual board: " + line)
            if line.startswith(prefix):
                return line

    def command(self, line):
        """Runs one control command; returns once it has taken effect."""
        self._channel.send(line)
        self._expect("ok")

    def close(self):
        self._channel.close()
