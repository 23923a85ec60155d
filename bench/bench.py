"""The benchmark of Tavrin.exe under Wine against virtual boards, in one go,
printing one table (and writing it as Markdown). Run by scripts/bench.sh,
which builds everything and exports the Wine environment; the sizes come from
the environment (BENCH_SOAK_SECONDS, BENCH_CPU_SECONDS, BENCH_LATENCY_SECONDS,
BENCH_STARTUP_RUNS) so that a short run is possible while working on it, and
--parts names the parts to run (PARTS below, one entry each).

Every figure of Tavrin is set beside the same figure of a floor measured in
the same run on the same machine: the ratios are what count, since the machine
is shared and its absolute times vary from run to run. Latency and CPU have two
floors: the bare reader, and the work floor, which does the work the meter
window must do for each byte and frame and nothing else."""

import argparse
import collections
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "load"))
sys.path.insert(0, os.path.join(HERE, "logger"))
sys.path.insert(0, os.path.join(HERE, "web"))

from load_processes import (App, Driver, LineChannel, LoggedBoard, ProcessError,  # noqa: E402
                            magnitude, wine_cpu)
from meter_session import LoadFailure, MAIN_CAPTION, MeterSession, shown_magnitude  # noqa: E402
from bench_table import METHOD, Row, percentile, size, write_table  # noqa: E402
from progress import Progress  # noqa: E402
import logger_bench  # noqa: E402
import logger_windows_bench  # noqa: E402
import view_bench  # noqa: E402
import web_bench  # noqa: E402

TAVRIN_PORT = 31   # Tavrin's board
COUNTER_PORT = 32  # the link counter's board in the soak
READER_PORT = 33   # the minimal reader's board
WORK_FLOOR_PORT = 34  # the work floor's board
FULL_RATE = 96     # frames a second: the 9600-baud line's limit for ten-byte frames
STARTUP_FLOOR_CAPTION = "Tavrin benchmark floor"
WORK_FLOOR_CAPTION = "Tavrin work floor"
FRESH_MS = 50      # the soak's limit on the age of the frame shown
# Wine's memory moves in steps of about a megabyte (a thread stack, a new heap
# block) whatever the program does; 50000 frames leaking 32 bytes each still
# exceed this.
GROWTH_ALLOWED = {"handles": 0, "gdi": 0, "memory": 1024 * 1024}
SAMPLE_GAP_S = 1.0  # the soak's mean time between samples of the reading box
WATCH_POLL_MS = int(os.environ.get("BENCH_WATCH_POLL_MS", 1))  # the latency watch's pause between reads


class Programs(argparse.Namespace):
    """Paths of the programs under test and of the benchmark's own programs."""


def started_channel(argv, name):
    channel = LineChannel(argv, name)
    line = channel.receive()
    if line != "ready":
        raise ProcessError(f"{name} said {line!r}")
    return channel


def send_times(board):
    """For each magnitude of the sequence wave, the times it was sent, in order."""
    times = {}
    for sent_ns, frame in board.sent_frames():
        times.setdefault(magnitude(frame), []).append(sent_ns)
    return times


def latest_before(times, moment):
    earlier = [t for t in times if t <= moment]
    return earlier[-1] if earlier else None


# Soak ------------------------------------------------------------------------

def soak(programs, work, seconds):
    """Tavrin on one board and the link counter on another, both at the full rate
    of distinct frames; Tavrin's reading box sampled at random moments."""
    counter_board = LoggedBoard(programs.board, COUNTER_PORT, os.path.join(work, "soak-counter.log"))
    counter = session = None
    try:
        counter = started_channel(["wine", programs.counter, str(COUNTER_PORT)], "link counter")
        session = MeterSession(programs, TAVRIN_PORT, work)
        session.open_port()
        # Each link purges its port as its monitor starts: frames only after that.
        time.sleep(1)
        session.board.rate(FULL_RATE)
        counter_board.rate(FULL_RATE)
        started = time.monotonic()
        first_mark = min(60.0, seconds / 10)
        samples, resources = [], []
        boxes_seen = 0
        rng = random.Random()
        while time.monotonic() - started < seconds:
            time.sleep(rng.uniform(0, 2 * SAMPLE_GAP_S))
            asked = time.monotonic_ns()
            text = session.reading()
            samples.append((asked, time.monotonic_ns(), shown_magnitude(text)))
            boxes_seen += session.open_box() is not None
            if not resources and time.monotonic() - started >= first_mark:
                resources.append((time.monotonic() - started, session.resources()))
        resources.append((time.monotonic() - started, session.resources()))
        session.board.rate(0)
        counter_board.rate(0)
        time.sleep(2)
        counter.send("report")
        counts = dict(field.split("=") for field in counter.receive().split())
        return _soak_rows(samples, send_times(session.board), counter_board.sent_frames(),
                          counts, resources, seconds, boxes_seen)
    finally:
        if session:
            session.close()
        if counter:
            counter.close("quit")
        counter_board.stop()


def _soak_rows(samples, sent, counter_frames, counts, resources, seconds, boxes_seen):
    received = int(counts["frames"])
    # The board numbers its frames by its clock and counts a frame that the line
    # could not take (the link not reading) as sent all the same.
    due = magnitude(counter_frames[-1][1]) + 1
    refused = due - len(counter_frames)
    lost = due - received
    ages = []
    for asked, answered, shown in samples[1:]:  # the first may precede the first frame
        sent_ns = latest_before(sent.get(shown, []), answered) if shown is not None else None
        if sent_ns is None:
            ages.append((float("inf"), float("inf")))
        else:
            ages.append(((asked - sent_ns) / 1e6, (answered - sent_ns) / 1e6))
    stale = sum(1 for low, _ in ages if low > FRESH_MS)
    unproven = sum(1 for low, high in ages if high > FRESH_MS >= low)
    (t1, first), (t2, last) = resources
    rows = [
        Row("soak", f"frames sent ({seconds / 60:g} min at {FULL_RATE}/s, distinct)", due,
            note=f"{refused} of them found the line full (the link had not read what came before)"),
        Row("soak", "frames received whole, counted at the link", received,
            note=f"checksum errors {counts['checksum_errors']}, faults {counts['faults']}, "
                 f"repeated {counts['repeats']}"),
        Row("soak", "frames lost", lost, target="0", passed=lost == 0 and counts["repeats"] == "0"),
        Row("soak", "samples with a message box open over Tavrin", boxes_seen, target="0",
            passed=boxes_seen == 0, note="a box holds the monitor until dismissed; nobody does in the soak"),
        Row("soak", f"reading box samples older than {FRESH_MS} ms", stale, target="0", passed=stale == 0,
            note=f"{len(ages)} samples at random moments; age of the frame shown, between the "
                 f"driver's request and its answer: max {max(a[0] for a in ages):.1f}..{max(a[1] for a in ages):.1f} ms, "
                 f"p99 {percentile([a[1] for a in ages], 0.99):.1f} ms; {unproven} answers too slow to tell"),
    ]
    for name, unit, scale in (("handles", "", 1), ("gdi", "", 1), ("memory", " KiB", 1024)):
        grown = last[name] - first[name]
        rows.append(Row("soak", f"{name} at {t1 / 60:.1f} min -> {t2 / 60:.1f} min",
                        f"{first[name] // scale}{unit} -> {last[name] // scale}{unit}",
                        target="no growth", passed=grown <= GROWTH_ALLOWED[name],
                        note=f"{grown // scale:+d}{unit}"))
    return rows


# Latency and CPU -------------------------------------------------------------

class FloorProgram:
    """A floor program under Wine on a board of its own, which starts silent."""

    def __init__(self, programs, path, port, work, name):
        self.board = LoggedBoard(programs.board, port, os.path.join(work, f"{name}.log"))
        try:
            self.channel = started_channel(["wine", path, str(port)], name)
        except BaseException:
            self.board.stop()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.channel.close()
        self.board.stop()

    def cpu(self, seconds):
        """Its CPU at the full rate and idle with its port open (see cpu_per_minute)."""
        self.board.rate(FULL_RATE)
        time.sleep(2)
        full = cpu_per_minute(self.channel.process.pid, seconds)
        self.board.rate(0)
        time.sleep(2)
        return {"full": full, "idle": cpu_per_minute(self.channel.process.pid, seconds)}


def watched_latencies(programs, board, caption, seconds):
    """From the board's write of a frame to the watch's line that says the reading
    box of the window with this caption holds it, at the full rate; also the
    frames sent and the watch's time between two reads of the box."""
    watch = started_channel(["wine", programs.watch, str(seconds), str(WATCH_POLL_MS), caption],
                            "reading watch")
    try:
        board.rate(FULL_RATE)
        arrivals = []
        while True:
            line = watch.receive(timeout=seconds + 15)
            arrived = time.monotonic_ns()
            if line.startswith("polls "):
                polls = int(line.split()[1])
                break
            arrivals.append((arrived, shown_magnitude(line[len("text "):])))
        board.rate(0)
        sent = send_times(board)
        return _latencies(arrivals, sent), sum(len(t) for t in sent.values()), seconds * 1000 / polls
    finally:
        watch.close()


def tavrin_latencies(programs, work, seconds):
    session = MeterSession(programs, TAVRIN_PORT, work)
    try:
        session.open_port()
        return watched_latencies(programs, session.board, MAIN_CAPTION, seconds)
    finally:
        session.close()


def work_floor_latencies(programs, work, seconds):
    with FloorProgram(programs, programs.work_floor, WORK_FLOOR_PORT, work, "work floor") as floor:
        return watched_latencies(programs, floor.board, WORK_FLOOR_CAPTION, seconds)


def reader_latencies(programs, work, seconds):
    """The same figure for the minimal reader's own lines."""
    with FloorProgram(programs, programs.reader, READER_PORT, work, "minimal reader") as reader:
        reader.board.rate(FULL_RATE)
        arrivals = []
        ends = time.monotonic() + seconds
        while time.monotonic() < ends:
            line = reader.channel.receive()
            arrivals.append((time.monotonic_ns(), int(line.split()[1])))
        reader.board.rate(0)
        sent = send_times(reader.board)
        return _latencies(arrivals, sent), sum(len(t) for t in sent.values()), None


def _latencies(arrivals, sent):
    latencies = []
    for arrived, shown in arrivals:
        sent_ns = latest_before(sent.get(shown, []), arrived) if shown is not None else None
        if sent_ns is not None:
            latencies.append((arrived - sent_ns) / 1e6)
    return latencies


def cpu_per_minute(linux_pid, seconds):
    """CPU seconds per minute of one Wine process, and of the prefix's wineserver
    over the same time (its share for that process, as nothing else is busy)."""
    return tuple(60 * figure for figure in wine_cpu(linux_pid, seconds))


def tavrin_cpu(programs, work, seconds):
    session = MeterSession(programs, TAVRIN_PORT, work)
    try:
        session.open_port()
        session.board.rate(FULL_RATE)
        time.sleep(2)
        full = cpu_per_minute(session.app.process.pid, seconds)
        session.board.rate(0)
        behind = _catch_up(session)
        time.sleep(2)
        idle = cpu_per_minute(session.app.process.pid, seconds)
        return {"full": full, "idle": idle, "behind": behind, "idle_listening": _still_listening(session)}
    finally:
        session.close()


def floor_cpu(programs, work, seconds, path, port, name):
    with FloorProgram(programs, path, port, work, name) as floor:
        return floor.cpu(seconds)


CATCH_UP_LIMIT_S = 300


def _catch_up(session):
    """Seconds until the reading box shows the last frame sent: the backlog that
    Tavrin carries when the board falls silent, which is not idle time; and the
    checksum boxes dismissed meanwhile (frames broken by a full line)."""
    last = magnitude(session.board.sent_frames()[-1][1])
    silent = time.monotonic()
    boxes = 0
    while shown_magnitude(session.reading()) != last and time.monotonic() - silent < CATCH_UP_LIMIT_S:
        if session.open_box() is not None:
            session.press_box("catching up")
            boxes += 1
        time.sleep(0.1)
    return time.monotonic() - silent, boxes


def _still_listening(session):
    """Whether the port is open, no box is up, and the next frame is shown: an idle
    figure only counts if the program was reading a quiet line all along."""
    if session.open_box() is not None or session.port_buttons() != (False, True):
        return False
    try:
        session.show(4321, "a frame after the idle phase")
    except LoadFailure:
        return False
    return True


# The floors in the order of their rows, and the ratio each row must keep (None: none).
WORK, READER = "the work floor", "the bare reader"
LATENCY_P99_LIMIT = {WORK: 1.2, READER: None}
CPU_FULL_LIMIT = {WORK: 1.3, READER: None}
IDLE_SAME_AS = READER
IDLE_SLACK = 0.3  # s/min: the same, within what /proc's clock ticks and the server's own work allow


def latency_and_cpu_rows(programs, work, latency_s, cpu_s):
    latencies = {"Tavrin": tavrin_latencies(programs, work, latency_s),
                 WORK: work_floor_latencies(programs, work, latency_s),
                 READER: reader_latencies(programs, work, latency_s)}
    cpu = {"Tavrin": tavrin_cpu(programs, work, cpu_s),
           WORK: floor_cpu(programs, work, cpu_s, programs.work_floor, WORK_FLOOR_PORT, "work floor"),
           READER: floor_cpu(programs, work, cpu_s, programs.reader, READER_PORT, "minimal reader")}
    return _latency_rows(latencies) + _cpu_rows(cpu)


def _seen(label, figures, by):
    found, sent, poll_ms = figures
    poll = f" (a poll every {poll_ms:.3f} ms)" if poll_ms else ""
    return f"{label}: {len(found)} of {sent} frames seen by {by}{poll}"


def _latency_rows(latencies):
    rows = []
    tavrin = latencies["Tavrin"][0]
    for name, fraction in (("p50", 0.5), ("p99", 0.99)):
        t = percentile(tavrin, fraction)
        for floor in (WORK, READER):
            f = percentile(latencies[floor][0], fraction)
            limit = LATENCY_P99_LIMIT[floor] if name == "p99" else None
            rows.append(Row("latency", f"{name}, board's write of a frame -> shown (ms), beside {floor}",
                            f"{t:.2f}", f"{f:.2f}", ratio=t / f,
                            target=f"<= {limit}x" if limit else "",
                            passed=(t / f <= limit) if limit else None))
    rows[-1].note = "; ".join((_seen("Tavrin", latencies["Tavrin"], "the watch"),
                               _seen(WORK, latencies[WORK], "the watch"),
                               _seen(READER, latencies[READER], "its own lines")))
    return rows


def _cpu_rows(cpu):
    rows = []
    t_cpu = cpu["Tavrin"]
    for phase, label in (("full", f"at {FULL_RATE} frames/s"), ("idle", "idle, port open")):
        t_own, t_server = t_cpu[phase]
        t_sum = t_own + t_server
        for floor in (WORK, READER):
            f_own, f_server = cpu[floor][phase]
            f_sum = f_own + f_server
            ratio = t_sum / f_sum if f_sum > 0 else float("inf")
            target, passed = "", None
            if phase == "full" and CPU_FULL_LIMIT[floor]:
                target, passed = f"<= {CPU_FULL_LIMIT[floor]}x", ratio <= CPU_FULL_LIMIT[floor]
            if phase == "idle" and floor == IDLE_SAME_AS:
                target = "the same"
                passed = t_sum <= f_sum + IDLE_SLACK and t_cpu["idle_listening"]
            rows.append(Row("cpu", f"CPU s/min {label}, process + wineserver, beside {floor}",
                            f"{t_own:.2f} + {t_server:.2f}", f"{f_own:.2f} + {f_server:.2f}",
                            ratio=ratio, target=target, passed=passed))
    behind, boxes = t_cpu["behind"]
    rows[1].note = (f"Tavrin's reading box caught up with the board {behind:.1f} s after it fell silent"
                    f"{f', {boxes} checksum boxes dismissed meanwhile' if boxes else ''}")
    rows[-1].note = ("Tavrin's port still open, no box, and the next frame shown at the end"
                     if t_cpu["idle_listening"]
                     else "NOT LISTENING at the end: the port was closed, a box was up, or a frame was not shown")
    return rows


# Start-up --------------------------------------------------------------------

def startup_rows(programs, runs):
    """Launch to the window answering a message (WM_GETTEXT through the driver),
    Tavrin and the floor in turn; one launch of each first, not counted."""
    driver = Driver(programs.driver)
    times = {programs.app: [], programs.floor: []}
    try:
        for run in range(runs + 1):
            for program, caption in ((programs.app, MAIN_CAPTION), (programs.floor, STARTUP_FLOOR_CAPTION)):
                elapsed = _launch(driver, program, caption)
                if run:
                    times[program].append(elapsed)
    finally:
        driver.stop()
    t, f = statistics.median(times[programs.app]), statistics.median(times[programs.floor])
    t_size, f_size = os.path.getsize(programs.app), os.path.getsize(programs.floor)
    return [
        Row("start-up", f"launch -> window answers (ms, median of {runs})", f"{t * 1000:.0f}",
            f"{f * 1000:.0f}", ratio=t / f),
        Row("start-up", "exe size (bytes)", t_size, f_size, ratio=t_size / f_size),
    ]


def _launch(driver, program, caption):
    started = time.monotonic()
    app = App(program)
    try:
        driver.ask("attach", 30000, caption)
        driver.ask("text", 0)
        return time.monotonic() - started
    finally:
        app.stop()
        deadline = time.monotonic() + 10
        while driver.request("attach", 0, caption)[0] and time.monotonic() < deadline:
            time.sleep(0.05)


# Fuzzing and the long load tests --------------------------------------------

def fuzz_rows(fuzz_command, log_path):
    """Rows per fuzzer from the lines "fuzz: target=NAME runs=N per_second=M crashes=K"."""
    with open(log_path, "w") as log:
        done = subprocess.run([fuzz_command, "long"], stdout=subprocess.PIPE, stderr=log, text=True)
    lines = [line for line in done.stdout.splitlines() if line.startswith("fuzz: ")]
    if not lines:
        return [Row("fuzzing", "scripts/fuzz.sh long", "did not finish", target="0 crashes", passed=False,
                    note=f"see {log_path}")]
    rows = []
    for line in lines:
        figures = dict(field.split("=") for field in line[len("fuzz: "):].split())
        part = "fuzzing " + figures["target"]
        rows += [
            Row(part, "inputs run", figures["runs"]),
            Row(part, "inputs per second", figures["per_second"]),
            Row(part, "crashes", figures["crashes"], target="0", passed=figures["crashes"] == "0"),
        ]
    return rows


LOAD_ROWS = (
    ("unplug_and_replug", "unplug and re-plug {cycles} times: fault box, buttons closed, next open works",
     lambda f: f"{f['seconds_per_cycle']:.2f} s per cycle"),
    ("open_and_close", "{cycles} open/close cycles: handles, GDI objects, memory do not grow",
     lambda f: ", ".join(f"{n} {f['before'][n]} -> {f['after'][n]}" for n in ("handles", "gdi", "memory"))),
    ("random_noise", "{seconds} s of random bytes at the full rate, odd lengths among them",
     lambda f: f"{f['bytes']} bytes, {f['checksum_boxes']} checksum boxes dismissed, slowest answer "
               f"{f['slowest_answer_s'] * 1000:.0f} ms, caught up {f['caught_up_s']:.1f} s after"),
    ("checksum_box_held", "checksum box held {seconds} s while the board sends",
     lambda f: f"{f['queued_frames']} frames queued, all taken in order within {f['drained_s']:.1f} s "
               f"({f['drain_bytes_per_second']:.0f} bytes/s; the line brings 960)"),
)


def load_rows(programs, work):
    report = os.path.join(work, "load.json")
    log_path = os.path.join(programs.out_dir, "load.log")
    with open(log_path, "w") as log:
        subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "load", "load_test.py"),
                        "--app", programs.app, "--driver", programs.driver, "--probe", programs.probe,
                        "--board", programs.board, "--long", "--report", report],
                       stdout=log, stderr=subprocess.STDOUT)
    figures = {}
    if os.path.exists(report):
        with open(report) as results:
            figures = json.load(results)
    rows = []
    for name, label, describe in LOAD_ROWS:
        found = figures.get(name)
        if found:
            rows.append(Row("fault/load", label.format(**found), "passed", target="passes", passed=True,
                            note=describe(found)))
        else:
            rows.append(Row("fault/load", name, "FAILED", target="passes", passed=False,
                            note=f"see {log_path}"))
    return rows


SOAK_S = size("BENCH_SOAK_SECONDS", 600)
LATENCY_S = size("BENCH_LATENCY_SECONDS", 30)
CPU_S = size("BENCH_CPU_SECONDS", 60)
STARTUP_RUNS = int(size("BENCH_STARTUP_RUNS", 7))

# A part of the run: what it measures, about how long it takes (seconds),
# run(programs, work folder) -> its rows, and how its figures are taken where the
# table's own account does not say.
Part = collections.namedtuple("Part", "what estimate_s run method", defaults=(None,))


def logger_part_rows(programs, work):
    return logger_bench.logger_rows(argparse.Namespace(
        logger=programs.logger, board=programs.board, floor=programs.logger_floor,
        watch=programs.logger_watch), work)


def logger_exe_part_rows(programs, work):
    return logger_windows_bench.logger_windows_rows(argparse.Namespace(
        logger=programs.logger_exe, app=programs.app, driver=programs.driver, probe=programs.probe,
        board=programs.board, watch=programs.logger_watch), work)


# The parts, in the order they run.
PARTS = {
    "soak": Part(f"{SOAK_S:.0f} s at {FULL_RATE} frames/s, Tavrin and the link counter",
                 SOAK_S + 25, lambda programs, work: soak(programs, work, SOAK_S)),
    "latency": Part("latency, then CPU at the full rate and idle: Tavrin, the work floor, the bare reader",
                    3 * LATENCY_S + 6 * CPU_S + 35,
                    lambda programs, work: latency_and_cpu_rows(programs, work, LATENCY_S, CPU_S)),
    "startup": Part(f"{STARTUP_RUNS} launches each of Tavrin and of a message box", 5 * (STARTUP_RUNS + 1),
                    lambda programs, work: startup_rows(programs, STARTUP_RUNS)),
    "load": Part("the long fault and load tests", 330, load_rows),
    "fuzz": Part("ten million inputs for each fuzzer", 1320,
                 lambda programs, work: fuzz_rows(programs.fuzz, os.path.join(programs.out_dir, "fuzz.log"))),
    "logger": Part("tavrin-log natively: CPU, latency, kill -9 and unplug cycles, soak", 17 * 60,
                   logger_part_rows, logger_bench.METHOD),
    "logger-exe": Part("tavrin-log.exe under Wine: CPU with 1 and 16 boards beside Tavrin.exe, latency",
                       logger_windows_bench.ESTIMATE_S, logger_exe_part_rows, logger_windows_bench.METHOD),
    "web": Part("tavrin-log's page in Chromium: latency, CPU with 20 pages, memory with pages coming and going",
                12 * 60, lambda programs, work: web_bench.web_rows(programs, work), web_bench.METHOD),
    "view": Part("tavrin-log view: files of 10 and 100 MiB, and one of 30,000 ports", 30,
                 view_bench.view_rows, view_bench.METHOD),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("app", "driver", "probe", "board", "reader", "work_floor", "counter", "watch", "floor",
                 "fuzz", "out_dir"):
        parser.add_argument(f"--{name.replace('_', '-')}", dest=name, required=True)
    for name in ("logger", "logger_floor", "logger_watch"):  # the native logger's part
        parser.add_argument(f"--{name.replace('_', '-')}", dest=name)
    parser.add_argument("--logger-exe", dest="logger_exe")  # tavrin-log.exe's part
    parser.add_argument("--parts", default=",".join(PARTS))
    programs = parser.parse_args(namespace=Programs())
    asked = programs.parts.split(",")
    unknown = [name for name in asked if name not in PARTS]
    if unknown:
        parser.error(f"unknown part {', '.join(unknown)} (the parts: {', '.join(PARTS)})")
    parts = [name for name in PARTS if name in asked]
    progress = Progress([(name, PARTS[name].estimate_s) for name in parts])
    os.makedirs(programs.out_dir, exist_ok=True)
    results = os.path.join(programs.out_dir, "results.md")
    method = "\n".join([METHOD] + [PARTS[name].method for name in parts if PARTS[name].method])
    rows, table = [], ""
    with tempfile.TemporaryDirectory(prefix="tavrin-bench-") as work:
        for name in parts:
            with progress.part(name, PARTS[name].what):
                rows += PARTS[name].run(programs, work)
            # Written after each part: a run cut short keeps the figures it took.
            table = write_table(rows, results, method)
    print(table)
    return 0 if all(row.passed is not False for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
