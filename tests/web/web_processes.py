"""The processes of the page's tests and benchmark: virtual boards behind stable
links, and the real tavrin-log serving its page on a free loopback port."""

import argparse
import queue
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

REPLY_TIMEOUT = 10.0
PAGE_AT = re.compile(r"the page is at (http://\S+/)")
# The programs under test (--logger, --board), set by main().
PROGRAMS = None


def main():
    """Runs the calling script's tests with the programs named on its command line."""
    global PROGRAMS
    parser = argparse.ArgumentParser()
    parser.add_argument("--logger", required=True)
    parser.add_argument("--board", required=True)
    PROGRAMS, rest = parser.parse_known_args()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


class Board:
    """A virtual board under --control, its line linked at link."""

    def __init__(self, program, link, rate=0.0, log=None, extra=()):
        self.link = link
        argv = [program, "--print-path", "--link", link, "--control", "--rate", str(rate)]
        if log:
            argv += ["--log", log]
        self.process = subprocess.Popen(
            argv + list(extra), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, encoding="utf-8", bufsize=1)
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self._expect("ready ")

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


class Logger:
    """tavrin-log with its page on a free port of 127.0.0.1; url once it listens."""

    def __init__(self, program, args, serve="127.0.0.1:0"):
        self.process = subprocess.Popen(
            [program] + list(args) + ["--serve", serve], stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, encoding="utf-8")
        self.messages = []
        found = queue.Queue()
        threading.Thread(target=self._read_messages, args=(found,), daemon=True).start()
        try:
            self.url = found.get(timeout=REPLY_TIMEOUT)
        except queue.Empty:
            self.process.kill()
            raise AssertionError("tavrin-log told no page: %r" % self.messages)
        if self.url is None:
            raise AssertionError("tavrin-log ended: %r" % self.messages)
        host, port = self.url[len("http://"):-1].rsplit(":", 1)
        self.address = (host, int(port))

    def _read_messages(self, found):
        for line in self.process.stderr:
            self.messages.append(line.rstrip("\n"))
            match = PAGE_AT.search(line)
            if match:
                found.put(match.group(1))
        found.put(None)

    def stop(self, timeout=10.0):
        """A clean stop; returns the exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("tavrin-log did not stop on SIGTERM")


def view(program, csv_path):
    """tavrin-log view FILE on a free port."""
    return Logger(program, ["view", csv_path])


def exchange(address, raw, timeout=5.0):
    """Sends raw bytes, returns all the server answers until it closes or goes quiet."""
    with socket.create_connection(address, timeout=timeout) as connection:
        connection.sendall(raw)
        chunks = []
        try:
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
                if _whole_response(b"".join(chunks)):
                    break
        except socket.timeout:
            pass
    return b"".join(chunks)


def _whole_response(data):
    head, separator, body = data.partition(b"\r\n\r\n")
    if not separator:
        return False
    match = re.search(rb"(?im)^content-length:\s*(\d+)", head)
    return match is not None and len(body) >= int(match.group(1))


def parse_response(data):
    """(status, headers as a lower-case dict, body)."""
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ")[1]) if lines and lines[0].startswith("HTTP/") else 0
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return status, headers, body


def get(address, target, headers=()):
    request = "GET %s HTTP/1.1\r\nHost: test\r\nConnection: close\r\n" % target
    request += "".join("%s: %s\r\n" % header for header in headers) + "\r\n"
    return parse_response(exchange(address, request.encode("latin-1")))


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]

