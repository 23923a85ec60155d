"""Many clients at once: 64 boards at the line's full rate into one file while 100
event streams follow the real tavrin-log --serve, and a few clients that stall.
Nothing may be lost from the file, the streams that keep up get every record, and
a stalled client is dropped instead of holding anything up.
  TAVRIN_WEB_LOAD_SECONDS (15): how long the boards send."""

import json
import os
import selectors
import shutil
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_processes as wp  # noqa: E402

BOARDS = 64
STREAMS = 100
STALLED = 3
RATE = 96


def open_stream(address, receive_buffer=None):
    connection = socket.socket()
    if receive_buffer:
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    connection.connect(address)
    connection.sendall(b"GET /events?since=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    return connection


class Streams:
    """Event streams read in one thread; counts the records each one got."""

    def __init__(self, address, count):
        self.selector = selectors.DefaultSelector()
        self.records = {}
        self.tails = {}
        self.closed = set()
        for _ in range(count):
            connection = open_stream(address)
            connection.setblocking(False)
            self.selector.register(connection, selectors.EVENT_READ)
            self.records[connection] = 0

    def read_for(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for key, _ in self.selector.select(timeout=0.1):
                try:
                    data = key.fileobj.recv(1 << 18)
                except (BlockingIOError, InterruptedError):
                    continue
                except ConnectionError:
                    data = b""
                if not data:
                    self.closed.add(key.fileobj)
                    self.selector.unregister(key.fileobj)
                    continue
                # Every record has a sequence number (the boards' figures have none); the tail
                # of the last chunk goes with the next, so a split one is still counted once.
                tail = self.tails.get(key.fileobj, b"")
                self.records[key.fileobj] += (tail + data).count(b'"seq":') - tail.count(b'"seq":')
                self.tails[key.fileobj] = data[-5:]

    def close(self):
        for connection in self.records:
            connection.close()


def board_frames(log):
    with open(log) as frames:
        return sum(1 for _ in frames)


def drained_to_end(connection, timeout):
    """True when the server has closed the connection: reading it ends."""
    connection.settimeout(timeout)
    try:
        while connection.recv(1 << 20):
            pass
    except socket.timeout:
        return False
    except ConnectionError:
        pass
    return True


class LoadTest(unittest.TestCase):
    def test_hundred_streams_at_64_boards(self):
        seconds = float(os.environ.get("TAVRIN_WEB_LOAD_SECONDS", "15"))
        folder = tempfile.mkdtemp(prefix="tavrin-web-load-")
        csv = os.path.join(folder, "run.csv")
        boards = [wp.Board(wp.PROGRAMS.board, os.path.join(folder, "board-%02d" % i), rate=0,
                           log=os.path.join(folder, "board-%02d.log" % i), extra=["--wave", "sequence"])
                  for i in range(BOARDS)]
        logger = wp.Logger(wp.PROGRAMS.logger, [b.link for b in boards] + ["--csv", csv, "--quiet"])
        try:
            streams = Streams(logger.address, STREAMS)
            # They ask and then never read; a small buffer fills at once.
            stalled = [open_stream(logger.address, receive_buffer=4096) for _ in range(STALLED)]
            # A port's input is discarded until its first read: the frames wait for every start.
            wp.wait_until(lambda: wp.get(logger.address, "/api/status")[2].count(b'"state":"up"') == BOARDS,
                          10, "every board up")
            for board in boards:
                board.command("rate %d" % RATE)
            streams.read_for(seconds)
            for board in boards:
                board.command("rate 0")
            streams.read_for(2)
            for board in boards:
                board.close()
            wp.wait_until(lambda: wp.get(logger.address, "/api/status")[2].count(b'"state":"lost"') == BOARDS,
                          10, "every board lost")
            total = json.loads(wp.get(logger.address, "/api/status")[2])["seq"]
            code, _, download = wp.get(logger.address, "/log.csv")
            with open(csv, "rb") as log:
                self.assertEqual((code, download), (200, log.read()), "the file as served, in many chunks")
            streams.read_for(1)
            self.assertEqual(logger.stop(), 0)

            rows = {}
            with open(csv) as log:
                next(log)
                for line in log:
                    fields = line.rstrip("\n").split(",")
                    if fields[2]:
                        rows[fields[1]] = rows.get(fields[1], 0) + 1
            sent = {b.link: board_frames(b.log_path) for b in boards}
            self.assertGreater(min(sent.values()), RATE * seconds * 0.8)
            self.assertEqual(rows, sent, "every frame the boards sent is in the file")

            got = sorted(streams.records.values())
            self.assertEqual(streams.closed, set(), "no stream that kept up was dropped")
            self.assertEqual(got[0], total, "every stream got every record (%r)" % got[:5])
            for connection in stalled:
                self.assertTrue(drained_to_end(connection, 5), "a stalled stream was dropped")
                connection.close()
            streams.close()
        finally:
            logger.stop()
            for board in boards:
                board.close()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    wp.main()
