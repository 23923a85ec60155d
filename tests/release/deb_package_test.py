"""The Debian packages of scripts/package.sh. The amd64 one is installed into a
throwaway root with dpkg --root (its maintainer scripts run too, told by
DPKG_ROOT to leave the machine's systemd alone): its files are where Debian
keeps them, its unit starts the installed program, the installed logger records
a virtual board, and a purge leaves nothing of it. The arm64 one's logger runs
under qemu-user in a root that holds the package and only the packages its
Depends names.

  python3 deb_package_test.py --release build/release --board VIRTUAL_BOARD \\
      --arm64-archives build/arm64-root/apt/cache/archives
"""

import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "logger"))
sys.path.insert(0, os.path.join(HERE, "..", "install"))
import unit_checks  # noqa: E402
from logger_processes import Board, events, read_rows, readings, rows_so_far  # noqa: E402
from logger_processes import start_logger, stop_logger, wait_until  # noqa: E402

OPTIONS = None

UNIT = "lib/systemd/system/tavrin-log@.service"
INSTALLED_FILES = [
    "usr/bin/tavrin-log",
    UNIT,
    "usr/share/man/man1/tavrin-log.1.gz",
    "usr/share/doc/tavrin-log/README.md.gz",
    "usr/share/doc/tavrin-log/copyright",
    "usr/share/doc/tavrin-log/changelog.gz",
    "usr/share/doc/tavrin-log/examples/prometheus.yml",
    "usr/share/doc/tavrin-log/examples/tavrin.rules.yml",
]


def package(arch):
    found = glob.glob(os.path.join(OPTIONS.release, f"tavrin-log_*_{arch}.deb"))
    assert len(found) == 1, f"expected one {arch} package in {OPTIONS.release}, found {found}"
    return found[0]


def dpkg(root, *args):
    subprocess.run(["dpkg", "--root", root, "--force-script-chrootless", *args],
                   check=True, capture_output=True, timeout=60)


def record_a_board(test, folder, logger_argv):
    """Runs the logger of logger_argv on a virtual board: its file has the start
    row, the board's reading and the stop row, and the logger ends with 0."""
    board = Board(OPTIONS.board, os.path.join(folder, "board"))
    csv = os.path.join(folder, "run.csv")
    logger = start_logger(logger_argv[0], logger_argv[1:] + ["--quiet", "--csv", csv, board.link])
    try:
        wait_until(lambda: events(rows_so_far(csv)) == ["start"], 20, "the start row")
        board.command("frame 2 1 3200")
        wait_until(lambda: readings(rows_so_far(csv), board.link), 10, "the reading")
        code, _ = stop_logger(logger)
    finally:
        if logger.poll() is None:
            logger.kill()
        board.close()
    rows = read_rows(csv)
    test.assertEqual(code, 0)
    test.assertEqual([row["event"] or (row["volts"], row["range"]) for row in rows],
                     ["start", ("3.200", "0-4V"), "stop"])


class Amd64PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="tavrin-deb-")
        cls.root = os.path.join(cls.dir.name, "root")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(cls.root, "var", "lib", "dpkg", folder))
        open(os.path.join(cls.root, "var", "lib", "dpkg", "status"), "w").close()
        cls.files_before = cls.files()
        # Its Depends are the machine's own libraries, not the root's.
        dpkg(cls.root, "--force-depends", "--install", package("amd64"))

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @classmethod
    def files(cls):
        return {os.path.relpath(os.path.join(folder, name), cls.root)
                for folder, _, names in os.walk(cls.root) for name in names
                if not os.path.relpath(folder, cls.root).startswith("var/lib/dpkg")}

    def test_1_the_files_are_where_debian_keeps_them(self):
        for path in INSTALLED_FILES:
            with self.subTest(path=path):
                full = os.path.join(self.root, path)
                self.assertTrue(os.path.isfile(full) and not os.path.islink(full))

    def test_1_the_unit_starts_the_installed_program_and_is_hardened(self):
        with open(os.path.join(self.root, UNIT)) as unit:
            exec_start = re.findall(r"^ExecStart=(\S+) ", unit.read(), re.MULTILINE)
        self.assertEqual(exec_start, ["/usr/bin/tavrin-log"])
        self.assertTrue(os.access(os.path.join(self.root, "usr/bin/tavrin-log"), os.X_OK))
        self.assertLessEqual(unit_checks.exposure(os.path.join(self.root, UNIT)),
                             unit_checks.HIGHEST_EXPOSURE)

    def test_1_the_installed_logger_records_a_board(self):
        record_a_board(self, self.dir.name, [os.path.join(self.root, "usr/bin/tavrin-log")])

    def test_2_a_purge_leaves_nothing(self):
        # An instance a user enabled goes too: its link would point at nothing.
        wants = os.path.join(self.root, "etc/systemd/system/multi-user.target.wants")
        os.makedirs(wants)
        os.symlink("/lib/systemd/system/tavrin-log@.service",
                   os.path.join(wants, "tavrin-log@ttyUSB0.service"))
        dpkg(self.root, "--purge", "tavrin-log")
        self.assertEqual(self.files() - self.files_before, set())


def depends_of(deb):
    """The names of the packages a package's Depends names (the first of alternatives)."""
    depends = subprocess.run(["dpkg-deb", "--field", deb, "Depends"], check=True,
                             capture_output=True, text=True).stdout
    return [re.match(r"\s*([\w.+-]+)", part).group(1) for part in depends.split(",") if part.strip()]


class Arm64PackageTest(unittest.TestCase):
    def test_its_logger_runs_with_only_the_libraries_its_depends_names(self):
        deb = package("arm64")
        names = depends_of(deb)
        self.assertIn("libserialport0", names)
        with tempfile.TemporaryDirectory(prefix="tavrin-deb-arm64-") as folder:
            root = os.path.join(folder, "root")
            # What those depend on in turn comes too (libmosquitto1 brings libssl3),
            # as apt would bring it.
            wanted, unpacked = list(names), set()
            while wanted:
                name = wanted.pop()
                if name in unpacked:
                    continue
                unpacked.add(name)
                archives = glob.glob(os.path.join(OPTIONS.arm64_archives, f"{name}_*_arm64.deb"))
                self.assertEqual(len(archives), 1, name)
                subprocess.run(["dpkg-deb", "-x", archives[0], root], check=True)
                wanted += depends_of(archives[0])
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
            record_a_board(self, folder, ["qemu-aarch64-static", "-L", root,
                                          os.path.join(root, "usr/bin/tavrin-log")])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--release", required=True, help="the folder of scripts/package.sh")
    parser.add_argument("--board", required=True, help="the native tree's virtual board")
    parser.add_argument("--arm64-archives", required=True,
                        help="the Debian arm64 packages that scripts/arm64-root.sh downloaded")
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
