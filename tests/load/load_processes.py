"""What the load tests need beyond the end-to-end harness: a board that logs
every frame it sends, the resource probe under Wine, and CPU times read on the
Linux side, where each Wine process is one Linux process and the wineserver of
the prefix is another."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from e2e_processes import (  # noqa: E402,F401
    App, Board, Driver, LineChannel, ProcessError, require_test_environment, wait_until)

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class LoggedBoard(Board):
    """A board that starts silent, with --control, and logs each frame it sends:
    `<CLOCK_MONOTONIC ns> <index> <hex bytes>`."""

    def __init__(self, path, port, log_path, wave="sequence"):
        self.port = port
        self.log_path = log_path
        self._channel = LineChannel(
            [path, "--wineprefix", os.environ["WINEPREFIX"], "--com", str(port), "--rate", "0",
             "--wave", wave, "--log", log_path, "--control"], f"board on COM{port}")
        self._take_ready()

    def rate(self, frames_per_second):
        self.command(f"rate {frames_per_second}")

    def sent_frames(self):
        """(send time in ns, frame bytes) of every frame logged so far: the log is
        written out after each control command, every second and at the end (a
        line still being written is left for the next look)."""
        frames = []
        with open(self.log_path) as log:
            for line in log:
                fields = line.split()
                if line.endswith("\n") and len(fields) >= 3:
                    frames.append((int(fields[0]), bytes(int(b, 16) for b in fields[2:])))
        return frames


def magnitude(frame):
    """The magnitude of a measurement frame (the sequence wave's frame number)."""
    return frame[6] << 8 | frame[7]


class Probe:
    """The resource probe under Wine: handles and GDI objects of a process."""

    def __init__(self, path):
        self._channel = LineChannel(["wine", path], "probe")

    def counts(self, windows_pid):
        self._channel.send(f"counts {windows_pid}")
        status, *fields = self._channel.receive().split()
        if status != "ok":
            raise ProcessError(f"probe: {' '.join(fields)}")
        return {name: int(value) for name, value in (field.split("=") for field in fields)}

    def stop(self):
        self._channel.close("quit")


def cpu_seconds(linux_pid):
    """User plus system CPU time of a Linux process, all its threads."""
    with open(f"/proc/{linux_pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def wineserver_pid():
    """The wineserver of $WINEPREFIX: it works in a folder named after the
    prefix's device and inode."""
    info = os.stat(os.environ["WINEPREFIX"])
    folder = f"server-{info.st_dev:x}-{info.st_ino:x}"
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/cwd")) == folder:
                return int(pid)
        except OSError:
            pass
    return None


def wine_cpu(linux_pid, seconds):
    """CPU seconds per second of one Wine process over the next seconds, and of the
    prefix's wineserver over the same time (its share for that process, as nothing
    else is busy)."""
    server = wineserver_pid()
    own, shared = cpu_seconds(linux_pid), cpu_seconds(server)
    time.sleep(seconds)
    return (cpu_seconds(linux_pid) - own) / seconds, (cpu_seconds(server) - shared) / seconds
