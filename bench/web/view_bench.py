"""The benchmark of tavrin-log view: how long a logged file takes to load (from
the start until the page's address is told) and the memory it takes, for files
of 256 boards at two sizes (the time must grow in proportion to the size), and
for a file of 30,000 distinct ports, which is refused. Run from bench/bench.py
(its rows join the one table), or alone:

  python3 bench/web/view_bench.py --logger build/native/logger/tavrin-log

Sizes from the environment: BENCH_VIEW_SMALL_MB (10), BENCH_VIEW_LARGE_MB (100)."""

import os
import re
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "logger"))

from bench_table import Row, run_alone, size  # noqa: E402
from logger_bench import rss_kb  # noqa: E402

METHOD = """\
How view's figures are taken (native tavrin-log view FILE on a free port):
- Files written here: the header, then readings of 256 boards in turn, 10 ms apart, each port a
  by-id path of 60 characters; the wall time from the start of tavrin-log until it tells the
  page's address (every row loaded by then), and its peak memory (VmHWM) at that moment.
- Linear: the time per MiB of the large file at most 1.5x that of the small one.
- Many ports: 1 MB of rows of 30,000 distinct ports, refused past the 256th (exit 1).
"""

PART = "view"
BOARDS = 256
PAGE_AT = re.compile(r"the page is at http://")
HEADER = "time,port,volts,range,event\n"


def port_name(board):
    return "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9%06d-if00-port0" % board


def write_log(path, megabytes, ports):
    """A log of about megabytes MiB, its rows going round ports port names."""
    names = [port_name(board) for board in range(ports)]
    start = 1797863700000
    with open(path, "w") as log:
        log.write(HEADER)
        written, row = len(HEADER), 0
        chunk = []
        while written < megabytes * 1024 * 1024:
            ms = start + row * 10
            seconds, milli = divmod(ms, 1000)
            stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(seconds))
            line = "%s.%03dZ,%s,%d.%03d,0-40V,\n" % (stamp, milli, names[row % ports], row % 40, row % 1000)
            chunk.append(line)
            written += len(line)
            row += 1
            if len(chunk) == 10000:
                log.write("".join(chunk))
                chunk = []
        log.write("".join(chunk))
    return row


def load(logger, path, timeout=600):
    """(seconds until the page is told or the process ends, its peak KiB once
    told, else None, and its exit code when it ended of itself, else None)."""
    started = time.monotonic()
    process = subprocess.Popen([logger, "view", path, "--serve", "127.0.0.1:0"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, encoding="utf-8")
    timer = threading.Timer(timeout, process.kill)
    timer.start()
    try:
        for line in process.stderr:
            if PAGE_AT.search(line):
                seconds = time.monotonic() - started
                peak = rss_kb(process.pid, "VmHWM")
                process.terminate()
                process.wait()
                return seconds, peak, None
        process.wait()
        return time.monotonic() - started, None, process.returncode
    finally:
        timer.cancel()


def view_rows(programs, work):
    small_mb, large_mb = size("BENCH_VIEW_SMALL_MB", 10), size("BENCH_VIEW_LARGE_MB", 100)
    rows = []
    per_mb = []
    for megabytes in (small_mb, large_mb):
        path = os.path.join(work, "view-%g.csv" % megabytes)
        count = write_log(path, megabytes, BOARDS)
        seconds, peak, code = load(programs.logger, path)
        actual_mb = os.path.getsize(path) / 1024 / 1024
        per_mb.append(seconds / actual_mb)
        rows.append(Row(PART, f"load {actual_mb:.0f} MiB of {BOARDS} boards ({count} rows)",
                        f"{seconds:.2f} s", passed=None if code is None else False,
                        note=f"{actual_mb / seconds:.0f} MiB/s" +
                        (f", peak {peak / 1024:.0f} MiB" if code is None else f", ended with {code}")))
        os.remove(path)
    ratio = per_mb[1] / per_mb[0]
    rows.append(Row(PART, "time per MiB, large file to small", f"{ratio:.2f}x", target="at most 1.5x",
                    passed=ratio <= 1.5))

    path = os.path.join(work, "view-many-ports.csv")
    write_log(path, 1, 30000)
    seconds, peak, code = load(programs.logger, path)
    rows.append(Row(PART, "1 MB of 30,000 distinct ports: refused", f"{seconds:.2f} s",
                    target="exit 1", passed=code == 1, note=f"exit {code}"))
    return rows


def main():
    return run_alone(__doc__, ("logger",), "build/bench/view.md", "tavrin-view-bench-", view_rows, METHOD)


if __name__ == "__main__":
    sys.exit(main())
