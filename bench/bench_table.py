"""The benchmark's one table: a row per figure, Tavrin beside its floor."""

import datetime
import os
import platform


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
- Floors: the minimal reader (bench/minimal_reader.cpp) is a blocking one-byte ReadFile loop on its
  own board that writes a line per good frame; the start-up floor is a program whose only window is
  a message box. They run in the same benchmark run as Tavrin.
- Latency: the board logs the CLOCK_MONOTONIC time at which it writes each frame. For Tavrin, a watch
  program (bench/reading_watch.cpp) reads the reading box's text with WM_GETTEXT in a loop and writes
  each new text on stdout; for the reader, its own line. Either line is timed on arrival by the
  benchmark (CLOCK_MONOTONIC too), so both figures include one pipe hop to Python; Tavrin's also
  includes up to one poll of the watch (its period is in the notes). Nothing is subtracted.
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
