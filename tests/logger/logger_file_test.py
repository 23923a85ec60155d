"""The real tavrin-log and what others do to its file: a file of the kernel's
refused before anything is written, and a file deleted, cut short, moved away
or replaced under a running logger (as log rotation does, with SIGHUP or
without), followed with no row lost and a header at the start of every file."""

import os
import re
import shutil
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from logger_processes import (HEADER, LoggerCase, events, read_rows,  # noqa: E402
                              rows_so_far, run_tests, stop_logger, wait_until)

RATE = 50  # frames per second


def stop(logger):
    """A clean stop: the exit code and what was said on stderr."""
    logger.send_signal(signal.SIGTERM)
    _, said = logger.communicate(timeout=10)
    return logger.returncode, said


def magnitudes(rows):
    """Frame k of --wave sequence reads k millivolts: a row lost is a gap."""
    return [round(float(row["volts"]) * 1000) for row in rows if row["volts"]]


class FileTest(LoggerCase):
    def test_a_file_that_is_not_on_a_disk_is_refused_before_anything_is_written(self):
        board = self.board("tty", rate=RATE)
        fifo = os.path.join(self.dir.name, "fifo")
        os.mkfifo(fifo)
        cases = ["/sys/kernel/mm/transparent_hugepage/enabled", "/sys/fs/cgroup/cgroup.procs",
                 "/dev/null", fifo, self.dir.name]
        in_dev = "/dev/tavrin-log-test-%d.csv" % os.getpid()  # a regular file on devtmpfs
        try:
            with open(in_dev, "w") as f:
                f.write(HEADER + "\n")
            self.addCleanup(os.unlink, in_dev)
            cases.append(in_dev)
        except OSError:
            pass  # a /dev that is read-only here (a container's) holds no file of ours
        for path in filter(os.path.exists, cases):
            with self.subTest(path=path):
                before = self.contents(path)
                result = subprocess.run([self.LOGGER, "--csv", path, "--duration", "5", board.link],
                                        capture_output=True, encoding="utf-8", timeout=10)
                self.assertEqual(result.returncode, 1, result.stderr)
                cause = ("it is a folder; --csv names a file" if path == self.dir.name
                         else "it is not a file on a disk")
                self.assertEqual(result.stderr, "tavrin-log: cannot append to %s: %s\n"
                                 % (path, cause))
                self.assertEqual(self.contents(path), before)

    def test_the_kernels_host_name_is_not_written(self):
        # A host name of the test's own: the one outside is never at risk.
        if shutil.which("unshare") is None or os.geteuid() != 0:
            self.skipTest("needs root and unshare")
        board = self.board("tty", rate=RATE)
        script = ('hostname tavrin-test; "$0" --csv /proc/sys/kernel/hostname --duration 5 "$1"; '
                  'echo "exit $?"; hostname')
        result = subprocess.run(["unshare", "--uts", "sh", "-c", script, self.LOGGER, board.link],
                                capture_output=True, encoding="utf-8", timeout=10)
        self.assertEqual(result.stdout, "exit 1\ntavrin-test\n", result.stderr)
        self.assertIn("/proc/sys/kernel/hostname: it is not a file on a disk", result.stderr)

    @staticmethod
    def contents(path):
        if not os.path.isfile(path):
            return None
        try:
            with open(path, "rb") as f:
                return f.read(4096)
        except OSError:
            return None

    def run_sequence(self, *args):
        board = self.board("tty", rate=RATE, extra=["--wave", "sequence"])
        logger = self.logger("--csv", self.csv, "--quiet", "--sync-interval", "0.1", *args,
                             board.link)
        self.wait_rows(lambda rows: len(rows) > 10, "the first rows")
        return logger

    def wait_new_rows(self, least):
        return wait_until(lambda: os.path.exists(self.csv) and
                          len(magnitudes(rows_so_far(self.csv))) > least, 5.0, "rows in the file")

    def assert_whole_and_gapless(self, rows):
        values = magnitudes(rows)
        self.assertEqual(values, list(range(values[0], values[0] + len(values))))

    def test_a_deleted_file_is_made_again_with_its_header(self):
        logger = self.run_sequence()
        os.unlink(self.csv)
        self.wait_new_rows(10)
        self.assertEqual(stop(logger), (0, "tavrin-log: %s was deleted; recording goes on in a "
                                           "new one\n" % self.csv))
        rows = read_rows(self.csv)  # begins with the header
        self.assertEqual(events(rows), ["stop"])
        self.assert_whole_and_gapless(rows)

    def test_a_file_cut_to_nothing_gets_its_header_again(self):
        # logrotate's copytruncate: a copy, then the file cut to nothing.
        logger = self.run_sequence()
        copy = self.csv + ".1"
        shutil.copyfile(self.csv, copy)
        os.truncate(self.csv, 0)
        self.wait_new_rows(10)
        code, said = stop(logger)
        self.assertEqual(code, 0)
        # Rows whose look at the file came before the cut land at its start and
        # are put after the header: the cut is then seen at those rows' length.
        self.assertRegex(said, r"\Atavrin-log: %s was cut to \d+ bytes; recording goes on "
                               r"after its header\n\Z" % re.escape(self.csv))
        rows = read_rows(self.csv)
        self.assertEqual(events(rows), ["stop"])
        self.assert_whole_and_gapless(rows)
        self.assertEqual(events(read_rows(copy)), ["start"])
        # The next run appends to it as to any log.
        self.assertEqual(subprocess.run([self.LOGGER, "--csv", self.csv, "--duration", "0.3",
                                         "--quiet", self.boards[0].link], timeout=10).returncode, 0)
        self.assertEqual(events(read_rows(self.csv)), ["stop", "start", "stop"])

    def check_moved(self, replace):
        logger = self.run_sequence()
        moved = self.csv + ".1"
        os.rename(self.csv, moved)
        if replace:  # logrotate's create: an empty file of the same name
            open(self.csv, "w").close()
        self.wait_new_rows(10)
        self.assertEqual(stop(logger), (0, "tavrin-log: %s names another file now (moved or "
                                           "replaced); recording goes on in it\n" % self.csv))
        before, after = read_rows(moved), read_rows(self.csv)
        self.assertEqual(events(before) + events(after), ["start", "stop"])
        self.assert_whole_and_gapless(before + after)

    def test_a_file_moved_away_is_left_for_a_new_one(self):
        self.check_moved(replace=False)

    def test_a_file_replaced_is_left_for_the_one_at_its_path(self):
        self.check_moved(replace=True)

    def test_sighup_opens_the_file_afresh(self):
        # logrotate with create, then its postrotate's SIGHUP; the sync a minute
        # away, only the SIGHUP can tell.
        board = self.board("tty", rate=RATE, extra=["--wave", "sequence"])
        logger = self.logger("--csv", self.csv, "--quiet", "--sync-interval", "60", board.link)
        self.wait_rows(lambda rows: len(rows) > 10, "the first rows")
        moved = self.csv + ".1"
        os.rename(self.csv, moved)
        open(self.csv, "w").close()
        logger.send_signal(signal.SIGHUP)
        self.wait_new_rows(10)
        logger.send_signal(signal.SIGHUP)  # again: the same file, appended to
        self.wait_new_rows(20)
        self.assertEqual(stop(logger), (0, ("tavrin-log: %s is opened again\n" % self.csv) * 2))
        before, after = read_rows(moved), read_rows(self.csv)
        self.assertEqual(events(before) + events(after), ["start", "stop"])
        self.assert_whole_and_gapless(before + after)
        with open(self.csv) as log:
            self.assertEqual(log.read().count(HEADER), 1)

    def test_sighup_without_a_file_stops_the_run(self):
        board = self.board("tty", rate=RATE)
        logger = self.logger(board.link, stdout=subprocess.PIPE)
        self.assertIn("start", logger.stdout.readline())
        self.assertEqual(stop_logger(logger, signal.SIGHUP)[0], 0)


if __name__ == "__main__":
    run_tests(__name__)
