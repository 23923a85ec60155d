"""The JSON endpoints, the event stream and the error codes of the real
tavrin-log --serve on virtual boards, as one table of requests, malformed and
oversized ones among them; the logger records on through all of them."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_processes as wp  # noqa: E402

FRAMES = [(2, 1, 3200), (20, 0, 12345), (2, 0, 1), (20, 1, 39999)]  # range, sign, magnitude
MILLIVOLTS = [3200, -12345, -1, 39999]
SLOTS = 512  # the server's connections


def big(n):
    return "x" * n


def chunked(body, target="/api/status"):
    return b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n%s" % (target.encode(), body)


def own_address():
    """An IPv4 address of this machine that is not loopback, or None. (Connecting a
    UDP socket sends nothing; it only picks the address a packet would leave from.)"""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.connect(("198.51.100.1", 9))
        except OSError:
            return None
        address = probe.getsockname()[0]
    return None if address.startswith("127.") else address


def status_or_refused(address):
    """The status of GET /api/status, 0 for a connection closed without an answer."""
    try:
        return wp.get(address, "/api/status")[0]
    except ConnectionError:
        return 0


def read_head(connection):
    """One response's status line and headers, read byte by byte so that nothing of
    the next is taken."""
    data = b""
    while not data.endswith(b"\r\n\r\n"):
        byte = connection.recv(1)
        if not byte:
            raise AssertionError("closed after %r" % data)
        data += byte
    return data


def read_to_end(connection):
    data = b""
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            return data
        data += chunk


class ApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tavrin-web-api-")
        cls.link = os.path.join(cls.folder, "board-a")
        cls.csv = os.path.join(cls.folder, "run.csv")
        cls.board = wp.Board(wp.PROGRAMS.board, cls.link)
        cls.logger = wp.Logger(wp.PROGRAMS.logger, [cls.link, "--csv", cls.csv, "--quiet"])
        cls.addr = cls.logger.address
        wp.wait_until(lambda: cls.status()["boards"], 5, "the start record")
        cls.times = []
        for frame in FRAMES:
            cls.board.command("frame %d %d %d" % frame)
            wp.wait_until(lambda: cls.status()["boards"][0]["frames"] == len(cls.times) + 1, 5,
                          "frame %r" % (frame,))
            cls.times.append(cls.status()["boards"][0]["reading"]["time"])
            time.sleep(0.005)  # distinct times for the since= rows

        cls.link_b = os.path.join(cls.folder, "board-b")
        cls.board_b = wp.Board(wp.PROGRAMS.board, cls.link_b)
        cls.logger_b = wp.Logger(wp.PROGRAMS.logger, [cls.link_b, "--quiet"])

    @classmethod
    def tearDownClass(cls):
        for logger in (cls.logger, cls.logger_b):
            logger.stop()
        cls.board.close()
        cls.board_b.close()

    @classmethod
    def status(cls):
        code, _, body = wp.get(cls.addr, "/api/status")
        assert code == 200, code
        return json.loads(body)

    def readings(self, body):
        return [r[2] for r in json.loads(body)["records"] if r[1] == "reading"]

    # Named to run first: the table expects the four frames of the set-up alone.
    def test_a_table_of_requests(self):
        port = urllib.parse.quote(self.link, safe="")
        with open(self.csv, "rb") as log:
            file_so_far = log.read()
        # (what, raw request or a GET target, which logger, status, check of the body)
        table = [
            ("status", "/api/status", "a", 200,
             lambda b: self.assertEqual(
                 (json.loads(b)["mode"], json.loads(b)["csv"], json.loads(b)["boards"][0]["frames"],
                  json.loads(b)["boards"][0]["reading"]["millivolts"],
                  json.loads(b)["boards"][0]["min_millivolts"], json.loads(b)["boards"][0]["state"]),
                 ("live", True, 4, 39999, -12345, "up"))),
            ("history", "/api/readings?port=" + port, "a", 200,
             lambda b: self.assertEqual(self.readings(b), MILLIVOLTS)),
            ("history, the port not encoded", "/api/readings?port=" + self.link, "a", 200,
             lambda b: self.assertEqual(self.readings(b), MILLIVOLTS)),
            ("history since the third", "/api/readings?port=%s&since=%d" % (port, self.times[2]), "a", 200,
             lambda b: self.assertEqual(self.readings(b), MILLIVOLTS[2:])),
            ("ranges in the history", "/api/readings?port=" + port, "a", 200,
             lambda b: self.assertEqual([r[3] for r in json.loads(b)["records"] if r[1] == "reading"],
                                        ["0-4V", "0-40V", "0-4V", "0-40V"])),
            ("metrics", "/metrics", "a", 200,
             lambda b: self.assertIn('tavrin_reading_volts{port="%s"} 39.999' % self.link, b.decode())),
            ("the log file", "/log.csv", "a", 200, lambda b: self.assertTrue(b.startswith(file_so_far))),
            ("the page", "/", "a", 200, lambda b: self.assertIn(b"Save chart as PNG", b)),
            ("the chart library", "/uPlot.iife.min.js", "a", 200, lambda b: self.assertIn(b"uPlot", b)),
            ("no log file without --csv", "/log.csv", "b", 404, None),
            ("status without --csv", "/api/status", "b", 200,
             lambda b: self.assertFalse(json.loads(b)["csv"])),
            ("unknown path", "/nope", "a", 404, None),
            ("a file's path", "/../../etc/passwd", "a", 404, None),
            ("a file's path, encoded", "/%2e%2e/%2e%2e/etc/passwd", "a", 404, None),
            ("unknown board", "/api/readings?port=/dev/nothing", "a", 404, None),
            ("no port", "/api/readings", "a", 400, None),
            ("since not a number", "/api/readings?port=%s&since=soon" % port, "a", 400, None),
            ("since negative", "/api/readings?port=%s&since=-5" % port, "a", 400, None),
            ("since too large", "/api/readings?port=%s&since=%s" % (port, "9" * 30), "a", 400, None),
            ("broken escape", "/api/status%zz", "a", 400, None),
            ("event stream with a bad Last-Event-ID",
             b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nLast-Event-ID: yesterday\r\n\r\n", "a", 400, None),
            ("POST", b"POST /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", "a", 405, None),
            ("PUT the log", b"PUT /log.csv HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\nhi", "a", 405, None),
            ("DELETE", b"DELETE / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "a", 405, None),
            # An absolute-form target names the host; the Host header then does not count.
            ("absolute target, a foreign host", b"GET http://example/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "a",
             403, None),
            ("absolute target, our host", b"GET HTTP://127.0.0.1:%d/api/status HTTP/1.1\r\nHost: example\r\n\r\n"
             % self.addr[1], "a", 200, lambda b: self.assertEqual(json.loads(b)["mode"], "live")),
            ("absolute target, no path", b"GET http://localhost HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "a", 200,
             lambda b: self.assertIn(b"Save chart as PNG", b)),
            ("absolute target with a user", b"GET http://x@localhost/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "a",
             400, None),
            ("two Host headers", b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.1\r\n\r\n", "a", 400, None),
            ("a Transfer-Encoding not ending in chunked",
             b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", "a", 400, None),
            ("a Transfer-Encoding of gzip alone",
             b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: gzip\r\n\r\n", "a", 400, None),
            ("a Transfer-Encoding ending in chunked",
             chunked(b"5\r\nhello\r\n0\r\n\r\n").replace(b"chunked", b"gzip, Chunked"), "a", 200, None),
            ("binary garbage", bytes(range(256)) + b"\r\n\r\n", "a", 400, None),
            ("no version", b"GET /\r\n\r\n", "a", 400, None),
            ("a header line too long",
             ("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: %s\r\n\r\n" % big(20000)).encode(), "a", 431, None),
            ("a target too long", ("GET /%s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % big(20000)).encode(), "a", 431, None),
            ("many headers", ("GET / HTTP/1.1\r\n" + "X: y\r\n" * 5000 + "\r\n").encode(), "a", 431, None),
            ("a body too large",
             b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000000\r\n\r\n" + b"x" * 4096, "a", 413, None),
            ("a chunked body too large",
             b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
             b"1000\r\n" + b"x" * 4096 + b"\r\n", "a", 413, None),
            ("a bad content length", b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: lots\r\n\r\n", "a", 400, None),
            ("a bad chunk", b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "a", 400,
             None),
            ("a path after the printed URL", "//api/status", "a", 200,
             lambda b: self.assertEqual(json.loads(b)["mode"], "live")),
            ("slashes repeated inside", "/api//readings?port=" + port, "a", 200,
             lambda b: self.assertEqual(self.readings(b), MILLIVOLTS)),
            ("a small trailer", chunked(b"5\r\nhello\r\n0\r\nX-Check: 1\r\n\r\n"), "a", 200, None),
        ]
        for what, request, which, want, check in table:
            with self.subTest(what):
                addr = self.addr if which == "a" else self.logger_b.address
                if isinstance(request, bytes):
                    code, headers, body = wp.parse_response(wp.exchange(addr, request))
                else:
                    code, headers, body = wp.get(addr, request)
                self.assertEqual(code, want, body[:200])
                self.assertEqual(headers.get("x-content-type-options"), "nosniff")
                self.assertIn("default-src 'self'", headers.get("content-security-policy", ""))
                if want >= 400:
                    self.assertIn("application/json", headers.get("content-type", ""))
                    self.assertIn("error", json.loads(body))
                if check:
                    check(body)
        # Through all of that the server and the recording went on.
        frames = self.status()["boards"][0]["frames"]
        self.board.command("frame 2 1 777")
        wp.wait_until(lambda: self.status()["boards"][0]["frames"] == frames + 1, 5, "a frame after the table")

    def test_cut_and_idle_connections(self):
        """Requests broken off half-way, and connections that send nothing, harm nothing."""
        idle = [socket.create_connection(self.addr) for _ in range(20)]
        for partial in (b"GET /api/sta", b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", b"\x16\x03\x01\x02\x00"):
            with socket.create_connection(self.addr) as connection:
                connection.sendall(partial)
        code, _, _ = wp.get(self.addr, "/api/status")
        self.assertEqual(code, 200)
        for connection in idle:
            connection.close()

    def test_nothing_after_a_request_of_doubtful_framing_is_answered(self):
        # What follows would be a second request smuggled past whatever is in front.
        smuggled = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
        for head in (b"Transfer-Encoding: gzip\r\n", b"Host: 127.0.0.1\r\n"):
            with socket.create_connection(self.addr, timeout=5) as connection:
                connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head + b"\r\n" + smuggled)
                answers = read_to_end(connection)
            self.assertEqual((answers.count(b"HTTP/1.1 "), answers[:12]), (1, b"HTTP/1.1 400"), head)

    def test_idle_connections_cannot_lock_the_page_out(self):
        own = own_address()
        if own is None:
            self.skipTest("this machine has no address but loopback ones")
        viewer = wp.Logger(wp.PROGRAMS.logger, ["view", self.csv], serve="0.0.0.0:0")
        port = viewer.address[1]
        idle = []
        try:
            # Every slot asked for by connections that send nothing, from an address
            # that is not loopback: the last slots stay free for this machine's own.
            idle = [socket.create_connection((own, port), timeout=5) for _ in range(SLOTS)]
            self.assertEqual(status_or_refused(("127.0.0.1", port)), 200)
            self.assertEqual(status_or_refused((own, port)), 0, "refused: the slots left are loopback's")
            # Once they have sent no request head for 5 s, they give their slots up.
            started = time.monotonic()
            wp.wait_until(lambda: status_or_refused((own, port)) == 200, 15, "a slot given up")
            self.assertLess(time.monotonic() - started, 10)
        finally:
            for connection in idle:
                connection.close()
            viewer.stop()

    def test_every_loopback_bind_checks_the_host(self):
        # An IPv6 socket on the IPv4 loopback address, reached as 127.0.0.1.
        viewer = wp.Logger(wp.PROGRAMS.logger, ["view", self.csv], serve="[::ffff:127.0.0.1]:0")
        try:
            address = ("127.0.0.1", viewer.address[1])
            for host, want in (("rebound.example", 403), ("127.0.0.1", 200),
                               ("[::ffff:127.0.0.1]:%d" % address[1], 200)):
                request = "GET /api/status HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % host
                self.assertEqual(wp.parse_response(wp.exchange(address, request.encode()))[0], want, host)
        finally:
            viewer.stop()

    def test_keep_alive(self):
        """Several requests on one connection, each answered in turn."""
        with socket.create_connection(self.addr, timeout=5) as connection:
            request = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
            connection.sendall(request * 3)
            data = b""
            while data.count(b"HTTP/1.1 200") < 3 or not wp._whole_response(data.rsplit(b"HTTP/1.1 ", 1)[1]):
                chunk = connection.recv(65536)
                self.assertTrue(chunk, "closed after %d responses" % data.count(b"HTTP/1.1 200"))
                data += chunk

    def test_a_second_logger_on_the_same_page_port_says_why(self):
        second = subprocess.run([wp.PROGRAMS.logger, self.link_b, "--quiet", "--serve", "%s:%d" % self.addr],
                                capture_output=True, timeout=10, encoding="utf-8")
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn("cannot serve on %s:%d: the port is already in use" % self.addr, second.stderr)

    def test_head_is_get_without_a_body(self):
        """HEAD of each kind of answer, on one kept-alive connection: GET's status and
        headers, no body, and the next request on the connection answered in turn."""
        targets = ["/", "/api/status", "/metrics", "/log.csv", "/events", "/nope"]
        gets = {target: wp.get(self.addr, target) for target in targets if target != "/events"}
        with socket.create_connection(self.addr, timeout=5) as connection:
            for target in targets:
                with self.subTest(target):
                    connection.sendall(b"HEAD %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % target.encode())
                    code, headers, body = wp.parse_response(read_head(connection))
                    self.assertEqual(body, b"")
                    self.assertEqual(headers.get("x-content-type-options"), "nosniff")
                    if target == "/events":
                        self.assertEqual((code, headers["content-type"]), (200, "text/event-stream; charset=utf-8"))
                        continue
                    got_code, got_headers, got_body = gets[target]
                    self.assertEqual((code, headers["content-type"]), (got_code, got_headers["content-type"]))
                    if target not in ("/api/status", "/metrics", "/log.csv"):  # these change as readings come
                        self.assertEqual(int(headers["content-length"]), len(got_body))
            connection.sendall(b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
            code, _, body = wp.parse_response(read_to_end(connection))
            self.assertEqual((code, json.loads(body)["mode"]), (200, "live"))

    def test_event_stream_replays_what_a_reconnecting_client_missed(self):
        first = self.events("/events", [], count=1, after=lambda: self.board.command("frame 2 1 1111"))
        self.assertEqual(first[0]["millivolts"], 1111)
        last_id = first[0]["seq"]
        # While no stream is open, three more records.
        for magnitude in (2222, 3333, 4444):
            self.board.command("frame 2 1 %d" % magnitude)
        wp.wait_until(lambda: self.status()["seq"] >= last_id + 3, 5, "three records")
        missed = self.events("/events", [("Last-Event-ID", str(last_id))], count=3)
        self.assertEqual([r["millivolts"] for r in missed], [2222, 3333, 4444])
        self.assertEqual([r["seq"] for r in missed], [last_id + 1, last_id + 2, last_id + 3])
        from_start = self.events("/events?since=0", [], count=2)
        self.assertEqual([r["kind"] for r in from_start], ["start", "reading"])

    def test_event_stream_from_a_position_beyond_the_run(self):
        """A page left open over a restart of the logger reconnects with the last run's
        larger id: it is given this run's records from now on."""
        ahead = self.events("/events", [("Last-Event-ID", str(10**9))], count=1,
                            after=lambda: self.board.command("frame 2 1 5555"))
        self.assertEqual([r["millivolts"] for r in ahead], [5555])

    def events(self, target, headers, count, after=None):
        """The first count records of an event stream."""
        connection = socket.create_connection(self.addr, timeout=5)
        request = "GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n" % target
        request += "".join("%s: %s\r\n" % h for h in headers) + "\r\n"
        connection.sendall(request.encode())
        data = b""
        while b"retry:" not in data:
            data += connection.recv(65536)
        self.assertIn(b"text/event-stream", data)
        if after:
            after()
        records = []
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            records = [record for line in data.split(b"\n") if line.startswith(b"data: [")
                       for record in json.loads(line[6:])]
            if len(records) >= count:
                break
            data += connection.recv(65536)
        connection.close()
        return records[:count]


if __name__ == "__main__":
    wp.main()
