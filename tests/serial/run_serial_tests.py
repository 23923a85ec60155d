#!/usr/bin/env python3
"""Runs the serial link tests under Wine against virtual boards.

The test program runs on the Windows side and cannot start Linux programs, so
this relay starts the boards for it. The program asks on its stdout, one line
per request, and gets one reply line on its stdin:

  @@board start <com> <board options>   start a board linked as COM<com> -> ok
  @@board send <com> <control command>  one control command -> the board's reply
  @@board stop <com>                    end the board -> ok
  @@board frames <com>                  frames the board has logged -> a number
  @@board device <com> <path>           link COM<com> to a device that is no
                                        serial port (/dev/full) -> ok
  @@board unlink <com>                  remove that link -> ok

Every other line of its output is passed through. The Wine prefix, display and
preload library come from the environment (scripts/wine-env.sh).
"""

import argparse
import os
import queue
import subprocess
import sys
import tempfile
import threading

REQUEST = "@@board "
REPLY_TIMEOUT_S = 15


class LineReader:
    """Reads a stream's lines on a thread of its own, so waits can time out."""

    def __init__(self, stream):
        self._lines = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self._lines.put(line.rstrip("\r\n"))
        self._lines.put(None)

    def next_line(self):
        try:
            return self._lines.get(timeout=REPLY_TIMEOUT_S)
        except queue.Empty:
            return None


class Board:
    def __init__(self, program, com, options, log_path):
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        self.log_path = log_path
        self.process = subprocess.Popen(
            [program, "--wineprefix", os.environ["WINEPREFIX"], "--com", str(com),
             "--control", "--log", log_path] + options,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1, env=env)
        self.replies = LineReader(self.process.stdout)

    def await_ready(self):
        line = self.replies.next_line()
        return line is not None and line.startswith("ready ")

    def command(self, text):
        try:
            self.process.stdin.write(text + "\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            return "error board has ended"
        # A board plugged in again first says where it is now, then "ok".
        if text == "plug" and not self.await_ready():
            return "error board did not get ready"
        return self.replies.next_line() or "error no reply"

    def stop(self):
        if self.process.poll() is None:
            self.command("quit")
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Relay:
    def __init__(self, board_program, log_dir):
        self.board_program = board_program
        self.log_dir = log_dir
        self.boards = {}
        self.logs = {}
        self.devices = {}

    def handle(self, request):
        verb, _, rest = request.partition(" ")
        com, _, argument = rest.partition(" ")
        if verb == "start":
            if com in self.boards:
                self.boards.pop(com).stop()
            log_path = os.path.join(self.log_dir, f"com{com}.log")
            board = Board(self.board_program, com, argument.split(), log_path)
            if not board.await_ready():
                board.stop()
                return "error board did not get ready"
            self.boards[com] = board
            self.logs[com] = log_path
            return "ok"
        if verb == "send" and com in self.boards:
            return self.boards[com].command(argument)
        if verb == "stop" and com in self.boards:
            self.boards.pop(com).stop()
            return "ok"
        if verb == "frames" and com in self.logs:
            with open(self.logs[com]) as log:
                return str(sum(1 for _ in log))
        if verb == "device" and com not in self.boards and com not in self.devices:
            link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", f"com{com}")
            try:
                os.symlink(argument, link)
            except OSError as error:
                return f"error {error}"
            self.devices[com] = link
            return "ok"
        if verb == "unlink" and com in self.devices:
            os.remove(self.devices.pop(com))
            return "ok"
        return f"error cannot {request}"

    def stop_all(self):
        for board in self.boards.values():
            board.stop()
        self.boards.clear()
        for link in self.devices.values():
            os.remove(link)
        self.devices.clear()


def start_quiet_wineserver(wineserver):
    """Starts the prefix's server unless it runs, with its output discarded.

    Wine's server can take a board's pty as its controlling terminal; each board
    that ends then hangs it up, and the server answers with a dump of all its
    objects on the output it inherited, which would otherwise be ours.
    """
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run([wineserver, "--persistent=5"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env, check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--board", required=True, help="the virtual_board program")
    parser.add_argument("--wine", default="wine")
    parser.add_argument("--wineserver", default="wineserver")
    parser.add_argument("test", nargs=argparse.REMAINDER,
                        help="-- the test program and its arguments")
    args = parser.parse_args()
    test = args.test[1:] if args.test[:1] == ["--"] else args.test
    if "WINEPREFIX" not in os.environ:
        sys.exit("run_serial_tests.py: WINEPREFIX is not set (source scripts/wine-env.sh)")
    if not os.access(args.board, os.X_OK):
        sys.exit(f"run_serial_tests.py: no virtual board at {args.board}")

    start_quiet_wineserver(args.wineserver)
    with tempfile.TemporaryDirectory(prefix="serial-tests-") as log_dir:
        relay = Relay(args.board, log_dir)
        env = dict(os.environ, TAVRIN_BOARD_RELAY="1")
        program = subprocess.Popen([args.wine] + test, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True, bufsize=1, env=env,
                                   encoding="utf-8", errors="replace")
        try:
            for line in program.stdout:
                if line.startswith(REQUEST):
                    program.stdin.write(relay.handle(line[len(REQUEST):].strip()) + "\n")
                    program.stdin.flush()
                else:
                    sys.stdout.write(line)
                    sys.stdout.flush()
            return program.wait()
        finally:
            relay.stop_all()
            if program.poll() is None:
                program.kill()


if __name__ == "__main__":
    sys.exit(main())
