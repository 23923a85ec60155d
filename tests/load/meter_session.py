"""One running Tavrin.exe with its board, worked through the test driver: the
steps that the load scenarios repeat, each waiting for the program's answer."""

import os
import time

from load_processes import App, Driver, LoggedBoard, Probe, wait_until

MAIN_CAPTION = "自动换档直流电压表"
LINK_FAULT = "串口通讯出错"
CRC_ERROR = "Crc err!"
BOX_CAPTION = "Tavrin"

IDC_PORT_LIST = 1000
IDC_OPEN_PORT = 1001
IDC_CLOSE_PORT = 1002
IDC_READING = 1003
MAIN_WINDOW = 0

BAD_CHECKSUM_FRAME = "1B 10 02 04 02 01 0C 80 B5 8F"
WAIT = 5.0
RESEND_S = 1.0
START_TIMEOUT_MS = 15000


class LoadFailure(AssertionError):
    """The program did not do what a scenario expects of it."""


def reading_text(magnitude):
    """The reading box's text for a positive frame without calibration."""
    return f"\r\n{magnitude // 1000}.{magnitude % 1000:03d} V"


def shown_magnitude(text):
    """The magnitude that the reading box's text shows, or None."""
    value = text.strip().removesuffix(" V")
    whole, _, thousandths = value.partition(".")
    if not whole.isdigit() or len(thousandths) != 3 or not thousandths.isdigit():
        return None
    return int(whole) * 1000 + int(thousandths)


class MeterSession:
    """A board on COM<port> (silent, logging), the driver, the probe, and a fresh
    Tavrin.exe attached. close() ends all of them."""

    def __init__(self, paths, port, log_dir):
        self.port = port
        self._stoppers = []
        try:
            self.board = self._keep(LoggedBoard(paths.board, port,
                                                os.path.join(log_dir, f"board-com{port}.log")))
            self.driver = self._keep(Driver(paths.driver))
            if self.driver.request("attach", 0, MAIN_CAPTION)[0]:
                raise LoadFailure("a meter window of another process is open in this prefix")
            self.probe = self._keep(Probe(paths.probe))
            self.app = self._keep(App(paths.app))
            self.windows_pid = self.driver.ask("attach", START_TIMEOUT_MS, MAIN_CAPTION)[0]
        except BaseException:
            self.close()
            raise

    def _keep(self, process):
        self._stoppers.append(process.stop)
        return process

    def close(self):
        for stop in reversed(self._stoppers):
            stop()
        self._stoppers = []

    # Queries
    def text(self, control):
        return self.driver.ask("text", control)[0]

    def reading(self):
        return self.text(IDC_READING)

    def port_buttons(self):
        """(open enabled, close enabled)."""
        return tuple(self.driver.ask("enabled", c)[0] == "1" for c in (IDC_OPEN_PORT, IDC_CLOSE_PORT))

    def is_alive(self):
        return self.app.process.poll() is None

    def resources(self):
        """Handles and GDI objects (from the probe) and private memory: under Wine
        the process's commit figure (PagefileUsage), which is its anonymous resident
        memory plus its swap, since Wine reports PrivateUsage as 0."""
        counts = self.probe.counts(self.windows_pid)
        stats = dict(field.split("=") for field in self.driver.ask("stats"))
        return {"handles": counts["handles"], "gdi": counts["gdi"],
                "memory": int(stats["pagefile_bytes"])}

    # Waits
    def wait_port_state(self, is_open, what):
        expected = (not is_open, is_open)
        if wait_until(lambda: self.port_buttons() == expected, WAIT):
            return
        raise LoadFailure(f"{what}: buttons (open, close) enabled are {self.port_buttons()}, "
                          f"expected {expected}")

    def wait_reading(self, text, what):
        if wait_until(lambda: self.reading() == text, WAIT):
            return
        raise LoadFailure(f"{what}: the reading box shows {self.reading()!r}, expected {text!r}")

    def open_box(self, timeout=0.0):
        """(caption, text) of the program's open message box, or None."""
        ok, fields = self.driver.request("box", int(timeout * 1000))
        return (fields[0], fields[1]) if ok else None

    def take_box(self, text, what):
        """Waits for the program's box with this text and presses its OK."""
        box = self.open_box(WAIT)
        if box != (BOX_CAPTION, text):
            raise LoadFailure(f"{what}: expected the box {text!r}, found {box}")
        self.press_box(what)

    def press_box(self, what):
        ok, fields = self.driver.request("box_press", int(WAIT * 1000))
        if not ok:
            raise LoadFailure(f"{what}: the box could not be dismissed: {fields}")

    # Actions
    def open_port(self, what="打开串口"):
        self.driver.ask("select", IDC_PORT_LIST, self.port - 1)
        self.driver.ask("click", IDC_OPEN_PORT)
        self.wait_port_state(True, what)

    def close_port(self, what="关闭串口"):
        self.driver.ask("click", IDC_CLOSE_PORT)
        self.wait_port_state(False, what)

    def show(self, magnitude, what):
        """Sends one good low-range frame and waits until the reading box shows it."""
        self.board.frame(2, 1, magnitude)
        self.wait_reading(reading_text(magnitude), what)

    def show_after_open(self, magnitude, what):
        """show() for the first frame after an open. The monitor empties the port's
        queue as it starts, a moment after the buttons change, so a frame may come
        too early to count: it is sent again until it is shown."""
        deadline = time.monotonic() + WAIT
        text = reading_text(magnitude)
        while True:
            self.board.frame(2, 1, magnitude)
            if wait_until(lambda: self.reading() == text, RESEND_S):
                return
            if time.monotonic() >= deadline:
                raise LoadFailure(f"{what}: the reading box shows {self.reading()!r}, expected {text!r}")

    def settle(self, what):
        """Returns once the program has taken every byte sent so far: a frame with a
        bad checksum opens its box only after the bytes before it are handled."""
        self.board.raw(BAD_CHECKSUM_FRAME)
        self.take_box(CRC_ERROR, what)

    def wait_port_released(self, what):
        if not wait_until(lambda: not self.board.holders(), WAIT):
            raise LoadFailure(f"{what}: the port is still held by {self.board.holders()}")
