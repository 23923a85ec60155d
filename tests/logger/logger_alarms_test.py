"""The real tavrin-log's alarms on virtual boards: limits crossed, per-port limits,
hysteresis, hold, a port lost in alarm; --on-alarm with its environment, a command
that hangs, one that fails, a burst of events; --stop-on-alarm."""

import os
import pty
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from logger_processes import (LoggerCase, events, read_rows, read_terminal, rows_so_far,  # noqa: E402
                              run_tests, stop_logger, wait_until)


def stop_for_stderr(process, timeout):
    """A clean stop; the exit code and what the logger said on stderr."""
    process.send_signal(signal.SIGTERM)
    _, stderr = process.communicate(timeout=timeout)
    return process.returncode, stderr

def frame(volts):
    """The board's frame command for a reading on the 0-40V range."""
    millivolts = round(volts * 1000)
    return "frame 20 %d %d" % (1 if millivolts >= 0 else 0, abs(millivolts))


def alarms(rows, port):
    """The alarm rows of port as (event, volts)."""
    return [(row["event"], row["volts"]) for row in rows
            if row["port"] == port and row["event"].startswith("alarm")]


class AlarmTest(LoggerCase):
    def logger(self, *args, **options):
        quiet = [] if "stdout" in options else ["--quiet"]
        process = super().logger("--csv", self.csv, *quiet, *args, **options)
        self.wait_rows(lambda rows: events(rows).count("start") == len(self.boards), "the starts")
        return process

    def wait_readings(self, board, count):
        self.wait_rows(lambda rows: len([r for r in rows if r["port"] == board.link and r["volts"]
                                         and not r["event"]]) >= count, "%d readings" % count)

    def test_a_table_of_crossings_per_port(self):
        # (board, readings sent, the alarm rows they give); the limits: every board
        # low 5 V and high 12 V, board b low 10.5 V; hysteresis 0.1 V.
        a, b = self.board("a"), self.board("b")
        logger = self.logger("--low", "5", "--high", "12", "--low", b.link + "=10.5",
                             "--hysteresis", "0.1", a.link, b.link)
        table = [
            (a, [6, 5, 4.999, 5.05, 5.099], [("alarm-low", "4.999")]),
            (b, [11, 10.5, 10.499], [("alarm-low", "10.499")]),
            (a, [5.1, 12, 12.001], [("alarm-clear", "5.100"), ("alarm-high", "12.001")]),
            (b, [10.55, 10.6, -20], [("alarm-clear", "10.600"), ("alarm-low", "-20.000")]),
            (a, [11.95, 11.9, 30], [("alarm-clear", "11.900"), ("alarm-high", "30.000")]),
        ]
        sent = {a.link: 0, b.link: 0}
        expected = {a.link: [], b.link: []}
        for board, volts, alarm_rows in table:
            for value in volts:
                board.command(frame(value))
            sent[board.link] += len(volts)
            expected[board.link] += alarm_rows
            self.wait_readings(board, sent[board.link])
            self.assertEqual(alarms(rows_so_far(self.csv), board.link), expected[board.link])
        self.assertEqual(stop_logger(logger)[0], 0)
        rows = read_rows(self.csv)
        # Each alarm row comes right after the reading it carries, with its range.
        for i, row in enumerate(rows):
            if row["event"].startswith("alarm"):
                self.assertEqual((rows[i - 1]["volts"], rows[i - 1]["range"], rows[i - 1]["port"]),
                                 (row["volts"], "0-40V", row["port"]))

    def test_hold_and_a_port_lost_in_alarm(self):
        board = self.board("a")
        self.logger("--low", "10", "--hold", "0.6", board.link)
        board.command(frame(9))
        time.sleep(0.3)
        board.command(frame(10.2))  # back inside: the hold starts again
        board.command(frame(9))
        time.sleep(0.4)
        board.command(frame(9))
        self.wait_readings(board, 4)
        self.assertEqual(alarms(rows_so_far(self.csv), board.link), [])
        time.sleep(0.4)
        board.command(frame(8))
        self.wait_readings(board, 5)
        self.assertEqual(alarms(rows_so_far(self.csv), board.link), [("alarm-low", "8.000")])
        # Lost in alarm: the alarm stays through the unplug; a reading back clears it.
        board.command("unplug")
        self.wait_rows(lambda rows: "port-lost" in events(rows), "port-lost")
        board.command("plug")
        self.wait_rows(lambda rows: "port-back" in events(rows), "port-back", timeout=10)
        board.command(frame(9.5))
        board.command(frame(10.1))
        self.wait_readings(board, 7)
        rows = rows_so_far(self.csv)
        self.assertEqual(events(rows), ["start", "alarm-low", "port-lost", "port-back", "alarm-clear"])
        self.assertEqual(alarms(rows, board.link)[-1], ("alarm-clear", "10.100"))

    def test_on_alarm_sees_its_event_in_its_environment_and_its_row_in_the_file(self):
        board = self.board("tty$(touch spliced)")  # a name that would run if spliced
        out = os.path.join(self.dir.name, "events.txt")
        command = ('printf "%%s|%%s|%%s|%%s|%%s|" "$TAVRIN_EVENT" "$TAVRIN_PORT" "$TAVRIN_VOLTS" '
                   '"$TAVRIN_RANGE" "$TAVRIN_TIME" >> %s; '
                   'grep -c "^$TAVRIN_TIME,.*,$TAVRIN_EVENT\\$" %s >> %s' % (out, self.csv, out))
        logger = self.logger("--low", "10", "--on-alarm", command, board.link)
        board.command(frame(9.5))
        board.command(frame(10.25))
        self.wait_rows(lambda rows: "alarm-clear" in events(rows), "alarm-clear")  # before the unplug
        board.command("unplug")
        self.wait_rows(lambda rows: "port-lost" in events(rows), "port-lost")
        board.command("plug")
        self.wait_rows(lambda rows: "port-back" in events(rows), "port-back", timeout=10)

        def lines():
            try:
                with open(out) as text:
                    return text.read().splitlines()
            except FileNotFoundError:
                return []
        wait_until(lambda: len(lines()) == 4, 5.0, "four commands")
        self.assertEqual(stop_logger(logger)[0], 0)
        rows = {row["event"]: row for row in read_rows(self.csv)}
        expected = [(event, board.link, volts, rng, rows[event]["time"], "1")
                    for event, volts, rng in [("alarm-low", "9.500", "0-40V"),
                                              ("alarm-clear", "10.250", "0-40V"),
                                              ("port-lost", "", ""), ("port-back", "", "")]]
        self.assertEqual([tuple(line.split("|")) for line in lines()], expected)
        self.assertFalse(os.path.exists("spliced") or
                         os.path.exists(os.path.join(self.dir.name, "spliced")))

    def test_a_failing_command_and_a_burst_that_overflows_the_queue(self):
        board = self.board("a")
        out = os.path.join(self.dir.name, "ran.txt")
        lock = os.path.join(self.dir.name, "running")
        command = ('mkdir %s || echo overlap >> %s; echo "$TAVRIN_VOLTS" >> %s; sleep 0.05; '
                   'rmdir %s; exit 3' % (lock, out, out, lock))
        logger = self.logger("--low", "10", "--hysteresis", "0", "--on-alarm", command, board.link)
        burst = [9.0 + (i % 2) * 2 + i / 1000 for i in range(60)]  # 60 events at once
        started = time.monotonic()
        for value in burst:
            board.command(frame(value))
        self.wait_readings(board, 60)
        self.assertLess(time.monotonic() - started, 2.0)  # recording did not wait for them
        code, stderr = stop_for_stderr(logger, timeout=30)
        self.assertEqual(code, 0)
        self.assertEqual(len(alarms(read_rows(self.csv), board.link)), 60)
        with open(out) as text:
            ran = text.read().split()
        self.assertNotIn("overlap", ran)
        # In order; those that found 32 waiting were said and dropped.
        dropped = stderr.count("events wait for --on-alarm already")
        self.assertGreater(dropped, 0)
        self.assertEqual(len(ran) + dropped, 60)
        self.assertEqual(ran[0], "9.000")
        self.assertEqual(ran, [v for v in ["%.3f" % v for v in burst] if v in ran])
        self.assertEqual(stderr.count("exited with code 3"), len(ran))

    def start_alarm_command(self, command):
        """A run whose first alarm starts command, which writes a process id into
        the file named by its %s; the board, the logger and that process id."""
        board = self.board("a")
        pid_file = os.path.join(self.dir.name, "pid")
        logger = self.logger("--low", "10", "--on-alarm", command % pid_file, board.link)
        board.command(frame(9))
        wait_until(lambda: os.path.exists(pid_file) and os.path.getsize(pid_file), 5.0, "the command")
        with open(pid_file) as text:
            return board, logger, int(text.read())

    def test_a_command_that_hangs_is_ended_after_30_s(self):
        board, logger, pid = self.start_alarm_command("echo $$ > %s; sleep 100")
        started = time.monotonic()
        board.command(frame(9.5))
        board.command(frame(9.25))
        self.wait_readings(board, 3)  # rows go on meanwhile
        wait_until(lambda: not os.path.exists("/proc/%d" % pid), 40.0, "the command's end")
        self.assertGreater(time.monotonic() - started, 28.0)
        code, stderr = stop_for_stderr(logger, timeout=10)
        self.assertEqual(code, 0)
        self.assertIn(board.link + ": --on-alarm for alarm-low at ", stderr)
        self.assertIn(" still ran after 30 s and was ended", stderr)

    def test_a_second_stop_ends_what_a_command_left_behind_at_once(self):
        # `sleep 61 &` holds the logger's stderr: whoever reads it through a pipe
        # waits for it, so the end waits for it as for a command, and ends it.
        _, logger, pid = self.start_alarm_command("sleep 61 & echo $! > %s")
        logger.send_signal(signal.SIGTERM)
        self.assertEqual(logger.stderr.readline(),
                         "tavrin-log: waiting at most 30 s for the --on-alarm commands left\n")
        stopped = time.monotonic()
        logger.send_signal(signal.SIGTERM)
        self.assertEqual(logger.stderr.read(), "")  # the end of the pipe: no one holds it
        self.assertLess(time.monotonic() - stopped, 2.0)
        self.assertEqual(logger.wait(5), -signal.SIGTERM)
        wait_until(lambda: not os.path.exists("/proc/%d" % pid) or
                   open("/proc/%d/stat" % pid).read().split(") ")[1].startswith("Z"), 5.0,
                   "the end of what the command left")

    def test_stop_on_alarm_ends_the_run_with_its_stop_rows_and_the_alarm_shows_in_red(self):
        a, b = self.board("a"), self.board("b")
        master, slave = pty.openpty()
        logger = self.logger("--low", a.link + "=10.5", "--stop-on-alarm", a.link, b.link,
                             stdout=slave)
        os.close(slave)
        a.command(frame(11))
        b.command(frame(1))
        a.command(frame(10.4))
        self.assertEqual(logger.wait(10), 0)
        rows = read_rows(self.csv)
        self.assertEqual(alarms(rows, a.link), [("alarm-low", "10.400")])
        self.assertEqual(sorted(events(rows)[-2:]), ["stop", "stop"])
        # The last live lines: board a's with its alarm in red, board b's without.
        last = read_terminal(master).decode().rsplit("\x1b[?7l", 1)[1].split("\n")
        line_of = {board.link: [line for line in last if board.link + " " in line] for board in (a, b)}
        alarm_at = [row["time"][11:19] for row in rows if row["event"] == "alarm-low"][0]
        self.assertIn("\x1b[1;31m  ALARM LOW since %s UTC at 10.400 V\x1b[0m" % alarm_at,
                      line_of[a.link][0])
        self.assertNotIn("ALARM", line_of[b.link][0])

    def test_a_pipe_gets_the_alarm_rows_as_plain_lines(self):
        board = self.board("a")
        logger = self.logger("--high", "12", "--stop-on-alarm", board.link, stdout=subprocess.PIPE)
        board.command(frame(12.5))
        output, _ = logger.communicate(timeout=10)
        self.assertEqual(logger.returncode, 0)
        lines = output.splitlines()
        self.assertTrue(lines[1].endswith(board.link + " 12.500 V 0-40V"), lines)
        self.assertTrue(lines[2].endswith(board.link + " alarm-high 12.500 V 0-40V"), lines)


if __name__ == "__main__":
    run_tests(__name__)
