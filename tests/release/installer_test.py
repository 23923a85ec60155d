"""The Windows release under Wine: the zip and the installer hold the same
programs and a README.txt for Notepad that names only files of the release; the installer, run silently, installs them with a Start-menu shortcut;
the meter window started from that shortcut shows a virtual board's reading; the
uninstaller, run silently, leaves nothing behind.

Run by scripts/test.sh after scripts/package.sh, with the Wine environment of
scripts/wine-env.sh exported:
  python3 installer_test.py --release build/release \
      --driver build/windows/tests/e2e/tavrin_e2e_driver.exe \
      --board build/native/tools/virtual_board/virtual_board
"""

import argparse
import glob
import ntpath
import os
import re
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import meter_e2e_test as e2e  # noqa: E402
from e2e_processes import wait_until  # noqa: E402

PROGRAMS = ("Tavrin.exe", "tavrin-log.exe", "README.txt")
# A file name in the release's text: one of the kinds a release could hold (a log
# the user makes, as readings.csv, is not one).
FILE_NAME = re.compile(r"[\w.-]+\.(?:exe|dll|txt|md|png|jpg|html|pdf|chm|ini)\b", re.IGNORECASE)
INSTALL_DIR = r"C:\Program Files\Tavrin"
SHORTCUT = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Tavrin\Tavrin.lnk"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin"
WINE_TIMEOUT = 60
UNINSTALL_WAIT = 30.0
OBJDUMP = "i686-w64-mingw32-objdump"

RELEASE = argparse.Namespace()


def prefix_path(windows_path):
    """The file in the prefix's drive C that a C:\\ path names."""
    return os.path.join(os.environ["WINEPREFIX"], "drive_c",
                        *windows_path[len("C:\\"):].split("\\"))


def drive_c_files():
    """Every file and folder of drive C but the temporary folders: NSIS runs its
    uninstaller from a copy there, which the system clears later, as on Windows."""
    root = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    found = set()
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [name for name in subfolders if name.lower() != "temp"]
        found.update(os.path.relpath(os.path.join(folder, name), root)
                     for name in subfolders + files)
    return found


def wine(*argv):
    return subprocess.run(["wine", *argv], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=WINE_TIMEOUT)


def registry_value(key, name):
    """The value's data, or None when the key or the value is missing."""
    result = wine("reg", "query", key, "/v", name)
    match = re.search(rb"\s" + re.escape(name.encode()) + rb"\s+REG_\w+\s+(.*?)\r?$",
                      result.stdout, re.MULTILINE)
    return match.group(1).decode() if result.returncode == 0 and match else None


class ShortcutApp:
    """Tavrin.exe as a user starts it: through its Start-menu shortcut."""

    def __init__(self):
        # The program inherits the output of start: no pipe, or start's run would
        # last as long as the program.
        subprocess.run(["wine", "start", SHORTCUT], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WINE_TIMEOUT)
        self.exe = ntpath.join(INSTALL_DIR, "Tavrin.exe")
        # Waiting for the end of a process that was never found would pass at once.
        if not wait_until(self.pids, WINE_TIMEOUT):
            raise AssertionError(f"no process of {self.exe} after starting its shortcut")

    def pids(self):
        """The processes of the installed program (under Wine, their command line
        starts with its Windows path)."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    first = cmdline.read().split(b"\0")[0]
            except OSError:
                continue
            if first.decode(errors="replace") == self.exe:
                found.append(int(pid))
        return found

    def wait_exit(self, timeout):
        return bool(wait_until(lambda: not self.pids(), timeout))

    def stop(self):
        for pid in self.pids():
            try:
                os.kill(pid, 9)
            except OSError:
                pass


class ReleaseTest(unittest.TestCase):
    """The steps in order: each needs the one before."""

    def test_1_zip_and_installer_hold_the_same_programs(self):
        with zipfile.ZipFile(RELEASE.zip) as archive:
            names = sorted(name.split("/", 1)[1] for name in archive.namelist()
                           if not name.endswith("/"))
            self.assertEqual(names, sorted(PROGRAMS))
            RELEASE.contents = {name: archive.read(f"Tavrin-{RELEASE.version}/{name}")
                                for name in PROGRAMS}

    def test_1_readme_is_for_notepad_and_names_only_files_of_the_release(self):
        text = RELEASE.contents["README.txt"]
        self.assertTrue(text.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte-order mark")
        self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), "a line end is not CRLF")
        named = set(FILE_NAME.findall(text.decode("utf-8-sig")))
        self.assertIn("tavrin-log.exe", named)
        self.assertEqual(sorted(named - set(PROGRAMS)), [])

    def test_1_programs_import_only_windows_own_dlls(self):
        """Static builds: no DLL of the compiler's runtime (libstdc++, libgcc,
        winpthread) to ship, only those that every Windows has in its system folder."""
        system = {name.lower() for name in
                  os.listdir(prefix_path(r"C:\windows\system32"))}
        for name in ("Tavrin.exe", "tavrin-log.exe"):
            with self.subTest(name):
                imported = re.findall(rb"DLL Name: (\S+)", subprocess.run(
                    [OBJDUMP, "-p", os.path.join(RELEASE.stage, name)],
                    capture_output=True, check=True).stdout)
                self.assertTrue(imported)
                self.assertEqual([dll.decode() for dll in imported
                                  if dll.decode().lower() not in system], [])

    def test_2_silent_install(self):
        RELEASE.files_before = drive_c_files()
        self.assertEqual(wine(RELEASE.installer, "/S").returncode, 0)
        for name in PROGRAMS:
            with self.subTest(name), open(prefix_path(f"{INSTALL_DIR}\\{name}"), "rb") as file:
                self.assertEqual(file.read(), RELEASE.contents[name])
        self.assertTrue(os.path.isfile(prefix_path(SHORTCUT)))
        self.assertEqual(registry_value(UNINSTALL_KEY, "DisplayVersion"), RELEASE.version)

    def test_3_installed_logger_runs(self):
        result = wine(prefix_path(f"{INSTALL_DIR}\\tavrin-log.exe"), "--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"Usage: tavrin-log", result.stdout)

    def test_5_silent_uninstall_leaves_nothing(self):
        wine(f"{INSTALL_DIR}\\uninstall.exe", "/S")
        # The uninstaller goes on from a copy of itself after this returns.
        wait_until(lambda: not os.path.exists(prefix_path(INSTALL_DIR)), UNINSTALL_WAIT)
        self.assertEqual(sorted(drive_c_files() - RELEASE.files_before), [])
        self.assertIsNone(registry_value(UNINSTALL_KEY, "DisplayName"))


class InstalledMeterTest(e2e.MeterTest):
    """Step 4: the installed meter window, started from its shortcut, on a board."""

    def start_app(self):
        return ShortcutApp()

    def test_4_shortcut_starts_the_meter_window_showing_a_reading(self):
        self.open_port(self.board)
        self.show_frame(2, 1, 3200, e2e.reading("3.200 V"), e2e.LOW_RANGE)
        self.driver.ask("syscommand", e2e.SC_CLOSE)
        self.assertTrue(self.app.wait_exit(e2e.WAIT), "the meter window has not ended")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--release", required=True, help="the folder of scripts/package.sh")
    parser.add_argument("--driver", required=True)
    parser.add_argument("--board", required=True)
    args = parser.parse_args()
    installers = glob.glob(os.path.join(args.release, "tavrin-*-setup.exe"))
    if len(installers) != 1:
        sys.exit(f"expected one installer in {args.release}, found {installers}")
    RELEASE.installer = installers[0]
    RELEASE.version = re.search(r"tavrin-(.+)-setup\.exe$", RELEASE.installer).group(1)
    RELEASE.zip = os.path.join(args.release, f"tavrin-{RELEASE.version}-win32.zip")
    RELEASE.stage = os.path.join(args.release, f"Tavrin-{RELEASE.version}")
    e2e.PATHS.driver, e2e.PATHS.board = args.driver, args.board
    e2e.require_test_environment((RELEASE.installer, RELEASE.zip, args.driver, args.board))

    steps = [ReleaseTest("test_1_zip_and_installer_hold_the_same_programs"),
             ReleaseTest("test_1_readme_is_for_notepad_and_names_only_files_of_the_release"),
             ReleaseTest("test_1_programs_import_only_windows_own_dlls"),
             ReleaseTest("test_2_silent_install"),
             ReleaseTest("test_3_installed_logger_runs"),
             InstalledMeterTest("test_4_shortcut_starts_the_meter_window_showing_a_reading"),
             ReleaseTest("test_5_silent_uninstall_leaves_nothing")]
    result = unittest.TextTestRunner(verbosity=2, failfast=True).run(unittest.TestSuite(steps))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
