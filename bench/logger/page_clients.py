"""The clients of the benchmark's TLS row: an open page (its first requests, then
its event stream read as it comes) and a Prometheus-like scraper of /metrics every
second on a kept-alive connection, over plain HTTP or HTTPS with a login."""

import http.client
import threading
import time

SCRAPE_INTERVAL_S = 1.0


class PageClients:
    """Runs until stop(); connect(address) gives a new connection to the logger."""

    def __init__(self, connect, authorization=None):
        self.connect = connect
        self.headers = {"Authorization": authorization} if authorization else {}
        self.ending = threading.Event()
        self.event_bytes = 0
        self.scrapes = 0
        self.threads = [threading.Thread(target=self._page, daemon=True),
                        threading.Thread(target=self._scrape, daemon=True)]
        for thread in self.threads:
            thread.start()

    def _get(self, connection, target):
        connection.request("GET", target, headers=self.headers)
        response = connection.getresponse()
        if response.status != 200:
            raise AssertionError("%s: %d" % (target, response.status))
        return response

    def _page(self):
        connection = self.connect()
        for target in ("/", "/page.js", "/api/status"):
            self._get(connection, target).read()
        events = self._get(self.connect(), "/events")
        while not self.ending.is_set():
            chunk = events.read1(65536)
            if not chunk:
                break  # the server ended the stream: no spinning on its end
            self.event_bytes += len(chunk)

    def _scrape(self):
        connection = self.connect()
        while not self.ending.wait(SCRAPE_INTERVAL_S):
            self._get(connection, "/metrics").read()
            self.scrapes += 1

    def stop(self):
        self.ending.set()
        for thread in self.threads:
            thread.join(10)


def plain_connection(address):
    return lambda: http.client.HTTPConnection(*address, timeout=10)


def tls_connection(address, context):
    return lambda: http.client.HTTPSConnection(*address, context=context, timeout=10)
