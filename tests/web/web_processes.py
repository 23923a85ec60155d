"""The processes of the page's tests and benchmark: virtual boards behind stable
links, and the real tavrin-log serving its page on a free loopback port."""

import argparse
import json
import os
import queue
import re
import signal
import socket
import subprocess
import sys
import threading
import unittest
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "logger"))
from board_process import Board  # noqa: E402,F401
from logger_processes import wait_until  # noqa: E402,F401

REPLY_TIMEOUT = 10.0
PAGE_AT = re.compile(r"the page is at (https?://\S+/)")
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


class Logger:
    """tavrin-log with its page on a free port of 127.0.0.1; url once it listens."""

    def __init__(self, program, args, serve="127.0.0.1:0"):
        self.process = subprocess.Popen(
            [program] + list(args) + ["--serve", serve], stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, encoding="utf-8", errors="replace")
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
        host, port = self.url.split("://", 1)[1][:-1].rsplit(":", 1)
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
    request = "GET %s HTTP/1.1\r\nHost: %s:%d\r\nConnection: close\r\n" % (target, address[0], address[1])
    request += "".join("%s: %s\r\n" % header for header in headers) + "\r\n"
    return parse_response(exchange(address, request.encode("latin-1")))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]



class Prometheus:
    """A real Prometheus on a free loopback port with the configuration text given,
    its data and log in folder; a context manager that ends it."""

    def __init__(self, config_text, folder):
        config = os.path.join(folder, "prometheus.yml")
        with open(config, "w") as out:
            out.write(config_text)
        self.port = free_port()
        self._log = open(os.path.join(folder, "prometheus.log"), "w")
        self._process = subprocess.Popen(
            ["prometheus", "--config.file=" + config,
             "--storage.tsdb.path=" + os.path.join(folder, "data"),
             "--web.listen-address=127.0.0.1:%d" % self.port],
            stdout=subprocess.DEVNULL, stderr=self._log)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self._process.terminate()
        self._process.wait(30)
        self._log.close()

    def api(self, path):
        """The data of an answer of the HTTP API; None while it does not answer."""
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d/api/v1/%s" % (self.port, path),
                                        timeout=2) as response:
                return json.load(response)["data"]
        except OSError:
            return None

    def query(self, expression):
        """The samples of an instant query ([] while it does not answer)."""
        data = self.api("query?query=" + urllib.parse.quote(expression))
        return data["result"] if data else []
