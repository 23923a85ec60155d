"""Hostile requests against the real tavrin-log --serve while boards send: each
gets its 4xx or its drop, and the logger's file keeps growing at the boards' rate
through all of them.
  test_a_table_and_a_crowd: one request each of a table, and a crowd of event
    streams that never read, as many as there are stream slots;
  test_a_stalled_stream_is_dropped: one event stream that never reads, dropped
    30 s after the server could write no more to it."""

import csv
import os
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_processes as wp  # noqa: E402

BOARDS = 4
RATE = 96  # frames a second per board: the line's full rate
STREAM_SLOTS = 256
# The server gives up a stream that takes nothing for 30 s; allow for the time its
# socket's buffers take to fill and for a loaded machine.
STALL_DROP_WITHIN = 50
LONGEST_GAP = 1.0  # seconds without a row of a board sending at RATE, on a loaded machine


def raw(target, headers="Host: 127.0.0.1\r\n", method=b"GET", body=b""):
    if isinstance(target, str):
        target = target.encode()
    return method + b" " + target + b" HTTP/1.1\r\n" + headers.encode() + b"\r\n" + body


def chunked(body):
    return raw("/api/status", "Host: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n", body=body)


def stalled_stream(address):
    """An event stream asked for and then never read, through a small buffer."""
    connection = socket.socket()
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    connection.connect(address)
    connection.sendall(raw("/events?since=0"))
    return connection


def stream_status(address):
    """The status an event stream asked for now gets; its body is left unread."""
    with socket.create_connection(address, timeout=5) as connection:
        connection.sendall(raw("/events"))
        head = b""
        while b"\r\n" not in head:
            chunk = connection.recv(4096)
            if not chunk:
                break
            head += chunk
    return wp.parse_response(head)[0]


def dropped_by(connections, deadline):
    """True when, left unread until deadline, the server has closed every one of the
    connections: reading each then ends in what it had sent before."""
    time.sleep(max(0, deadline - time.monotonic()))
    for connection in connections:
        connection.settimeout(2)
        end = time.monotonic() + 5
        try:
            while connection.recv(1 << 20):
                if time.monotonic() > end:
                    return False  # still sending: not dropped
        except socket.timeout:
            return False
        except ConnectionError:
            pass
    return True


class HostileTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-web-hostile-")
        self.csv = os.path.join(self.folder, "run.csv")
        self.boards = [wp.Board(wp.PROGRAMS.board, os.path.join(self.folder, "board-%d" % i),
                                log=os.path.join(self.folder, "board-%d.log" % i)) for i in range(BOARDS)]
        self.logger = wp.Logger(wp.PROGRAMS.logger, [b.link for b in self.boards] + ["--csv", self.csv, "--quiet"])
        self.addr = self.logger.address
        # Frames sent before the logger holds a port are not its to record.
        wp.wait_until(lambda: wp.get(self.addr, "/api/status")[2].count(b'"state":"up"') == BOARDS, 10,
                      "every port open")
        for board in self.boards:
            board.command("rate %d" % RATE)
        self.started = time.monotonic()

    def tearDown(self):
        self.logger.stop()
        for board in self.boards:
            board.close()

    def assert_recorded_at_the_boards_rate(self):
        """Every frame the boards sent is in the file, with no gap in any board's rows."""
        for board in self.boards:
            board.command("rate 0")
        time.sleep(0.5)
        self.assertEqual(self.logger.stop(), 0)
        times = {}
        with open(self.csv, newline="") as log:
            for row in csv.DictReader(log):
                if row["volts"]:
                    times.setdefault(row["port"], []).append(row["time"])
        for board in self.boards:
            with open(board.log_path) as frames:
                sent = sum(1 for _ in frames)
            stamps = [time.mktime(time.strptime(t[:19], "%Y-%m-%dT%H:%M:%S")) + float("0" + t[19:-1])
                      for t in times.get(board.link, [])]
            self.assertEqual(len(stamps), sent, "every frame of %s recorded" % board.link)
            self.assertGreater(sent, RATE * (time.monotonic() - self.started) * 0.5)
            gaps = [b - a for a, b in zip(stamps, stamps[1:])]
            self.assertLess(max(gaps), LONGEST_GAP, "the longest gap in the rows of %s" % board.link)

    def test_a_table_and_a_crowd(self):
        # (what, raw request, status; 0: the server closes without an answer)
        table = [
            ("an escape that is not UTF-8", raw("/%ff"), 400),
            ("a raw byte that is not UTF-8", raw(b"/\xff"), 400),
            ("a port that is not UTF-8", raw("/api/readings?port=%c3%28"), 400),
            ("a surrogate in the query", raw("/metrics?x=%ed%a0%80"), 400),
            ("a foreign Host", raw("/log.csv", "Host: rebound.example\r\n"), 403),
            ("a foreign Host that starts like ours", raw("/api/status", "Host: localhost.example:80\r\n"), 403),
            ("no Host", b"GET /log.csv HTTP/1.0\r\n\r\n", 403),
            ("HEAD", raw("/api/status", method=b"HEAD"), 200),
            ("a trailer too long", chunked(b"0\r\nX-Pad: " + b"t" * 100000 + b"\r\n\r\n"), 413),
            ("many trailers", chunked(b"0\r\n" + b"X: y\r\n" * 20000 + b"\r\n"), 413),
            ("a chunk extension too long", chunked(b"1;" + b"e" * 100000 + b"\r\nx\r\n0\r\n\r\n"), 413),
            ("chunk extensions adding up",
             chunked(b"".join(b"1;ext=%s\r\nx\r\n" % (b"v" * 40) for _ in range(1000)) + b"0\r\n\r\n"), 413),
        ]
        crowd = [stalled_stream(self.addr) for _ in range(STREAM_SLOTS)]
        try:
            wp.wait_until(lambda: stream_status(self.addr) == 503, 10, "a stream beyond the slots refused")
            for what, request, want in table:
                with self.subTest(what):
                    code, headers, body = wp.parse_response(wp.exchange(self.addr, request))
                    self.assertEqual(code, want, body[:200])
                    self.assertEqual(headers.get("x-content-type-options"), "nosniff")
                    if request.startswith(b"HEAD"):
                        self.assertEqual((body, int(headers["content-length"]) > 0), (b"", True))
            # Held by the crowd, the slots of the other requests are still free.
            self.assertEqual(wp.get(self.addr, "/api/status")[0], 200)
            # They fall behind, are dropped, and give their slots back.
            self.assertTrue(dropped_by(crowd, self.started + STALL_DROP_WITHIN), "the stalled streams dropped")
            wp.wait_until(lambda: stream_status(self.addr) == 200, 10, "a stream served again")
        finally:
            for connection in crowd:
                connection.close()
        self.assert_recorded_at_the_boards_rate()

    def test_a_stalled_stream_is_dropped(self):
        stalled = stalled_stream(self.addr)
        self.assertTrue(dropped_by([stalled], time.monotonic() + STALL_DROP_WITHIN),
                        "dropped within %d s" % STALL_DROP_WITHIN)
        stalled.close()
        self.assert_recorded_at_the_boards_rate()


if __name__ == "__main__":
    wp.main()
