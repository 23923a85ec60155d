"""Fault and load tests of Tavrin.exe under Wine against the virtual board.

Run by CTest (tests/load/CMakeLists.txt) with the Wine environment of
scripts/wine-env.sh exported, in their short form:
  python3 load_test.py --app Tavrin.exe --driver tavrin_e2e_driver.exe \\
      --probe tavrin_load_probe.exe --board virtual_board [TestClass ...]
The benchmark command runs the same scenarios in their long form (--long) and
collects their figures (--report FILE, one JSON object per scenario name).
"""

import argparse
import json
import os
import sys
import tempfile
import unittest

import load_scenarios
from load_processes import require_test_environment
from meter_session import MeterSession

BOARD_PORT = 30  # the e2e tests use COM3 and COM12, the serial link tests COM9, 10, 21

# (short form, long form) of each scenario's count or duration.
SIZES = {
    "unplug_and_replug": (5, 100),
    "open_and_close": (50, 1000),
    "random_noise": (10, 60),
    "checksum_box_held": (5, 5),
}

OPTIONS = argparse.Namespace()


class LoadTest(unittest.TestCase):
    scenario = None

    def setUp(self):
        self.logs = tempfile.TemporaryDirectory(prefix="tavrin-load-")
        self.addCleanup(self.logs.cleanup)
        self.session = MeterSession(OPTIONS, BOARD_PORT, self.logs.name)
        self.addCleanup(self.session.close)

    def run_scenario(self):
        name = self.scenario.__name__
        size = SIZES[name][1 if OPTIONS.long else 0]
        figures = self.scenario(self.session, size)
        print(f"\n{name}({size}): {figures}", file=sys.stderr)
        if OPTIONS.report:
            _record(OPTIONS.report, name, figures)


def _record(path, name, figures):
    report = {}
    if os.path.exists(path):
        with open(path) as existing:
            report = json.load(existing)
    report[name] = figures
    with open(path, "w") as out:
        json.dump(report, out, indent=1)


class UnplugTest(LoadTest):
    scenario = staticmethod(load_scenarios.unplug_and_replug)

    def test_unplug_and_replug(self):
        self.run_scenario()


class OpenCloseTest(LoadTest):
    scenario = staticmethod(load_scenarios.open_and_close)

    def test_open_and_close_do_not_grow(self):
        self.run_scenario()


class NoiseTest(LoadTest):
    scenario = staticmethod(load_scenarios.random_noise)

    def test_random_noise_at_full_rate(self):
        self.run_scenario()


class ChecksumBoxTest(LoadTest):
    scenario = staticmethod(load_scenarios.checksum_box_held)

    def test_checksum_box_held_loses_nothing(self):
        self.run_scenario()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("app", "driver", "probe", "board"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--long", action="store_true", help="the benchmark's sizes")
    parser.add_argument("--report", help="JSON file to add each scenario's figures to")
    known, rest = parser.parse_known_args()
    vars(OPTIONS).update(vars(known))
    require_test_environment((known.app, known.driver, known.probe, known.board))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
