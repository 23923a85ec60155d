"""cmake --install into a fresh prefix: the logger runs from there, and its
systemd unit, pointed at it, passes systemd-analyze verify for a plain and an
escaped by-id instance name and scores as hardened."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

import unit_checks

BUILD = CMAKE = None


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
        for instance in unit_checks.INSTANCES:
            with self.subTest(instance=instance):
                self.assertEqual(unit_checks.verify_output(self.unit_path(), instance), (0, ""))

    def test_the_unit_is_hardened(self):
        self.assertLessEqual(unit_checks.exposure(self.unit_path()), unit_checks.HIGHEST_EXPOSURE)

    def unit_path(self):
        return os.path.join(self.prefix, "lib", "systemd", "system", "tavrin-log@.service")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", required=True)
    args, rest = parser.parse_known_args()
    BUILD, CMAKE = args.build, args.cmake
    unittest.main(argv=[sys.argv[0]] + rest)
