"""The benchmark of tavrin-log.exe under Wine on virtual boards mapped as COM
ports: CPU at the full line rate with 1 and 16 boards beside Tavrin.exe's own
figure on one board, and the latency from the board's write of a frame to its
row in the file. Run from bench/bench.py (its rows join the one table), or alone
with the Wine environment of scripts/wine-env.sh exported:

  python3 bench/logger_windows_bench.py --logger build/windows/logger/tavrin-log.exe \\
      --app build/windows/ui/Tavrin.exe --driver build/windows/tests/e2e/tavrin_e2e_driver.exe \\
      --probe build/windows/tests/load/tavrin_load_probe.exe \\
      --board build/native/tools/virtual_board/virtual_board \\
      --watch build/native/bench/logger/bench_file_watch

Sizes from the environment: BENCH_LOGGER_WINDOWS_CPU_SECONDS (30),
BENCH_LOGGER_WINDOWS_LATENCY_SECONDS (30), BENCH_LOGGER_WINDOWS_BOARDS (16)."""

import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("..", "tests", "load"), ("..", "tests", "logger_win32"), ("logger",)):
    sys.path.insert(0, os.path.join(HERE, *folder))

from bench_table import Row, percentile, run_alone, size  # noqa: E402
from load_processes import wine_cpu  # noqa: E402
from logger_bench import RUN_IN_S, logger_latencies, recorded, sent_times  # noqa: E402
from logger_processes import start_logger, stop_logger, wait_until  # noqa: E402
from meter_session import MeterSession  # noqa: E402
from wine_boards import ComBoard, windows_path  # noqa: E402

METHOD = """\
How tavrin-log.exe's figures are taken (under Wine, boards on pseudo-terminals mapped as COM ports, a counting sequence):
- CPU: as for Tavrin.exe, user + system time of the program's Linux process and of the prefix's
  wineserver over the same time, after a 2 s run-in; tavrin-log.exe runs with --csv --quiet, and
  Tavrin.exe's figure is taken in the same part, its port opened through its window, one board.
- Latency: the board logs the CLOCK_MONOTONIC time before its write of each frame; the native
  watcher (bench/logger/file_watch.cpp, inotify) stamps each new row of the file with the same clock.
"""

PART = "logger.exe"
FULL_RATE = 96
FIRST_PORT = 50  # COM50 and up; Tavrin.exe's board on COM49
TAVRIN_PORT = 49
CPU_S = size("BENCH_LOGGER_WINDOWS_CPU_SECONDS", 30)
LATENCY_S = size("BENCH_LOGGER_WINDOWS_LATENCY_SECONDS", 30)
# Three CPU phases and the latency run, each with its run-in, plus Wine's starts.
ESTIMATE_S = 3 * (CPU_S + RUN_IN_S) + LATENCY_S + RUN_IN_S + 30


def cpu_per_second(linux_pid, seconds):
    """(process, wineserver) CPU seconds per second over seconds, after a run-in."""
    time.sleep(RUN_IN_S)
    return wine_cpu(linux_pid, seconds)


def com_of(board):
    return board.com


def percent(figure):
    own, server = figure
    return f"{own * 100:.1f} + {server * 100:.1f} %"


class WindowsLoggerBench:
    def __init__(self, programs, work):
        self.programs, self.work = programs, work
        self.boards = []

    def start_boards(self, count, logs=False):
        self.stop_boards()
        for i in range(count):
            log = os.path.join(self.work, f"win-board{i}.log") if logs else None
            self.boards.append(ComBoard(self.programs.board, self.work, FIRST_PORT + i,
                                        rate=FULL_RATE, log=log, extra=["--wave", "sequence"]))
        return self.boards

    def stop_boards(self):
        for board in self.boards:
            board.close()
        self.boards = []

    def logger(self, csv):
        if os.path.exists(csv):
            os.unlink(csv)
        return start_logger("wine", [self.programs.logger, "--csv", windows_path(csv), "--quiet",
                                     *[board.com for board in self.boards]])

    def tavrin_cpu(self, seconds):
        session = MeterSession(self.programs, TAVRIN_PORT, self.work)
        try:
            session.open_port()
            session.board.rate(FULL_RATE)
            return cpu_per_second(session.app.process.pid, seconds)
        finally:
            session.close()

    def cpu_rows(self, seconds):
        tavrin = self.tavrin_cpu(seconds)
        rows = []
        for count in (1, int(size("BENCH_LOGGER_WINDOWS_BOARDS", 16))):
            self.start_boards(count)
            logger = self.logger(os.path.join(self.work, "win-cpu.csv"))
            figure = cpu_per_second(logger.pid, seconds)
            stop_logger(logger, signal.SIGINT, timeout=30)
            self.stop_boards()
            total = sum(figure)
            rows.append(Row(PART, f"CPU at {FULL_RATE} frames/s, {count} board(s), process + wineserver",
                            percent(figure), percent(tavrin) + " (Tavrin.exe, 1 board)",
                            total / sum(tavrin), "", None,
                            f"{seconds:.0f} s; {total / count * 100:.2f} % of a core per board"))
        return rows

    def latency_rows(self, seconds):
        boards = self.start_boards(1, logs=True)
        csv = os.path.join(self.work, "win-latency.csv")
        logger = self.logger(csv)
        wait_until(lambda: os.path.exists(csv), 20, "the file")
        watch, seen_path, started = recorded([self.programs.watch, csv], self.work, "win-seen.txt",
                                             seconds)
        stop_logger(logger, signal.SIGINT, timeout=30)
        time.sleep(0.2)
        watch.kill()
        watch.wait()
        self.stop_boards()
        latencies = logger_latencies(boards, com_of, sent_times(boards), (seen_path, started))
        p50, p99 = percentile(latencies, 0.5), percentile(latencies, 0.99)
        return [Row(PART, "latency write -> row in file, 1 board, p50 / p99",
                    f"{p50 / 1e6:.3f} / {p99 / 1e6:.3f} ms", "", None, "", None,
                    f"{len(latencies)} rows, max {max(latencies) / 1e6:.2f} ms")]


def logger_windows_rows(programs, work):
    bench = WindowsLoggerBench(programs, work)
    try:
        return bench.cpu_rows(CPU_S) + bench.latency_rows(LATENCY_S)
    finally:
        bench.stop_boards()


def main():
    return run_alone(__doc__, ("logger", "app", "driver", "probe", "board", "watch"),
                     "build/bench/logger-windows.md", "tavrin-log-win-bench-", logger_windows_rows,
                     METHOD)


if __name__ == "__main__":
    sys.exit(main())
