"""The page of the real tavrin-log behind --web-config: TLS with a certificate made
here by openssl and verified by the clients, Basic logins on every path, the
protocol versions served, plain HTTP to the TLS port, a certificate renewed
during the run, a flood of wrong passwords beside an authenticated event stream
and a board at the full rate, and each kind of bad file refused before anything
is recorded."""

import concurrent.futures
import http.client
import os
import shutil
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_processes as wp  # noqa: E402
import web_tls as tls  # noqa: E402
from logger_processes import read_rows, row_seconds  # noqa: E402

WRONG = tls.basic(tls.USER, "wrong horse")
UNKNOWN = tls.basic("mallory", tls.PASSWORD)
RIGHT = tls.basic(tls.USER, tls.PASSWORD)
FULL_RATE = 96
SLOTS = 512  # the server's connections


def s_client(address, *options):
    """What openssl s_client tells of a handshake with these options."""
    result = subprocess.run(["openssl", "s_client", "-connect", "%s:%d" % address, *options],
                            stdin=subprocess.DEVNULL, capture_output=True, encoding="utf-8", timeout=30)
    return result.stdout + result.stderr


def peer_certificate(address, cert):
    """The server's certificate as sent, on a new connection verified against cert."""
    with socket.create_connection(address, timeout=10) as raw:
        with tls.client_context(cert).wrap_socket(raw, server_hostname=address[0]) as connection:
            return connection.getpeercert(binary_form=True)


class LoginsOverTlsTest(unittest.TestCase):
    """One logger with TLS and a login, on a board at the full rate."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tavrin-web-tls-")
        cls.cert, key = tls.make_certificate(cls.folder)
        cls.config = tls.write_config(cls.folder, tls.config_text(
            "server.crt", "server.key", {tls.USER: tls.bcrypt_hash(tls.PASSWORD), "bob": tls.bcrypt_hash("x", "$2b$")}))
        cls.link = os.path.join(cls.folder, "board")
        cls.board = wp.Board(wp.PROGRAMS.board, cls.link, rate=FULL_RATE)
        cls.csv = os.path.join(cls.folder, "run.csv")
        cls.logger = wp.Logger(wp.PROGRAMS.logger, [cls.link, "--quiet", "--csv", cls.csv,
                                                    "--web-config", cls.config])

    @classmethod
    def tearDownClass(cls):
        code = cls.logger.stop()
        cls.board.close()
        shutil.rmtree(cls.folder, ignore_errors=True)
        if code != 0:
            raise AssertionError("tavrin-log ended with %s on SIGTERM: %r" % (code, cls.logger.messages))

    def get(self, target, authorization=None, headers=()):
        return tls.https_get(self.logger.address, target, self.cert, authorization, headers)

    def test_every_path_needs_the_login(self):
        self.assertTrue(self.logger.url.startswith("https://127.0.0.1:"))
        paths = ["/", "/page.js", "/api/status", "/api/readings?port=" + self.link, "/events", "/metrics",
                 "/log.csv"]
        refusals = set()
        for path in paths:
            for name, authorization in [("none", None), ("wrong password", WRONG), ("unknown user", UNKNOWN),
                                        ("not Basic", "Bearer abc"), ("no colon", "Basic YWxpY2U=")]:
                with self.subTest(path=path, credentials=name):
                    status, headers, body = self.get(path, authorization)
                    self.assertEqual(status, 401)
                    self.assertEqual(headers["www-authenticate"], 'Basic realm="tavrin-log", charset="UTF-8"')
                    refusals.add(body)
            with self.subTest(path=path, credentials="right"):
                status, _, body = self.get(path, RIGHT)
                self.assertEqual(status, 200)
                self.assertTrue(body)
        self.assertEqual(len(refusals), 1, "one answer for every refusal")
        # With a login, any Host is served: the password protects the page, not the name.
        self.assertEqual(self.get("/api/status", RIGHT, [("Host", "rebound.example")])[0], 200)

    def test_view_serves_a_logged_file_the_same_way(self):
        wp.wait_until(lambda: len(read_rows(self.csv)) > 2, 10, "rows in the file")
        viewer = wp.Logger(wp.PROGRAMS.logger, ["view", "--web-config", self.config, self.csv])
        try:
            self.assertTrue(viewer.url.startswith("https://"))
            self.assertEqual(tls.https_get(viewer.address, "/api/status", self.cert)[0], 401)
            status, _, body = tls.https_get(viewer.address, "/api/status", self.cert, RIGHT)
            self.assertEqual(status, 200)
            self.assertIn(b'"mode":"view"', body)
        finally:
            self.assertEqual(viewer.stop(), 0)

    def test_an_unknown_user_takes_as_long_as_a_wrong_password(self):
        times = {WRONG: [], UNKNOWN: []}
        for _ in range(7):
            for authorization in times:
                started = time.monotonic()
                self.assertEqual(self.get("/api/status", authorization)[0], 401)
                times[authorization].append(time.monotonic() - started)
        wrong, unknown = statistics.median(times[WRONG]), statistics.median(times[UNKNOWN])
        self.assertGreater(wrong, 0.02, "a bcrypt check of cost 10 takes tens of ms")
        self.assertLess(abs(unknown - wrong), 0.5 * wrong, "unknown %.3f s, wrong %.3f s" % (unknown, wrong))

    def test_plain_http_to_the_tls_port_gets_no_page(self):
        answer = wp.exchange(self.logger.address, b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertTrue(answer == b"" or answer.startswith(b"HTTP/1.1 400"), answer[:200])
        self.assertNotIn(b"<html", answer)

    def test_tls_1_2_and_1_3_only(self):
        for option, served in [("-tls1_1", False), ("-tls1", False), ("-tls1_2", True), ("-tls1_3", True)]:
            with self.subTest(option=option):
                told = s_client(self.logger.address, option, "-cipher", "DEFAULT:@SECLEVEL=0",
                                "-CAfile", self.cert)
                self.assertEqual("Cipher is (NONE)" not in told, served, told[-600:])
                if served:
                    self.assertIn("Verify return code: 0 (ok)", told)
                    self.assertIn("Compression: NONE", told)

    def test_a_flood_of_wrong_passwords_delays_no_stream_and_no_row(self):
        gaps = []
        faults = []  # what went wrong on the reader's thread, asserted on the test's
        stop = threading.Event()

        def read_stream():
            connection = http.client.HTTPSConnection(
                *self.logger.address, context=tls.client_context(self.cert), timeout=10)
            try:
                connection.request("GET", "/events", headers={"Authorization": RIGHT})
                response = connection.getresponse()
                self.assertEqual(response.status, 200)
                last = time.monotonic()
                while not stop.is_set():
                    self.assertTrue(response.read1(65536), "the stream ended")
                    now = time.monotonic()
                    gaps.append(now - last)
                    last = now
            except Exception as error:  # a stream refused, ended or gone quiet
                faults.append(error)
            finally:
                connection.close()

        def guess(_):
            statuses = []
            deadline = time.monotonic() + 3.0
            while time.monotonic() < deadline:
                statuses.append(self.get("/metrics", WRONG)[0])
            return statuses

        reader = threading.Thread(target=read_stream)
        reader.start()
        wp.wait_until(lambda: gaps, 10, "the stream's first text")
        flood_start = time.time()
        with concurrent.futures.ThreadPoolExecutor(50) as pool:
            flood = pool.map(guess, range(50))
            time.sleep(1.0)
            started = time.monotonic()
            self.assertEqual(self.get("/api/status", RIGHT)[0], 200)
            remembered_login = time.monotonic() - started
            statuses = [status for client in flood for status in client]
        flood_end = time.time()
        stop.set()
        reader.join(15)
        self.assertEqual(faults, [])
        self.assertEqual(set(statuses) - {401, 503}, set())
        self.assertIn(401, statuses)
        self.assertLess(remembered_login, 1.0)
        self.assertLess(max(gaps), 1.0, "the longest gap in the stream")
        # Rows at the full rate all through the flood (whole seconds inside it).
        rows = [row for row in read_rows(self.csv) if row["volts"]]
        seconds = [row_seconds(row) for row in rows]
        inside = [t for t in seconds if flood_start + 0.5 <= t <= flood_end - 0.5]
        self.assertGreaterEqual(len(inside), 0.9 * FULL_RATE * (flood_end - flood_start - 1.0))


class TlsAloneTest(unittest.TestCase):
    """TLS alone, 1.3 only, its key readable by every user."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-web-renew-")
        self.cert, self.key = tls.make_certificate(self.folder)
        os.chmod(self.key, 0o644)
        self.link = os.path.join(self.folder, "board")
        self.board = wp.Board(wp.PROGRAMS.board, self.link)
        config = tls.write_config(self.folder, tls.config_text(self.cert, self.key) + "  min_version: TLS13\n")
        self.logger = wp.Logger(wp.PROGRAMS.logger, [self.link, "--quiet", "--web-config", config])

    def tearDown(self):
        self.logger.stop()
        self.board.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def replace_files(self, cert_text, key_text):
        for path, text in [(self.cert, cert_text), (self.key, key_text)]:
            with open(path + ".new", "w") as out:
                out.write(text)
            os.replace(path + ".new", path)

    def test_the_next_connection_has_the_renewed_certificate(self):
        self.assertTrue(any("key_file %s may be read by every user" % self.key in line
                            for line in self.logger.messages), self.logger.messages)
        self.assertIn("Cipher is (NONE)", s_client(self.logger.address, "-tls1_2"))
        first = peer_certificate(self.logger.address, self.cert)
        renewed_cert, renewed_key = tls.make_certificate(self.folder, "renewed")
        with open(renewed_cert) as c, open(renewed_key) as k:
            self.replace_files(c.read(), k.read())
        renewed = peer_certificate(self.logger.address, renewed_cert)
        self.assertNotEqual(renewed, first)
        # A renewal that does not load: the last good pair goes on, told once.
        self.replace_files("not a certificate\n", "not a key\n")
        for _ in range(3):
            self.assertEqual(peer_certificate(self.logger.address, renewed_cert), renewed)
        # The message comes through the logger's stderr reader: waited for, then counted.
        wp.wait_until(lambda: any("does not load" in line for line in self.logger.messages), 5,
                      "the message of a renewal that does not load")
        told = [line for line in self.logger.messages if "does not load" in line]
        self.assertEqual(len(told), 1, self.logger.messages)
        self.assertIn(self.cert, told[0])


    def https_status_or_refused(self):
        try:
            return tls.https_get(self.logger.address, "/api/status", self.cert, timeout=5)[0]
        except (ConnectionError, ssl.SSLError, socket.timeout):
            return 0

    def test_stalled_handshakes_give_their_slots_up(self):
        # Every slot taken by connections that never start their handshake.
        stalled = [socket.create_connection(self.logger.address, timeout=5) for _ in range(SLOTS)]
        try:
            self.assertEqual(self.https_status_or_refused(), 0)
            started = time.monotonic()
            wp.wait_until(lambda: self.https_status_or_refused() == 200, 15, "a slot given up")
            self.assertLess(time.monotonic() - started, 10)
        finally:
            for connection in stalled:
                connection.close()


class BadFileTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrin-web-config-")
        self.cert, self.key = tls.make_certificate(self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_logger(self, args):
        csv = os.path.join(self.folder, "run.csv")
        result = subprocess.run([wp.PROGRAMS.logger, os.path.join(self.folder, "no-board"), "--csv", csv,
                                 *args], capture_output=True, encoding="utf-8", timeout=30)
        self.assertFalse(os.path.exists(csv), "nothing is recorded")
        return result

    def test_each_bad_file_is_a_usage_error_naming_the_file_and_the_key(self):
        other_cert, other_key = tls.make_certificate(self.folder, "other")
        users = {tls.USER: tls.bcrypt_hash(tls.PASSWORD)}
        cases = [
            ("an unknown key", tls.config_text(self.cert, self.key, extra="http_server_config: {}\n"),
             "http_server_config"),
            ("an unknown TLS key", tls.config_text(self.cert, self.key).replace(
                "tls_server_config:\n", "tls_server_config:\n  client_auth_type: RequireAnyClientCert\n"),
             "tls_server_config.client_auth_type"),
            ("TLS 1.1", tls.config_text(self.cert, self.key) + "  min_version: TLS11\n",
             "tls_server_config.min_version"),
            ("a hash that is not bcrypt", tls.config_text(users={"eve": "$6$salt$abcdefgh"}),
             "basic_auth_users.eve"),
            ("a password in clear", tls.config_text(self.cert, self.key, {"eve": "secret"}), "basic_auth_users.eve"),
            ("a missing certificate", tls.config_text("missing.crt", self.key), "cert_file"),
            ("an unreadable key", tls.config_text(self.cert, self.folder), "key_file"),
            ("another certificate's key", tls.config_text(self.cert, other_key), "key_file"),
            ("no key", "tls_server_config:\n  cert_file: %s\n" % self.cert, "tls_server_config.key_file"),
            ("not YAML", "tls_server_config: [\n", "not YAML"),
            ("logins in clear text beyond loopback", tls.config_text(users=users), "basic_auth_users"),
        ]
        for name, text, key in cases:
            with self.subTest(name):
                config = tls.write_config(self.folder, text, "bad.yml")
                result = self.run_logger(["--serve", "0.0.0.0:0", "--web-config", config])
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(config, result.stderr)
                self.assertIn(key, result.stderr)
        with self.subTest("a file that is not there"):
            result = self.run_logger(["--serve", "0", "--web-config", os.path.join(self.folder, "none.yml")])
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("none.yml: cannot be read", result.stderr)
        with self.subTest("without --serve"):
            config = tls.write_config(self.folder, tls.config_text(self.cert, self.key) + "  min_version: TLS13\n")
            result = self.run_logger(["--web-config", config])
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("--serve", result.stderr)


if __name__ == "__main__":
    wp.main()
