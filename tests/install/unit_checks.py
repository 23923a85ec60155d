"""Checks of an installed tavrin-log@.service, through instance names beside
the file, with systemd-analyze (no running systemd needed)."""

import os
import re
import subprocess

INSTANCES = ["ttyUSB0", r"serial-by\x2did-usb\x2dFTDI_FT232R_A1B2C3\x2dif00\x2dport0"]

# systemd-analyze security: 0 is closed, 10 wide open; 3.5 and under still
# reads "OK".
HIGHEST_EXPOSURE = 3.5


def instance_path(unit_path, instance):
    return os.path.join(os.path.dirname(unit_path), f"tavrin-log@{instance}.service")


def verify_output(unit_path, instance):
    """The exit code and all that verify printed: it exits 0 also on problems it
    only prints, so silence is the pass."""
    run = subprocess.run(["systemd-analyze", "verify", instance_path(unit_path, instance)],
                         capture_output=True, text=True, timeout=60)
    return run.returncode, run.stdout + run.stderr


def exposure(unit_path):
    """The unit's overall exposure level as systemd-analyze security scores it."""
    run = subprocess.run(["systemd-analyze", "security", "--offline=yes", "--no-pager",
                          instance_path(unit_path, INSTANCES[0])],
                         capture_output=True, text=True, timeout=60)
    found = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", run.stdout)
    assert found, run.stdout + run.stderr
    return float(found.group(1))
