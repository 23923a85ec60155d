"""The benchmark's one table: a row per figure, Tavrin beside its floor; and the
sizes and percentiles that every part takes its figures with."""

import argparse
import datetime
import os
import platform
import tempfile


def size(name, default):
    return float(os.environ.get(name, default))


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


class Row:
    def __init__(self, part, figure, tavrin, floor="", ratio=None, target="", passed=None, note=""):
        self.part, self.figure, self.tavrin, self.floor = part, figure, tavrin, floor
        self.ratio, self.target, self.passed, self.note = ratio, target, passed, note

    def cells(self):
        ratio = "" if self.ratio is None else f"{self.ratio:.2f}x"
        verdict = {True: "ok", False: "MISSED", None: ""}[self.passed]
        return [self.part, self.figure, str(self.tavrin), str(self.floor), ratio, self.target, verdict,
                self.note]


HEADER = ["part", "figure", "Tavrin", "floor", "ratio", "target", "result", "notes"]

METHOD = """\
How the figures are taken (all under Wine 8, 32-bit prefix, on Xvfb, boards on pseudo-terminals):
- Floors, run in the same benchmark run as Tavrin, each on a board of its own: the work floor
  (bench/work_floor.cpp) does the work the meter window must do and nothing else: a monitor thread
  reads the port one byte per blocking ReadFile and sends each byte with SendMessageA to a dialog,
  which feeds the frame receiver and, per accepted frame, sets the reading text and then the range
  text into two boxes styled as the meter window's. The bare reader (bench/minimal_reader.cpp) is
  the same blocking one-byte ReadFile loop with no window, writing a line per good frame. The
  start-up floor is a program whose only window is a message box.
- Latency: the board logs the CLOCK_MONOTONIC time at which it writes each frame. For Tavrin and the
  work floor, a watch program (bench/reading_watch.cpp) reads the reading box's text with WM_GETTEXT
  in a loop and writes each new text on stdout; for the bare reader, its own line. Every line is
  timed on arrival by the benchmark (CLOCK_MONOTONIC too), so all figures include one pipe hop to
  Python; those read by the watch also include up to one poll (its period is in the notes). Nothing
  is subtracted.
- CPU: user + system time from /proc of the program's own Linux process (all its threads, Wine's
  included) and of the prefix's wineserver over the same time, in which nothing else is busy; one
  measuring phase after the other, each with a 2 s run-in.
- Handles: the system's handle list (NtQuerySystemInformation); GDI objects: the process's GDI
  handle table; both read by tests/load/probe, since Wine answers GetProcessHandleCount and
  GetGuiResources for another process with 0. Memory: the process's PagefileUsage, which Wine takes
  from its anonymous resident memory plus swap (it reports PrivateUsage as 0).
- Soak samples: the driver's answer for the reading box, bracketed by the benchmark's clock before
  the request and after the answer; a sample counts as too old only if the frame shown was sent more
  than 50 ms before the request.
- Under Xvfb without a window manager Wine takes about 2 s to take down every message box (also for a
  bare MessageBoxW program); the fault tests' times per cycle include it.
"""


def _markdown(rows):
    lines = ["| " + " | ".join(HEADER) + " |", "|" + "---|" * len(HEADER)]
    for row in rows:
        lines.append("| " + " | ".join(cell.replace("|", "/") for cell in row.cells()) + " |")
    return "\n".join(lines)


def write_table(rows, path, method=METHOD):
    """The table with its method, written to path; returns the text."""
    stamp = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
    text = (f"# Tavrin benchmark, {stamp}, {platform.node()}, {os.cpu_count()} CPUs, "
            f"load average {os.getloadavg()[0]:.1f}\n\n{_markdown(rows)}\n\n{method}")
    with open(path, "w") as out:
        out.write(text)
    return text


def run_alone(description, program_options, out, work_prefix, rows_of, method):
    """Runs one part of the benchmark on its own: the paths of its programs from
    the command line (--<option> each), its rows taken in a work folder of its own
    by rows_of(programs, work), the table printed and written to --out. The exit
    code is 1 when a figure missed its target."""
    parser = argparse.ArgumentParser(description=description,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in program_options:
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--out", default=out)
    programs = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix=work_prefix) as work:
        rows = rows_of(programs, work)
    os.makedirs(os.path.dirname(programs.out) or ".", exist_ok=True)
    print(write_table(rows, programs.out, method))
    return 0 if all(row.passed is not False for row in rows) else 1
