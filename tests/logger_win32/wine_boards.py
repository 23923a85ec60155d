"""Virtual boards for tavrin-log.exe under Wine: each board's line behind a
stable link, as /dev/serial/by-id gives one on Linux, and a COM port of the
prefix mapped to that link for as long as the board is used, so that an unplug
leaves the mapping in place as a USB adapter keeps its COM number."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "logger"))
from logger_processes import Board  # noqa: E402


def windows_path(path):
    """A Linux path as the Windows program names it (drive Z is the root)."""
    return "Z:" + path.replace("/", "\\")


class ComBoard(Board):
    """A board in folder, its line mapped as COM<number>; close() removes the mapping."""

    def __init__(self, program, folder, number, **options):
        self.com = f"COM{number}"
        super().__init__(program, os.path.join(folder, self.com.lower()), **options)
        self.mapping = os.path.join(os.environ["WINEPREFIX"], "dosdevices", self.com.lower())
        if os.path.lexists(self.mapping):
            os.unlink(self.mapping)
        os.symlink(self.link, self.mapping)

    def close(self):
        super().close()
        if os.path.islink(self.mapping) and os.readlink(self.mapping) == self.link:
            os.unlink(self.mapping)
