"""The manual page tavrin-log(1) against the program: every option that --help
(and view --help) lists is in the page, the page's options part names no option
the program lacks, and man renders it without a warning."""

import argparse
import os
import re
import subprocess
import sys
import unittest

LOGGER = None
PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "linux",
                    "tavrin-log.1")
OPTION = re.compile(r"(?<![\w-])--?[a-z][a-z-]*")


def help_options(*args):
    run = subprocess.run([LOGGER, *args, "--help"], capture_output=True, text=True, timeout=30)
    assert run.returncode == 0, run.stderr
    # The options are the first column of the lines under "Options:".
    options_part = run.stdout.split("Options:", 1)[1].split("Subcommands:", 1)[0]
    return {option for line in options_part.splitlines()
            for option in OPTION.findall(line.strip().split("  ", 1)[0])}


class ManPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(PAGE, encoding="utf-8") as page:
            cls.page_text = page.read().replace("\\-", "-")
        cls.options_section = cls.page_text.split(".SH OPTIONS", 1)[1].split(".SH ", 1)[0]

    def test_every_option_of_the_help_is_in_the_page(self):
        for args in ([], ["view"]):
            for option in sorted(help_options(*args)):
                with self.subTest(command=args, option=option):
                    found = re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(option), self.page_text)
                    self.assertIsNotNone(found, "not in " + PAGE)

    def test_the_page_names_no_option_the_program_lacks(self):
        known = help_options() | help_options("view")
        self.assertIn("--csv", known)
        self.assertEqual(set(OPTION.findall(self.options_section)) - known, set())

    def test_man_renders_the_page_without_warnings(self):
        run = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", PAGE],
                             capture_output=True, text=True, timeout=30,
                             env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))
        self.assertEqual((run.returncode, run.stderr), (0, ""))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--logger", required=True)
    args, rest = parser.parse_known_args()
    LOGGER = args.logger
    unittest.main(argv=[sys.argv[0]] + rest)
