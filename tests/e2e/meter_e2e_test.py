"""End-to-end tests of Tavrin.exe under Wine: the real program, worked through
its windows by the test driver, reading frames from the virtual board.

Run by CTest (tests/e2e/CMakeLists.txt) with the Wine environment of
scripts/wine-env.sh exported:
  python3 meter_e2e_test.py --app Tavrin.exe --driver tavrin_e2e_driver.exe --board virtual_board
"""

import argparse
import os
import shutil
import sys
import tempfile
import time
import unittest

from e2e_processes import App, Board, Driver, require_test_environment, wait_until

MAIN_CAPTION = "自动换档直流电压表"
ABOUT_CAPTION = "关于 Tavrin"
BOX_CAPTION = "Tavrin"
OPEN_FAILED = "打开串口出错，请检查串口号是正确或串口被占用!"
LINK_FAULT = "串口通讯出错"
SOCKETS_FAILED = "Windows 通信端口初始化失败。"
CRC_ERROR = "Crc err!"
LOW_RANGE = "当前量程：0-4V"
HIGH_RANGE = "当前量程：0-40V"

IDOK = 1
IDC_PORT_LIST = 1000
IDC_OPEN_PORT = 1001
IDC_CLOSE_PORT = 1002
IDC_READING = 1003
IDC_CALIBRATE = 1004
IDC_RANGE = 1005
MAIN_WINDOW = 0
SC_CLOSE = 0xF060
SC_KEYMENU = 0xF100
ABOUT_ITEM = "关于 Tavrin(&A)..."

# The board's ports: COM3 through the port list's entry 2, COM12 through entry 11
# (opened as \\.\COM12). COM20 has no device in the prefix.
BOARD_PORT = 3
HIGH_PORT = 12
MISSING_PORT = 20

WAIT = 5.0  # seconds for anything the program does in response
START_TIMEOUT_MS = 12000  # for Wine to start the program and show its window
LISTEN_ATTEMPTS = 3
LISTEN_WAIT_MS = 3000
QUIET_SPELL = 3.0  # seconds: longer than the port's read time-out (2 s for a byte)
BAD_CHECKSUM_FRAME = "1B 10 02 04 02 01 0C 80 B5 8F"
UNPLUG_CYCLES = 20
FULL_RATE = 96  # frames a second
STREAM_SPELL = 0.3  # seconds of stream before the unplug
NO_BOX_WAIT_MS = 500  # for a box that would follow the fault box
CLOSE_WITHIN = 2.0  # seconds for the process to end after the close

PATHS = argparse.Namespace()


def reading(text):
    return "\r\n" + text


def crc16_modbus(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def long_frame(payload):
    """A type-2 frame with more than four payload bytes: its checksum covers only
    the header and the first four."""
    frame = bytes([0x1B, 0x10, 0x02, len(payload)]) + bytes(payload)
    crc = crc16_modbus(frame[:8])
    return " ".join(f"{b:02X}" for b in frame + bytes([crc >> 8, crc & 0xFF]))


class StubbedSockets:
    """A copy of Tavrin.exe in a folder of its own, beside the tests' ws2_32.dll
    (tests/e2e/sockets_stub), which Wine is told to load instead of its own."""

    def __init__(self, test):
        self.folder = tempfile.mkdtemp(prefix="tavrin-sockets-")
        test.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.app_path = os.path.join(self.folder, "Tavrin.exe")
        shutil.copy(PATHS.app, self.app_path)
        shutil.copy(PATHS.sockets_stub, os.path.join(self.folder, "ws2_32.dll"))

    def start(self, setting):
        overrides = ";".join(filter(None, [os.environ.get("WINEDLLOVERRIDES"), "ws2_32=n"]))
        return App(self.app_path, env=dict(os.environ, WINEDLLOVERRIDES=overrides,
                                           TAVRIN_TEST_SOCKETS=setting))


class MeterTest(unittest.TestCase):
    """One fresh Tavrin.exe per test, a board on COM3 and the driver attached to it."""

    board_ports = (BOARD_PORT,)

    def setUp(self):
        self.boards = {}
        for port in self.board_ports:
            self.boards[port] = Board(PATHS.board, port)
            self.addCleanup(self.boards[port].stop)
        self.board = self.boards.get(BOARD_PORT)
        self.driver = Driver(PATHS.driver)
        self.addCleanup(self.driver.stop)
        # The driver finds the program by its caption: no other meter window may be up.
        self.assertFalse(self.driver.request("attach", 0, MAIN_CAPTION)[0],
                         "a meter window of another process is open in this prefix")
        self.app = self.start_app()
        self.addCleanup(self.app.stop)
        self.driver.ask("attach", START_TIMEOUT_MS, MAIN_CAPTION)

    def start_app(self):
        return App(PATHS.app)

    # Queries
    def text(self, control):
        return self.driver.ask("text", control)[0]

    def enabled(self, control):
        return self.driver.ask("enabled", control)[0] == "1"

    def port_buttons(self):
        """(open enabled, close enabled)."""
        return self.enabled(IDC_OPEN_PORT), self.enabled(IDC_CLOSE_PORT)

    def shown(self):
        return self.text(IDC_READING), self.text(IDC_RANGE)

    # Waits and checks
    def assert_shows(self, reading_text, range_text):
        """Waits until both boxes show these texts."""
        expected = (reading_text, range_text)
        wait_until(lambda: self.shown() == expected, WAIT)
        self.assertEqual(self.shown(), expected)

    def assert_port_state(self, is_open):
        expected = (not is_open, is_open)
        wait_until(lambda: self.port_buttons() == expected, WAIT)
        self.assertEqual(self.port_buttons(), expected, "(open button, close button) enabled")

    def assert_box(self, text, icon):
        """The program's message box is open with this text; presses its OK."""
        caption, box_text, box_icon, buttons = self.driver.ask("box", int(WAIT * 1000))
        self.assertEqual((caption, box_text, box_icon), (BOX_CAPTION, text, icon))
        self.assertEqual([b.split(":")[0] for b in buttons.split(",")], [str(IDOK)])
        self.driver.ask("box_press", int(WAIT * 1000))

    def settle(self):
        """Returns once the program has taken every byte sent so far: a frame with a
        bad checksum opens the checksum box only after the bytes before it."""
        self.board.raw(BAD_CHECKSUM_FRAME)
        self.assert_box(CRC_ERROR, "none")

    # Actions
    def open_port(self, board):
        """Opens the board's port through its entry in the port list."""
        self.driver.ask("select", IDC_PORT_LIST, board.port - 1)
        self.driver.ask("click", IDC_OPEN_PORT)
        self.assert_port_state(is_open=True)
        self.wait_until_listening(board)

    def wait_until_listening(self, board):
        """The port monitor empties the input queue when it starts, so bytes sent just
        after the buttons flip may be dropped: a frame with a bad checksum is sent
        until its box shows that the program reads the port."""
        for _ in range(LISTEN_ATTEMPTS):
            board.raw(BAD_CHECKSUM_FRAME)
            if self.driver.request("box", LISTEN_WAIT_MS)[0]:
                self.assert_box(CRC_ERROR, "none")
                return
        self.fail("the program does not read the port")

    def close_port(self):
        self.driver.ask("click", IDC_CLOSE_PORT)
        self.assert_port_state(is_open=False)

    def show_frame(self, range_code, sign, magnitude, reading_text, range_text):
        self.board.frame(range_code, sign, magnitude)
        if self.shown() == (reading_text, range_text):
            self.settle()
        self.assert_shows(reading_text, range_text)

    def calibrate(self):
        self.driver.ask("click", IDC_CALIBRATE, "sync")

    def assert_port_released(self):
        """Waits until no process but the board holds the board's port."""
        wait_until(lambda: not self.board.holders(), WAIT)
        self.assertEqual(self.board.holders(), set(), "processes that still hold the port")


class FirstStartTest(MeterTest):
    def test_first_start(self):
        self.assertEqual(self.driver.ask("selection", IDC_PORT_LIST), ["0", "66"])
        self.assertEqual(self.driver.ask("entry", IDC_PORT_LIST, 0), ["COM1"])
        self.assertEqual(self.driver.ask("entry", IDC_PORT_LIST, 65), ["COM66"])
        self.assertEqual(self.port_buttons(), (True, False))
        self.assertEqual(self.shown(), ("", ""))
        self.assertEqual(self.driver.ask("focus"), [str(IDOK)])


class PortOpeningTest(MeterTest):
    board_ports = (HIGH_PORT,)

    def test_missing_port_fails_and_high_port_opens(self):
        self.assertFalse(os.path.lexists(
            os.path.join(os.environ["WINEPREFIX"], "dosdevices", f"com{MISSING_PORT}")))
        self.driver.ask("select", IDC_PORT_LIST, MISSING_PORT - 1)
        self.driver.ask("click", IDC_OPEN_PORT)
        self.assert_box(OPEN_FAILED, "error")
        self.assertEqual(self.port_buttons(), (True, False))

        self.open_port(self.boards[HIGH_PORT])
        self.boards[HIGH_PORT].frame(2, 1, 3200)
        self.assert_shows(reading("3.200 V"), LOW_RANGE)

    def test_failed_open_gives_the_focus_back(self):
        """Tab to 打开串口 and Space on a missing port; Enter closes the failure box.
        The focus is on 打开串口 again, so Enter tries once more rather than ending
        the program through 退出."""
        self.driver.ask("select", IDC_PORT_LIST, MISSING_PORT - 1)
        press_until_focused(self, "tab", IDC_OPEN_PORT)
        self.driver.ask("press", "space")
        for attempt in ("first", "second"):
            with self.subTest(attempt=attempt):
                self.assertEqual(self.driver.ask("box", int(WAIT * 1000))[1], OPEN_FAILED)
                self.driver.ask("press", "enter")
                wait_until(lambda: not self.driver.request("box", 0)[0], WAIT)
                self.assertFalse(self.driver.request("box", 0)[0], "Enter did not close the box")
                self.assertEqual(self.focus_after_box(), str(IDC_OPEN_PORT))
                self.assertEqual(self.port_buttons(), (True, False))
                self.driver.ask("press", "enter")
        self.assertFalse(self.app.wait_exit(0.5), "Enter ended the program")
        self.assert_box(OPEN_FAILED, "error")

    def focus_after_box(self):
        """The focus once the main window has it back after a box."""
        wait_until(lambda: self.driver.ask("focus")[0] not in ("none", "elsewhere"), WAIT)
        return self.driver.ask("focus")[0]

    def test_typed_port_name_is_not_read(self):
        # No entry selected, the board's port typed in: the program opens port 0.
        self.driver.ask("select", IDC_PORT_LIST, -1)
        self.driver.ask("settext", IDC_PORT_LIST, f"COM{HIGH_PORT}")
        self.driver.ask("click", IDC_OPEN_PORT)
        self.assert_box(OPEN_FAILED, "error")
        self.assertEqual(self.port_buttons(), (True, False))


class LiveFramesTest(MeterTest):
    # (range code, sign, magnitude) -> (reading text, range text)
    SHOWN_FRAMES = [
        ((2, 1, 0x0C80), (reading("3.200 V"), LOW_RANGE)),
        ((20, 0, 0x3039), (reading("-12.345 V"), HIGH_RANGE)),
        ((2, 1, 7), (reading("0.007 V"), LOW_RANGE)),
        ((20, 1, 0xFFFF), (reading("65.535 V"), HIGH_RANGE)),
        ((2, 0, 0), (reading("-0.000 V"), LOW_RANGE)),
        ((20, 0x80, 1234), (reading("1.234 V"), HIGH_RANGE)),
    ]
    # Raw frames after a frame showing 3.200 V -> what the boxes show then.
    RAW_FRAMES = [
        ("noise before the frame", "55 AA 1B 10 02 04 14 01 0C 80 C7 B1", (reading("3.200 V"), HIGH_RANGE)),
        ("length 2 reuses the old magnitude bytes", "1B 10 02 02 14 00 07 68", (reading("-3.200 V"), HIGH_RANGE)),
        ("length 6 is read from its first four payload bytes",
         long_frame([0x14, 0x01, 0x30, 0x39, 0xFF, 0xFF]), (reading("12.345 V"), HIGH_RANGE)),
    ]

    def setUp(self):
        super().setUp()
        self.open_port(self.board)

    def test_shown_frames(self):
        for frame, expected in self.SHOWN_FRAMES:
            with self.subTest(frame=frame):
                self.show_frame(*frame, *expected)

    def test_same_frame_sets_both_texts_again(self):
        """A text set again clears the box's modification flag, also when it is the
        text the box already shows."""
        self.show_frame(2, 1, 0x0C80, reading("3.200 V"), LOW_RANGE)
        boxes = (IDC_READING, IDC_RANGE)
        for box in boxes:
            self.driver.ask("modified", box, 1)
        self.board.frame(2, 1, 0x0C80)
        self.settle()
        self.assertEqual([self.driver.ask("modified", box) for box in boxes], [["0"], ["0"]])
        self.assertEqual(self.shown(), (reading("3.200 V"), LOW_RANGE))

    def test_frames_that_show_nothing(self):
        self.show_frame(2, 1, 0x0C80, reading("3.200 V"), LOW_RANGE)
        for name, frame in [("range code 5", "frame 5 1 1000"),
                            ("type 3", "raw 1B 10 03 04 02 01 0C 80 5E B4")]:
            with self.subTest(name):
                self.board.command(frame)
                self.settle()
                self.assertEqual(self.shown(), (reading("3.200 V"), LOW_RANGE))

    def test_frame_after_a_quiet_line(self):
        self.show_frame(2, 1, 0x0C80, reading("3.200 V"), LOW_RANGE)
        time.sleep(QUIET_SPELL)
        self.assertFalse(self.driver.request("box", 0)[0], "a box opened on a quiet line")
        self.assertEqual(self.port_buttons(), (False, True))
        self.show_frame(20, 1, 0x3039, reading("12.345 V"), HIGH_RANGE)

    def test_raw_frames(self):
        for name, frame, expected in self.RAW_FRAMES:
            with self.subTest(name):
                self.show_frame(2, 1, 0x0C80, reading("3.200 V"), LOW_RANGE)
                self.board.raw(frame)
                self.settle()
                self.assertEqual(self.shown(), expected)


class BadChecksumTest(MeterTest):
    def test_bad_checksum_box_pauses_reception(self):
        self.open_port(self.board)
        self.show_frame(2, 1, 3200, reading("3.200 V"), LOW_RANGE)
        self.board.raw(BAD_CHECKSUM_FRAME)
        self.driver.ask("box", int(WAIT * 1000))
        self.board.frame(2, 1, 1000)
        self.board.frame(20, 0, 2000)
        self.assertEqual(self.shown(), (reading("3.200 V"), LOW_RANGE))
        self.assertEqual(self.port_buttons(), (False, True))
        self.assert_box(CRC_ERROR, "none")
        self.assert_shows(reading("-2.000 V"), HIGH_RANGE)


class CalibrationTest(MeterTest):
    # The frame whose reading 校准 takes and what it shows (None: a frame that shows
    # nothing), whether the port is closed over the press, then frames and what
    # they show.
    CALIBRATIONS = [
        ("offset from the last reading", (2, 1, 250), (reading("0.250 V"), LOW_RANGE), False,
         [((2, 1, 1000), (reading("0.750 V"), LOW_RANGE)),
          ((2, 1, 200), (reading("0.000 V"), LOW_RANGE))]),
        ("a negative offset raises magnitudes", (2, 0, 5), (reading("-0.005 V"), LOW_RANGE), False,
         [((2, 1, 100), (reading("0.105 V"), LOW_RANGE))]),
        ("an offset beyond 16 bits does not wrap", (20, 1, 40000), (reading("40.000 V"), HIGH_RANGE),
         False,
         [((20, 1, 40000), (reading("0.000 V"), HIGH_RANGE)),
          ((20, 1, 39000), (reading("0.000 V"), HIGH_RANGE))]),
        ("a frame not shown still gives the offset", (5, 1, 250), None, False,
         [((2, 1, 1000), (reading("0.750 V"), LOW_RANGE))]),
        ("a press with the port closed", (2, 1, 250), (reading("0.250 V"), LOW_RANGE), True,
         [((2, 1, 1000), (reading("0.750 V"), LOW_RANGE))]),
    ]

    def setUp(self):
        super().setUp()
        self.open_port(self.board)

    def test_calibrations(self):
        for name, frame, shown, port_closed, after in self.CALIBRATIONS:
            with self.subTest(name):
                # Each case starts from no offset: a press that takes a zero reading.
                self.board.frame(2, 1, 0)
                self.settle()
                self.calibrate()
                if shown is None:
                    self.board.frame(*frame)
                    self.settle()
                else:
                    self.show_frame(*frame, *shown)
                if port_closed:
                    self.close_port()
                self.calibrate()
                if port_closed:
                    self.open_port(self.board)
                for later, expected in after:
                    self.show_frame(*later, *expected)


class ClosingAndFaultTest(MeterTest):
    def test_close_port_keeps_texts_and_frees_the_port(self):
        self.open_port(self.board)
        self.assertIn("Tavrin.exe", self.board.holders())
        self.show_frame(20, 0, 12345, reading("-12.345 V"), HIGH_RANGE)
        self.close_port()
        self.assertEqual(self.shown(), (reading("-12.345 V"), HIGH_RANGE))
        self.assert_port_released()

    def test_unplug_with_a_stream_running_shows_one_box(self):
        """The board pulled out while it sends at the full rate: one box, the fault's,
        with the buttons already back to closed; after OK no other box; and the port
        opens again once the board is back, time after time."""
        for cycle in range(UNPLUG_CYCLES):
            what = f"cycle {cycle + 1} of {UNPLUG_CYCLES}"
            self.open_port(self.board)
            self.board.command(f"rate {FULL_RATE}")
            wait_until(lambda: self.text(IDC_READING) == reading("3.200 V"), WAIT)
            time.sleep(STREAM_SPELL)
            self.board.unplug()
            caption, text, icon, _ = self.driver.ask("box", int(WAIT * 1000))
            self.assertEqual((caption, text, icon), (BOX_CAPTION, LINK_FAULT, "information"), what)
            self.assertEqual(self.port_buttons(), (True, False), what)
            self.assert_box(LINK_FAULT, "information")
            self.assertFalse(self.driver.request("box", NO_BOX_WAIT_MS)[0], f"{what}: a second box")
            self.assertEqual(self.port_buttons(), (True, False), what)
            self.board.plug()
            self.board.command("rate 0")

    def test_keyboard_open_then_enter_keeps_the_program(self):
        """Tab to 打开串口 and Space: the focus moves on to 关闭串口, so the next Enter
        closes the port instead of pressing 退出."""
        self.driver.ask("select", IDC_PORT_LIST, BOARD_PORT - 1)
        press_until_focused(self, "tab", IDC_OPEN_PORT)
        self.driver.ask("press", "space")
        self.assert_port_state(is_open=True)
        self.assertEqual(self.driver.ask("focus"), [str(IDC_CLOSE_PORT)])
        self.driver.ask("press", "enter")
        self.assert_port_state(is_open=False)
        self.assertFalse(self.app.wait_exit(0.5), "Enter ended the program")


class CloseAndUnplugTest(unittest.TestCase):
    """The window closed and the board pulled out at once, with a stream running:
    the process ends every time, with no box left behind it."""

    def test_close_then_unplug_ends_the_process(self):
        board = Board(PATHS.board, BOARD_PORT)
        self.addCleanup(board.stop)
        driver = Driver(PATHS.driver)
        self.addCleanup(driver.stop)
        for cycle in range(UNPLUG_CYCLES):
            what = f"cycle {cycle + 1} of {UNPLUG_CYCLES}"
            app = App(PATHS.app)
            self.addCleanup(app.stop)
            driver.ask("attach", START_TIMEOUT_MS, MAIN_CAPTION)
            driver.ask("select", IDC_PORT_LIST, BOARD_PORT - 1)
            driver.ask("click", IDC_OPEN_PORT)
            self.assertTrue(wait_until(lambda: driver.ask("enabled", IDC_CLOSE_PORT) == ["1"], WAIT),
                            f"{what}: the port did not open")
            board.command(f"rate {FULL_RATE}")
            time.sleep(STREAM_SPELL)
            # The unplug follows the close as soon as the window has gone, while
            # the link still stops its monitor, which drains what the stream queued.
            driver.ask("syscommand", SC_CLOSE)
            wait_until(lambda: MAIN_CAPTION not in driver.ask("windows"), WAIT, interval=0.005)
            board.unplug()
            self.assertTrue(app.wait_exit(CLOSE_WITHIN), f"{what}: the process is still running "
                            f"with the windows {driver.ask('windows')}")
            board.plug()
            board.command("rate 0")


def press_until_focused(test, key, control, presses=5):
    for _ in range(presses):
        if test.driver.ask("focus") == [str(control)]:
            return
        test.driver.ask("press", key)
        wait_until(lambda: test.driver.ask("focus") == [str(control)], 1.0)
    test.assertEqual(test.driver.ask("focus"), [str(control)])


class SystemMenuTest(MeterTest):
    def test_system_menu_ends_with_separator_and_about_item(self):
        # Identical on screen to the same system menu with these two items appended.
        self.driver.ask("sysmenu_matches", ABOUT_ITEM)


class AboutBoxTest(MeterTest):
    def open_about_box_from_system_menu(self):
        """Alt+Space, then Up to the last item, then Enter."""
        self.driver.ask("syscommand", SC_KEYMENU, ord(" "))
        self.driver.ask("menu", int(WAIT * 1000))
        self.driver.ask("key", "up")
        self.driver.ask("key", "enter")
        return [int(v) for v in self.driver.ask("dialog", int(WAIT * 1000), ABOUT_CAPTION)]

    def test_about_box_over_a_live_meter(self):
        self.open_port(self.board)
        self.show_frame(2, 1, 3200, reading("3.200 V"), LOW_RANGE)
        about = self.open_about_box_from_system_menu()
        meter = [int(v) for v in self.driver.ask("rect", MAIN_WINDOW)]
        for axis in (0, 1):
            with self.subTest(centred="xy"[axis]):
                self.assertAlmostEqual(about[axis] + about[axis + 2], meter[axis] + meter[axis + 2],
                                       delta=2, msg=f"about {about}, meter {meter}")
        self.assertFalse(self.enabled(MAIN_WINDOW))

        self.board.frame(20, 0, 1500)
        self.assert_shows(reading("-1.500 V"), HIGH_RANGE)

        self.driver.ask("dialog_press", int(WAIT * 1000))
        self.assertTrue(self.enabled(MAIN_WINDOW))
        self.assertEqual(self.port_buttons(), (False, True))
        self.show_frame(2, 1, 2500, reading("2.500 V"), LOW_RANGE)


class StartUpFailureTest(unittest.TestCase):
    def test_failing_sockets_end_the_program_with_only_the_box(self):
        driver = Driver(PATHS.driver)
        self.addCleanup(driver.stop)
        app = StubbedSockets(self).start("fail")
        self.addCleanup(app.stop)
        driver.ask("attach", START_TIMEOUT_MS, BOX_CAPTION)
        caption, text, icon, buttons = driver.ask("describe")
        self.assertEqual((caption, text, icon), (BOX_CAPTION, SOCKETS_FAILED, "none"))
        self.assertEqual([b.split(":")[0] for b in buttons.split(",")], [str(IDOK)])
        self.assertEqual(driver.ask("windows"), [BOX_CAPTION], "windows shown besides the box")
        driver.ask("click", IDOK)
        self.assertTrue(app.wait_exit(WAIT), "the program has not ended")
        self.assertEqual(driver.ask("exited", 0), ["0"])


class EndingTest(MeterTest):
    """Each way of ending the program with a port open: the process ends, and the
    port is free before it does. The tests' ws2_32.dll holds the program where it
    cleans up its sockets, its last act after the meter dialog has gone."""

    def start_app(self):
        self.hold = tempfile.mkdtemp(prefix="tavrin-end-")
        self.addCleanup(shutil.rmtree, self.hold, ignore_errors=True)
        return StubbedSockets(self).start("hold:Z:" + self.hold)

    def end_with_port_open(self, *command):
        self.open_port(self.board)
        self.show_frame(2, 1, 3200, reading("3.200 V"), LOW_RANGE)
        self.assertEqual(self.driver.ask("focus"), [str(IDOK)])
        self.driver.ask(*command)
        ended = os.path.join(self.hold, "ended")
        self.assertTrue(wait_until(lambda: os.path.exists(ended), WAIT), "the program has not ended")
        self.assertIsNone(self.app.process.poll(), "the program was not held at its end")
        self.assertEqual(self.driver.ask("windows"), [], "windows left as the program ends")
        self.assertEqual(self.board.holders(), set(), "processes that hold the port as the program ends")
        open(os.path.join(self.hold, "release"), "w").close()
        self.assertTrue(self.app.wait_exit(WAIT), "the program has not ended")
        self.assertEqual(self.driver.ask("exited", 0), ["0"])

    def test_close_box(self):
        self.end_with_port_open("syscommand", SC_CLOSE)

    def test_esc(self):
        self.end_with_port_open("key", "esc")

    def test_enter_on_exit_button(self):
        self.end_with_port_open("key", "enter")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--app", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--board", required=True)
    parser.add_argument("--sockets-stub", required=True, help="the tests' ws2_32.dll")
    known, rest = parser.parse_known_args()
    vars(PATHS).update(vars(known))
    require_test_environment((known.app, known.driver, known.board, known.sockets_stub))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
