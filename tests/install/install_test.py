"""cmake --install into a fresh prefix: the logger runs from there, and its
systemd unit, pointed at it, passes systemd-analyze verify for a plain and an
escaped by-id instance name."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = CMAKE = None

INSTANCES = ["ttyUSB0", r"serial-by\x2did-usb\x2dFTDI_FT232R_A1B2C3\x2dif00\x2dport0"]


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="tavrin-install-")
        cls.prefix = os.path.join(cls.dir.name, "prefix")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_the_installed_logger_runs(self):
        run = subprocess.run([os.path.join(self.prefix, "bin", "tavrin-log"), "--help"],
                             capture_output=True, text=True, timeout=10)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("--csv", run.stdout)

    def test_the_unit_names_the_installed_program(self):
        with open(self.unit_path()) as unit:
            exec_start = [line for line in unit if line.startswith("ExecStart=")]
        program = os.path.join(self.prefix, "bin", "tavrin-log")
        self.assertEqual(len(exec_start), 1)
        self.assertTrue(exec_start[0].startswith(f"ExecStart={program} "), exec_start[0])

    def test_the_unit_verifies_for_each_instance(self):
        # verify exits 0 also on problems it only prints: silence is the pass.
        for instance in INSTANCES:
            with self.subTest(instance=instance):
                run = subprocess.run(
                    ["systemd-analyze", "verify",
                     os.path.join(os.path.dirname(self.unit_path()),
                                  f"tavrin-log@{instance}.service")],
                    capture_output=True, text=True, timeout=60)
                self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))

    def unit_path(self):
        return os.path.join(self.prefix, "lib", "systemd", "system", "tavrin-log@.service")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", required=True)
    args, rest = parser.parse_known_args()
    BUILD, CMAKE = args.build, args.cmake
    unittest.main(argv=[sys.argv[0]] + rest)
