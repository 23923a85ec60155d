"""An event stream far behind catches up: a client reading at 2 MB/s from 40,000
records back (about 55 s of 8 boards at the line's full rate) is given them all,
batch after batch, and never dropped nor reset. The records come from a logged
file viewed, so that the ring holds them at once."""

import os
import re
import shutil
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_processes as wp  # noqa: E402

BOARDS = 8
RECORDS = 48000
BEHIND = 40000
READ_RATE = 2 * 1024 * 1024  # bytes a second
# 40,000 records of about 110 bytes take some 2 s at READ_RATE; allow for a loaded machine.
CAUGHT_UP_WITHIN = 30
LAST_ID = re.compile(rb"(?m)^id: (\d+)$")


def logged_file(path):
    """RECORDS readings of BOARDS ports, one row each 1.3 ms: 96 frames a second per board."""
    with open(path, "w") as out:
        out.write("time,port,volts,range,event\n")
        for i in range(RECORDS):
            millis = 1766300000000 + i * 13 // 10
            seconds, millis = divmod(millis, 1000)
            stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(seconds))
            out.write("%s.%03dZ,/dev/ttyUSB%d,%d.%03d,0-4V,\n" % (stamp, millis, i % BOARDS, i % 4, i % 1000))


class ThrottledReader:
    """An event stream read at READ_RATE through a small receive buffer, so that the
    server meets a client that takes its text slowly but steadily."""

    def __init__(self, address, since):
        self.connection = socket.socket()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
        self.connection.settimeout(5)
        self.connection.connect(address)
        self.connection.sendall(b"GET /events?since=%d HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % since)
        self.text = b""
        self.closed = False
        self.reset = False

    def read_until(self, last_id, seconds):
        """Reads until a message has last_id, the server closes, or seconds pass;
        the last id seen."""
        started = time.monotonic()
        deadline = started + seconds
        taken = 0
        seen = 0
        while seen < last_id and time.monotonic() < deadline:
            allowed = int((time.monotonic() - started) * READ_RATE) - taken
            if allowed <= 0:
                time.sleep(0.005)
                continue
            try:
                chunk = self.connection.recv(min(allowed, 65536))
            except socket.timeout:
                continue
            except ConnectionError:
                chunk = b""
            if not chunk:
                self.closed = True
                break
            taken += len(chunk)
            # Only the tail that may hold a message not yet whole is kept.
            self.text = self.text[-256:] + chunk
            self.reset = self.reset or b"event: reset" in self.text
            ids = LAST_ID.findall(self.text)
            if ids:
                seen = max(seen, int(ids[-1]))
        return seen


class CatchUpTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-web-catch-up-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def test_a_stream_40000_records_behind_catches_up_at_2_mb_a_second(self):
        path = os.path.join(self.folder, "run.csv")
        logged_file(path)
        viewer = wp.view(wp.PROGRAMS.logger, path)
        try:
            reader = ThrottledReader(viewer.address, RECORDS - BEHIND)
            self.addCleanup(reader.connection.close)
            seen = reader.read_until(RECORDS, CAUGHT_UP_WITHIN)
            self.assertEqual((seen, reader.closed, reader.reset), (RECORDS, False, False),
                             "the newest record reached, the stream neither dropped nor reset")
        finally:
            viewer.stop()


if __name__ == "__main__":
    wp.main()
