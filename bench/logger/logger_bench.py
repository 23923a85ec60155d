"""The benchmark of tavrin-log on virtual boards: CPU beside a bare read loop
on the same pseudo-terminals, latency from the board's write to the row in the
file, a soak at the full rate against the boards' own logs, kill -9 cycles, and
unplug/re-plug cycles, and the rows a day of --every 1; and the CPU of a page and a
scraper over TLS with a login beside plain HTTP. Run from bench/bench.py (its rows join the one table), or
alone:

  python3 bench/logger/logger_bench.py --logger build/native/logger/tavrin-log \\
      --board build/native/tools/virtual_board/virtual_board \\
      --floor build/native/bench/logger/bench_logger_floor \\
      --watch build/native/bench/logger/bench_file_watch

Sizes from the environment: BENCH_LOGGER_CPU_SECONDS (20, each of three turns per
size), BENCH_LOGGER_LATENCY_SECONDS (30), BENCH_LOGGER_SOAK_SECONDS (600),
BENCH_LOGGER_KILL_CYCLES (100), BENCH_LOGGER_PLUG_CYCLES (100), BENCH_LOGGER_BOARDS (64),
BENCH_LOGGER_EVERY_SECONDS (120), BENCH_LOGGER_PARTS (cpu,alarms,mqtt,tls,latency,kill,plug,soak,every);
alarms: the CPU of limits on every board beside the same run without; mqtt: the same for --mqtt
to a mosquitto broker that it starts on loopback; tls: the CPU of a page and a scraper over TLS
with a login beside the same over plain HTTP."""

import os
import random
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "logger"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "mqtt"))
sys.path.insert(0, os.path.join(HERE, ".."))

from logger_processes import (Board, context_switches, read_rows, row_seconds,  # noqa: E402
                              rows_so_far, start_logger, stop_logger, wait_until)
from bench_table import Row, percentile, run_alone, size  # noqa: E402
from mqtt_processes import Broker  # noqa: E402
from page_clients import PageClients, plain_connection, tls_connection  # noqa: E402

sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
import web_tls  # noqa: E402
from web_processes import free_port  # noqa: E402

METHOD = """\
How the logger's figures are taken (native, boards on pseudo-terminals, their frames a counting sequence):
- Floors: bench/logger/floor_reader.cpp, a thread per port doing blocking read() calls into a buffer,
  on the same ptys as tavrin-log; and the same loop appending each read's bytes to a file in one
  write, the file synced once a second (--append), the floor of the CPU targets. The three in
  turn three times, and the bare loop with a poll() before each read (--poll), for the cost of
  that call. CPU: the scheduler's own count of
  every thread's time (/proc/PID/task/*/schedstat) over each turn, after a 2 s run-in; the
  figures are the medians, the ratio the median of the turns' ratios. Context switches: every
  thread's voluntary and involuntary ones (/proc/PID/task/*/status) over the same turns, per frame
  the boards sent; and a second a run of 8 boards connected and silent makes, after the run-in.
- Latency: the board logs the CLOCK_MONOTONIC time before its write() of each frame; a watcher
  (bench/logger/file_watch.cpp) woken by inotify on the file stamps each new row with the same
  clock. Its wake-up is included; nothing is subtracted. The floor beside it is the bare read
  loop's own stamp when read() returns the frame (--stamp), on the same boards just before.
- --every 1: one board at the full rate for the run; rows a day from the reading rows of the
  whole intervals (the first and the last are partial): their count over the time between the
  first and the last, times 86,400; bytes a day from the file's mean row size.
- Soak: every frame of the boards' own logs must be a row of the file (the boards stop sending,
  the lines drain, then the logger stops). Memory: VmRSS every 10 s.
- TLS: two loggers at once with --serve, one with --web-config (TLS, a bcrypt login), each on
  64 boards of its own (the halves swapped each turn), three turns; for each, a client of this
  process opens the page (its first requests, then its event stream, read as it comes) and
  another scrapes /metrics every second on a kept-alive connection, both started before the
  run-in (the one login check is not counted).
"""


FULL_RATE = 96
CPU_TURNS = 3
RUN_IN_S = 2.0
PART = "logger"
# Limits that the boards' counting sequence crosses once a cycle, as real limits are seldom crossed.
ALARM_LIMITS = ("--low", "0.5", "--high", "60", "--hysteresis", "0.1")


def cpu_ns(pid):
    """CPU time of every thread of the process so far, in ns (the scheduler's own count)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:
            pass
    return total


def rss_kb(pid, field="VmRSS"):
    """The resident set of /proc/PID/status in KiB (field="VmHWM": its peak)."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def measured(pid, seconds):
    """CPU seconds per second of the process over seconds, after a run-in, and
    its context switches per second over the same time."""
    time.sleep(RUN_IN_S)
    start, switches = cpu_ns(pid), context_switches(pid)
    time.sleep(seconds)
    return (cpu_ns(pid) - start) / 1e9 / seconds, (context_switches(pid) - switches) / seconds


def measured_cpu(pid, seconds):
    """CPU seconds per second of the process over seconds, after a run-in."""
    return measured(pid, seconds)[0]


def magnitude_of(volts):
    return abs(round(float(volts) * 1000))


def link_of(board):
    return board.link


def recorded(argv, work, name, seconds):
    """Runs argv with its stdout into the file name in work, for seconds after a
    run-in; returns the process, the file's path and when the seconds began."""
    path = os.path.join(work, name)
    with open(path, "w") as out:
        process = subprocess.Popen(argv, stdout=out)
    wait_until(lambda: os.path.getsize(path) > 0, 10, name)
    time.sleep(RUN_IN_S)
    started = time.monotonic_ns()
    time.sleep(seconds)
    return process, path, started


def sent_times(boards):
    """When each board sent each magnitude of its sequence, from the boards' logs:
    {(board's index, magnitude): CLOCK_MONOTONIC ns}."""
    sent = {}
    for i, board in enumerate(boards):
        with open(board.log_path) as log:
            for line in log:
                sent_ns, index, *_ = line.split()
                sent[(i, int(index) % 65536)] = int(sent_ns)
    return sent


def logger_latencies(boards, port_of, sent, seen):
    """The latency of each reading the watcher saw in the file after the run-in;
    seen is the watcher's (path, start), port_of(board) the port the rows name."""
    path, started = seen
    index = {port_of(b): i for i, b in enumerate(boards)}
    latencies = []
    with open(path) as lines:
        for line in lines:
            seen_ns, _, row = line.partition(" ")
            fields = row.rstrip("\n").split(",")
            # Only readings, seen after the run-in (the watcher's "ready" has no row).
            if len(fields) != 5 or not fields[2] or int(seen_ns) < started:
                continue
            latencies.append(int(seen_ns) - sent[(index[fields[1]], magnitude_of(fields[2]))])
    return latencies


class Bench:
    def __init__(self, programs, work):
        self.programs, self.work = programs, work
        self.boards = []

    def start_boards(self, count, rate=FULL_RATE, logs=False):
        self.stop_boards()
        for i in range(count):
            log = os.path.join(self.work, f"board{i}.log") if logs else None
            self.boards.append(Board(self.programs.board, os.path.join(self.work, f"board{i}"),
                                     rate=rate, log=log, extra=["--wave", "sequence"]))
        return self.boards

    def stop_boards(self):
        for board in self.boards:
            board.close()
        self.boards = []

    def csv(self, name):
        path = os.path.join(self.work, name)
        if os.path.exists(path):
            os.unlink(path)
        return path

    def logger(self, csv, links, *extra):
        return start_logger(self.programs.logger, ["--csv", csv, "--quiet", *extra, *links])

    # CPU ----------------------------------------------------------------------

    def cpu_rows(self, seconds):
        rows, per_board = [], {}
        many = int(size("BENCH_LOGGER_BOARDS", 64))
        for count in (1, many):
            boards = self.start_boards(count)
            # Turn about, so that a change in the machine's load meets all alike.
            turns, polled = [], []
            for _ in range(CPU_TURNS):
                turns.append((self._floor_cpu(boards, seconds), self._floor_cpu(boards, seconds, True),
                              self._logger_cpu(boards, seconds)))
                polled.append(self._floor_cpu(boards, seconds, polling=True)[0])
            bare_cpu = statistics.median(bare for (bare, _), _, _ in turns)
            floor_cpu = statistics.median(floor for _, (floor, _), _ in turns)
            logger_cpu = statistics.median(logger for _, _, (logger, _) in turns)
            ratio = statistics.median(logger / floor for _, (floor, _), (logger, _) in turns)
            per_board[count] = logger_cpu / count
            target = 1.2 if count == 1 else 0.8
            rows.append(Row(PART, f"CPU at {FULL_RATE} frames/s, {count} board(s)",
                            f"{logger_cpu * 100:.3f} %", f"{floor_cpu * 100:.3f} %", ratio,
                            f"<= {target}x", ratio <= target,
                            f"median of {CPU_TURNS} turns of {seconds:.0f} s each, --csv --quiet, "
                            "beside a read loop that appends each read in one write and syncs "
                            "once a second; ratios " +
                            ", ".join(f"{l / f:.2f}" for _, (f, _), (l, _) in turns) +
                            f"; the bare read loop {bare_cpu * 100:.3f} %, "
                            f"{statistics.median(l / b for (b, _), _, (l, _) in turns):.2f}x"))
            poll_us = (statistics.median(polled) - bare_cpu) / (FULL_RATE * count) * 1e6
            rows.append(Row(PART, f"a poll() before each read, {count} board(s)",
                            f"{statistics.median(polled) * 100:.3f} %", f"{bare_cpu * 100:.3f} %",
                            statistics.median(polled) / bare_cpu, "", None,
                            "the bare read loop with a poll() on the port and an eventfd before "
                            f"each read, beside it: {poll_us:.2f} us of CPU a frame"))
            frames = FULL_RATE * count
            floor_switches = statistics.median(s for _, (_, s), _ in turns) / frames
            logger_switches = statistics.median(s for _, _, (_, s) in turns) / frames
            rows.append(Row(PART, f"context switches per frame, {count} board(s)",
                            f"{logger_switches:.2f}", f"{floor_switches:.2f}",
                            logger_switches / floor_switches, "", None,
                            "voluntary + involuntary over every thread (/proc/PID/task/*/status), "
                            "medians of the same turns, beside the appending read loop"))
        counts = sorted(per_board)
        growth = per_board[counts[-1]] / per_board[counts[0]]
        rows.append(Row(PART, f"CPU per board, {counts[-1]} boards beside 1",
                        f"{per_board[counts[-1]] * 1e6:.0f} us/s",
                        f"{per_board[counts[0]] * 1e6:.0f} us/s", growth, "<= 1.2x", growth <= 1.2,
                        f"tavrin-log per board at {counts[-1]} beside at {counts[0]}"))
        rows.append(self._idle_row(seconds))
        self.stop_boards()
        return rows

    def _idle_row(self, seconds, count=8):
        """The wake-ups a second of a run whose boards are connected and silent."""
        boards = self.start_boards(count, rate=0)
        csv = self.csv("idle.csv")
        logger = self.logger(csv, [b.link for b in boards])
        wait_until(lambda: sum(r["event"] == "start" for r in rows_so_far(csv)) == count, 10,
                   "the start rows")
        _, wakeups = measured(logger.pid, seconds)  # its run-in is past the file's sync
        stop_logger(logger)
        return Row(PART, f"wake-ups a second, {count} boards connected and silent",
                   f"{wakeups:.2f}", "", None, "<= 2", wakeups <= 2,
                   f"context switches of every thread over {seconds:.0f} s after a "
                   f"{RUN_IN_S:.0f} s run-in")

    def alarm_cpu_rows(self, seconds):
        """The CPU of limits on every board beside the same run without, in turn."""
        return [self._paired_cpu_row(seconds, ALARM_LIMITS, "limits on each", 1.05,
                                     " ".join(ALARM_LIMITS))]

    def mqtt_cpu_rows(self, seconds):
        """The CPU of --mqtt to a broker on loopback beside the same run without, in turn."""
        broker = Broker(tempfile.mkdtemp(prefix="broker-", dir=self.work))
        try:
            return [self._paired_cpu_row(seconds, ("--mqtt", broker.url()), "--mqtt", 1.1,
                                         "--mqtt to mosquitto on loopback, discovery on")]
        finally:
            broker.stop()

    def _paired_cpu_row(self, seconds, extra, label, target, how):
        """The row of the CPU of a run with the options extra beside the same run
        without: both loggers at once, each on boards of its own, so that a change in
        the machine's load meets both alike; the medians of turns of both."""
        count = int(size("BENCH_LOGGER_BOARDS", 64))
        boards = self.start_boards(2 * count)
        pairs = []
        for turn in range(CPU_TURNS):
            # The halves of the boards swap between turns.
            halves = [boards[:count], boards[count:]][::1 if turn % 2 == 0 else -1]
            loggers = [self.logger(self.csv(f"paired{i}.csv"), [b.link for b in half], *options)
                       for i, (half, options) in enumerate(zip(halves, ((), extra)))]
            time.sleep(RUN_IN_S)
            start = [cpu_ns(logger.pid) for logger in loggers]
            time.sleep(seconds)
            pairs.append(tuple((cpu_ns(logger.pid) - begun) / 1e9 / seconds
                               for logger, begun in zip(loggers, start)))
            for logger in loggers:
                stop_logger(logger)
        self.stop_boards()
        plain = statistics.median(p for p, _ in pairs)
        with_extra = statistics.median(e for _, e in pairs)
        ratio = statistics.median(e / p for p, e in pairs)
        return Row(PART, f"CPU at {FULL_RATE} frames/s, {count} boards, {label}",
                   f"{with_extra * 100:.3f} %", f"{plain * 100:.3f} % without", ratio,
                   f"<= {target:g}x", ratio <= target,
                   f"median of {CPU_TURNS} turns of {seconds:.0f} s each, {how}, run side by side; "
                   "ratios " + ", ".join(f"{e / p:.3f}" for p, e in pairs))

    def tls_cpu_rows(self, seconds):
        """The CPU of an open page and a scraper over TLS with a login beside the same over plain
        HTTP: both loggers at once, each on boards of its own, so that a change in the machine's
        load meets both alike."""
        count = int(size("BENCH_LOGGER_BOARDS", 64))
        boards = self.start_boards(2 * count)
        cert, key = web_tls.make_certificate(self.work)
        config = web_tls.write_config(self.work, web_tls.config_text(
            cert, key, {web_tls.USER: web_tls.bcrypt_hash(web_tls.PASSWORD)}))
        pairs = []
        for turn in range(CPU_TURNS):
            # The halves of the boards swap between turns.
            halves = [boards[:count], boards[count:]][::1 if turn % 2 == 0 else -1]
            pairs.append(self._served_cpu(halves, seconds, cert, config))
        self.stop_boards()
        plain = statistics.median(p for p, _ in pairs)
        secure = statistics.median(t for _, t in pairs)
        ratio = statistics.median(t / p for p, t in pairs)
        return [Row(PART, f"CPU at {FULL_RATE} frames/s, {count} boards, a page open and /metrics scraped "
                          "each second over TLS with a login",
                    f"{secure * 100:.3f} %", f"{plain * 100:.3f} % over HTTP", ratio, "<= 1.1x", ratio <= 1.1,
                    f"median of {CPU_TURNS} turns of {seconds:.0f} s each, --serve and --web-config "
                    "(TLS 1.3, RSA 2048, a bcrypt login of cost 10) beside --serve alone, run side by side; "
                    "the page's first requests then its event stream, a scraper on a kept-alive connection; "
                    "ratios " + ", ".join(f"{t / p:.3f}" for p, t in pairs))]

    def _served_cpu(self, halves, seconds, cert, config):
        """(plain, TLS): the CPU of the two loggers over the same seconds."""
        runs = []
        for boards, secure in zip(halves, (False, True)):
            port = free_port()
            extra = ["--serve", f"127.0.0.1:{port}"] + (["--web-config", config] if secure else [])
            name = "tls.csv" if secure else "plain.csv"
            logger = self.logger(self.csv(name), [b.link for b in boards], *extra)
            address = ("127.0.0.1", port)
            wait_until(lambda: self._listening(address), 10, "the page")
            if secure:
                clients = PageClients(tls_connection(address, web_tls.client_context(cert)),
                                      web_tls.basic(web_tls.USER, web_tls.PASSWORD))
            else:
                clients = PageClients(plain_connection(address))
            runs.append((logger, clients))
        time.sleep(RUN_IN_S)
        start = [cpu_ns(logger.pid) for logger, _ in runs]
        time.sleep(seconds)
        cpu = [(cpu_ns(logger.pid) - begun) / 1e9 / seconds for (logger, _), begun in zip(runs, start)]
        for logger, clients in runs:
            clients.stop()
            stop_logger(logger)
            if clients.scrapes < seconds - 1 or clients.event_bytes == 0:
                raise AssertionError(f"the clients got {clients.scrapes} scrapes, "
                                     f"{clients.event_bytes} bytes of events")
        return cpu[0], cpu[1]

    @staticmethod
    def _listening(address):
        try:
            socket.create_connection(address, timeout=1).close()
            return True
        except OSError:
            return False

    def _floor_cpu(self, boards, seconds, appending=False, polling=False):
        """The floor's CPU and context switches a second."""
        append = ["--append", self.csv("floor.bin")] if appending else []
        append += ["--poll"] if polling else []
        floor = subprocess.Popen([self.programs.floor] + append + [b.path for b in boards],
                                 stdout=subprocess.PIPE, encoding="utf-8")
        floor.stdout.readline()
        cpu = measured(floor.pid, seconds)
        floor.kill()
        floor.wait()
        floor.stdout.close()
        return cpu

    def _logger_cpu(self, boards, seconds, *extra):
        """The logger's CPU and context switches a second."""
        logger = self.logger(self.csv("cpu.csv"), [b.link for b in boards], *extra)
        cpu = measured(logger.pid, seconds)
        stop_logger(logger)
        return cpu

    # Latency ------------------------------------------------------------------

    def latency_rows(self, seconds):
        rows = []
        for count in (1, int(size("BENCH_LOGGER_BOARDS", 64))):
            boards = self.start_boards(count, logs=True)
            floor_seen = self._floor_run(boards, seconds)
            logger_seen = self._logger_run(boards, seconds)
            self.stop_boards()  # their logs complete
            sent = sent_times(boards)
            floor = self._floor_latencies(boards, sent, floor_seen)
            logger = logger_latencies(boards, link_of, sent, logger_seen)
            p50, p99 = percentile(logger, 0.5), percentile(logger, 0.99)
            rows.append(Row(
                PART, f"latency write -> row in file, {count} board(s), p50 / p99",
                f"{p50 / 1e6:.3f} / {p99 / 1e6:.3f} ms",
                f"{percentile(floor, 0.5) / 1e6:.3f} / {percentile(floor, 0.99) / 1e6:.3f} ms",
                None, "p99 <= 25 ms", p99 <= 25e6,
                f"{len(logger)} rows, max {max(logger) / 1e6:.2f} ms; floor: read() returns, "
                f"max {max(floor) / 1e6:.2f} ms"))
        return rows

    def _floor_run(self, boards, seconds):
        process, path, started = recorded(
            [self.programs.floor, "--stamp"] + [b.path for b in boards], self.work, "floor.txt",
            seconds)
        process.kill()
        process.wait()
        return path, started

    def _logger_run(self, boards, seconds):
        csv = self.csv("latency.csv")
        logger = self.logger(csv, [b.link for b in boards])
        wait_until(lambda: os.path.exists(csv), 10, "the file")
        # Into a file: a pipe left unread during the run would hold the watcher up.
        watch, path, started = recorded([self.programs.watch, csv], self.work, "seen.txt", seconds)
        stop_logger(logger)
        time.sleep(0.2)
        watch.kill()
        watch.wait()
        return path, started

    @staticmethod
    def _floor_latencies(boards, sent, seen):
        path, started = seen
        latencies = []
        with open(path) as lines:
            for line in lines:
                fields = line.split()
                # The last line may be cut short by the kill.
                if len(fields) != 3 or len(fields[2]) % 2 or int(fields[0]) < started:
                    continue
                data = bytes.fromhex(fields[2])
                for at in range(0, len(data) - 9, 10):  # each whole frame of the read
                    key = (int(fields[1]), int.from_bytes(data[at + 6:at + 8], "big"))
                    if key in sent:
                        latencies.append(int(fields[0]) - sent[key])
        return latencies

    # Soak ---------------------------------------------------------------------

    def soak_rows(self, seconds):
        boards = self.start_boards(int(size("BENCH_LOGGER_BOARDS", 64)), logs=True)
        csv = self.csv("soak.csv")
        logger = self.logger(csv, [b.link for b in boards])
        started = time.monotonic()
        samples = []
        while time.monotonic() - started < seconds:
            time.sleep(min(10.0, max(0.0, seconds - (time.monotonic() - started))))
            samples.append((time.monotonic() - started, rss_kb(logger.pid)))
        for board in boards:
            board.command("rate 0")
        time.sleep(1.0)  # what is on the lines reaches the file
        code, _ = stop_logger(logger)
        rows = read_rows(csv)
        lost, extra, frames = self._compare(boards, rows)
        self.stop_boards()
        after_minute = [(t, kb) for t, kb in samples if t >= 60] or samples[-1:]
        growth = max(kb for _, kb in after_minute) - after_minute[0][1]
        return [
            Row(PART, f"soak {seconds:.0f} s, {len(boards)} boards at {FULL_RATE} frames/s: frames lost",
                lost, "", None, "0", lost == 0 and extra == 0 and code == 0,
                f"{frames} frames sent; {extra} rows no board sent; exit code {code}"),
            Row(PART, "soak: memory (RSS) growth after the first minute", f"{growth} kB", "", None,
                "flat", growth <= 256,
                f"RSS {after_minute[0][1]} kB at {after_minute[0][0]:.0f} s, "
                f"{samples[-1][1]} kB at the end"),
        ]

    @staticmethod
    def _compare(boards, rows):
        recorded = {}
        for row in rows:
            if row["volts"]:
                recorded.setdefault(row["port"], []).append(magnitude_of(row["volts"]))
        lost = extra = frames = 0
        for board in boards:
            with open(board.log_path) as log:
                sent = [int(line.split()[1]) % 65536 for line in log]
            frames += len(sent)
            got = recorded.get(board.link, [])
            lost += len(set(sent) - set(got))
            extra += len(got) - len(set(got) & set(sent))
        return lost, extra, frames

    # Kill -9 ------------------------------------------------------------------

    def kill_rows(self, cycles):
        boards = self.start_boards(4)
        links = [b.link for b in boards]
        csv = self.csv("kill.csv")
        rng = random.Random(9)
        parsed, rows = 0, []
        for cycle in range(cycles):
            logger = self.logger(csv, links)
            wait_until(lambda: sum(r["event"] == "start" for r in rows_so_far(csv)) >= 4 * (cycle + 1),
                       10, "the starts")
            time.sleep(rng.uniform(0.0, 0.3))
            logger.kill()
            logger.communicate()
            try:
                rows = read_rows(csv)
                parsed += sum(r["event"] == "start" for r in rows) == 4 * (cycle + 1)
            except AssertionError:
                pass
        self.stop_boards()
        return [Row(PART, f"kill -9 at random moments, 4 boards at {FULL_RATE} frames/s",
                    f"{parsed} of {cycles} parse", "", None, "every one", parsed == cycles,
                    f"{len(rows)} rows in the end")]

    # Unplug / re-plug ---------------------------------------------------------

    def plug_rows(self, cycles):
        board = self.start_boards(1)[0]
        csv = self.csv("plug.csv")
        logger = self.logger(csv, [board.link])
        wait_until(lambda: len(rows_so_far(csv)) > 2, 10, "readings")
        rng = random.Random(10)
        good, delays = 0, []
        for cycle in range(cycles):
            board.command("unplug")
            lost_at = wait_until(lambda: self._rows_once_lost(csv, cycle + 1), 5, "port-lost")
            time.sleep(rng.uniform(0.05, 0.3))
            board.command("plug")
            plugged = time.monotonic()
            try:
                wait_until(lambda: any(r["volts"] for r in rows_so_far(csv)[lost_at:]), 3,
                           "a reading")
            except AssertionError:
                continue
            delays.append(time.monotonic() - plugged)
            events = [r["event"] for r in rows_so_far(csv)[lost_at - 1:] if r["event"]]
            good += events == ["port-lost", "port-back"] and delays[-1] <= 1.0
        stop_logger(logger)
        self.stop_boards()
        return [Row(PART, "unplug / re-plug: port-lost, port-back, a reading within 1 s",
                    f"{good} of {cycles}", "", None, "every one", good == cycles,
                    f"re-plug -> reading p50 {percentile(delays, 0.5) * 1000:.0f} ms, "
                    f"max {max(delays) * 1000:.0f} ms")]

    # --every ------------------------------------------------------------------

    def every_rows(self, seconds):
        board = self.start_boards(1)[0]
        csv = self.csv("every.csv")
        logger = self.logger(csv, [board.link], "--every", "1")
        time.sleep(seconds)
        code, _ = stop_logger(logger)
        self.stop_boards()
        rows = read_rows(csv)
        times = [row_seconds(row) for row in rows if row["volts"]][1:-1]
        per_day = (len(times) - 1) / (times[-1] - times[0]) * 86400
        seconds_seen = sorted(int(t) for t in times)
        one_a_second = seconds_seen == list(range(seconds_seen[0], seconds_seen[-1] + 1))
        bytes_a_day = os.path.getsize(csv) / (len(rows) + 1) * per_day
        return [Row(PART, f"rows a day per board at --every 1, {FULL_RATE} frames/s",
                    f"{per_day:,.0f}", "", None, "86,400",
                    abs(per_day - 86400) <= 86.4 and one_a_second and code == 0,
                    f"{len(times)} whole seconds of a {seconds:.0f} s run, one row each: "
                    f"{one_a_second}; {bytes_a_day / 1e6:.1f} MB a day; without --every "
                    f"{FULL_RATE * 86400:,} rows")]

    @staticmethod
    def _rows_once_lost(csv, times):
        """The number of rows, once the port has been lost the given number of times."""
        rows = rows_so_far(csv)
        return len(rows) if sum(r["event"] == "port-lost" for r in rows) == times else None


def logger_rows(programs, work):
    bench = Bench(programs, work)
    parts = os.environ.get("BENCH_LOGGER_PARTS", "cpu,alarms,mqtt,tls,latency,kill,plug,soak,every").split(",")
    runs = [
        ("cpu", lambda: bench.cpu_rows(size("BENCH_LOGGER_CPU_SECONDS", 20))),
        ("alarms", lambda: bench.alarm_cpu_rows(size("BENCH_LOGGER_CPU_SECONDS", 20))),
        ("mqtt", lambda: bench.mqtt_cpu_rows(size("BENCH_LOGGER_CPU_SECONDS", 20))),
        ("tls", lambda: bench.tls_cpu_rows(size("BENCH_LOGGER_CPU_SECONDS", 20))),
        ("latency", lambda: bench.latency_rows(size("BENCH_LOGGER_LATENCY_SECONDS", 30))),
        ("kill", lambda: bench.kill_rows(int(size("BENCH_LOGGER_KILL_CYCLES", 100)))),
        ("plug", lambda: bench.plug_rows(int(size("BENCH_LOGGER_PLUG_CYCLES", 100)))),
        ("soak", lambda: bench.soak_rows(size("BENCH_LOGGER_SOAK_SECONDS", 600))),
        ("every", lambda: bench.every_rows(size("BENCH_LOGGER_EVERY_SECONDS", 120))),
    ]
    rows = []
    try:
        for name, run in runs:
            if name in parts:
                rows += run()
    finally:
        bench.stop_boards()
    return rows


def main():
    return run_alone(__doc__, ("logger", "board", "floor", "watch"), "build/bench/logger.md",
                     "tavrin-log-bench-", logger_rows, METHOD)


if __name__ == "__main__":
    sys.exit(main())
