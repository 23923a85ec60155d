"""The benchmark of tavrin-log's live page: latency from the board's write of a
frame to its reading arriving in a page in headless Chromium, the logger's CPU at
64 boards with no page and with 20 pages open, and its memory over a run with
pages opening and closing. Run from bench/bench.py (its rows join the one table),
or alone:

  python3 bench/web/web_bench.py --logger build/native/logger/tavrin-log \\
      --board build/native/tools/virtual_board/virtual_board

Sizes from the environment: BENCH_WEB_LATENCY_SECONDS (30), BENCH_WEB_CPU_SECONDS (30),
BENCH_WEB_SOAK_SECONDS (600), BENCH_WEB_PAGES (20), BENCH_WEB_BOARDS (64)."""

import json
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "logger"))
sys.path.insert(0, os.path.join(HERE, ".."))

import web_processes as wp  # noqa: E402
from logger_bench import RUN_IN_S, measured_cpu, rss_kb  # noqa: E402
from bench_table import Row, percentile, run_alone, size  # noqa: E402

METHOD = """\
How the page's figures are taken (native tavrin-log --serve, boards on pseudo-terminals, Debian's Chromium headless):
- Latency: the board logs the CLOCK_MONOTONIC time before its write() of each frame (a counting
  sequence at 96 frames/s); in the page, a listener added to the EventSource before the page's own
  stamps each record's message with performance.timeOrigin + performance.now(), taken back to
  CLOCK_MONOTONIC by the offset of the wall clock to it. Nothing is subtracted.
- CPU: the logger's threads' own time (/proc/PID/task/*/schedstat), 64 boards at 96 frames/s into
  the file, first with no page, then with 20 pages of one Chromium open on it (each following every
  record), each phase after a 2 s run-in. Chromium's own time is not the logger's and not counted.
- Memory: the logger's VmRSS every 10 s while a page is opened every 2 s and the oldest closed
  beyond five; flat when the second half of the run adds at most 2 MiB. The page's store fills
  (16384 records a board, then thinned) in the first three minutes at 64 boards.
"""

PART = "web"
FULL_RATE = 96
FLAT_KB = 2048


class Pages:
    """bench/web/pages.mjs in a mode of its own, its lines read as they come."""

    def __init__(self, *args):
        self.process = subprocess.Popen(["node", os.path.join(HERE, "pages.mjs")] + [str(a) for a in args],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, encoding="utf-8")
        self.lines = []
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            if line == "ready":
                self.ready.set()
            else:
                self.lines.append(line)
        self.ready.set()

    def wait_ready(self, timeout=120):
        if not self.ready.wait(timeout):
            self._failed(f"not ready within {timeout} s")
        if self.process.poll() not in (None, 0):
            self._failed("ended")

    def finish(self, timeout=120):
        self.process.wait(timeout)
        if self.process.returncode != 0:
            self._failed("ended")
        return self.lines

    def _failed(self, what):
        """Ends the pages first: their stderr is complete only once they have, and a
        page or a browser that hangs would otherwise hold the benchmark up too."""
        if self.process.poll() is None:
            self.process.terminate()  # Playwright closes its browser on SIGTERM
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        raise AssertionError(f"pages.mjs {what} (exit code {self.process.returncode}): "
                             f"{self.process.stderr.read()}")


def monotonic_offset_ms():
    """CLOCK_REALTIME minus CLOCK_MONOTONIC, in ms, from the closest of a few readings."""
    best = None
    for _ in range(20):
        before = time.monotonic_ns()
        wall = time.time_ns()
        after = time.monotonic_ns()
        if best is None or after - before < best[0]:
            best = (after - before, wall - (before + after) // 2)
    return best[1] / 1e6


def latency_rows(programs, work, seconds):
    link = os.path.join(work, "latency-board")
    log = os.path.join(work, "latency-board.log")
    board = wp.Board(programs.board, link, log=log, extra=["--wave", "sequence"])
    logger = wp.Logger(programs.logger, [link, "--csv", os.path.join(work, "latency.csv"), "--quiet"])
    try:
        pages = Pages("latency", logger.url, seconds + 2)
        pages.wait_ready()
        board.command("rate %d" % FULL_RATE)
        time.sleep(seconds)
        board.command("rate 0")
        arrivals = [json.loads(line) for line in pages.finish()]
    finally:
        logger.stop()
        board.close()
    offset = monotonic_offset_ms()
    written = {}
    with open(log) as frames:
        for line in frames:
            stamp, index = line.split()[:2]
            written[int(index) & 0xFFFF] = int(stamp) / 1e6
    delays = [at - offset - written[millivolts] for at, millivolts in arrivals if millivolts in written]
    if not delays:
        return [Row(PART, "latency, board -> page", "no readings", passed=False)]
    p50, p99 = percentile(delays, 0.5), percentile(delays, 0.99)
    note = f"{len(delays)} of {len(written)} frames at {FULL_RATE}/s, one board, one page; max {max(delays):.1f} ms"
    return [Row(PART, "latency, board -> page, p50", f"{p50:.1f} ms", note=note),
            Row(PART, "latency, board -> page, p99", f"{p99:.1f} ms", target="<= 20 ms", passed=p99 <= 20)]


def load_rows(programs, work, boards, page_count, cpu_seconds, soak_seconds):
    """CPU without and with pages, then memory while pages come and go, on one run."""
    links = [os.path.join(work, "board-%02d" % i) for i in range(boards)]
    running = [wp.Board(programs.board, link, rate=FULL_RATE, extra=["--wave", "sine", "--period", "30"])
               for link in links]
    logger = wp.Logger(programs.logger, links + ["--csv", os.path.join(work, "load.csv"), "--quiet"])
    pid = logger.process.pid
    try:
        alone = measured_cpu(pid, cpu_seconds)
        pages = Pages("hold", logger.url, page_count, RUN_IN_S + cpu_seconds + 3)
        pages.wait_ready()
        with_pages = measured_cpu(pid, cpu_seconds)
        received = json.loads(pages.finish()[-1])["received"]

        churn = Pages("churn", logger.url, soak_seconds)
        samples = []
        start = time.monotonic()
        while time.monotonic() - start < soak_seconds:
            samples.append((time.monotonic() - start, rss_kb(pid)))
            time.sleep(10)
        samples.append((time.monotonic() - start, rss_kb(pid)))
        opened = json.loads(churn.finish()[-1])["opened"]
    finally:
        logger.stop()
        for board in running:
            board.close()
    ratio = with_pages / alone
    half = next(kb for at, kb in samples if at >= soak_seconds / 2)
    growth = samples[-1][1] - half
    first = next((kb for at, kb in samples if at >= 60), samples[-1][1])
    return [
        Row(PART, f"CPU at {boards} boards, no page", f"{alone * 100:.1f} %",
            note=f"{boards} boards at {FULL_RATE} frames/s into the file"),
        Row(PART, f"CPU at {boards} boards, {page_count} pages open", f"{with_pages * 100:.1f} %",
            floor=f"{alone * 100:.1f} %", ratio=ratio, target="<= 1.3x", passed=ratio <= 1.3,
            note=f"records each page got in {RUN_IN_S + cpu_seconds:.0f} s: {min(received)} to {max(received)}"),
        Row(PART, f"memory over {soak_seconds:.0f} s, pages opening and closing",
            f"{first / 1024:.1f} -> {half / 1024:.1f} -> {samples[-1][1] / 1024:.1f} MiB",
            target="flat in the second half", passed=growth <= FLAT_KB,
            note=f"VmRSS at 1 min, half-way, the end; {opened} pages opened, {boards} boards at {FULL_RATE}/s"),
    ]


def web_rows(programs, work):
    return (latency_rows(programs, work, size("BENCH_WEB_LATENCY_SECONDS", 30)) +
            load_rows(programs, work, int(size("BENCH_WEB_BOARDS", 64)), int(size("BENCH_WEB_PAGES", 20)),
                      size("BENCH_WEB_CPU_SECONDS", 30), size("BENCH_WEB_SOAK_SECONDS", 600)))


def main():
    return run_alone(__doc__, ("logger", "board"), "build/bench/web.md", "tavrin-web-bench-",
                     web_rows, METHOD)


if __name__ == "__main__":
    sys.exit(main())
