"""What the benchmark tells on stderr while it runs: which part runs, and about
how long that part and the whole run still take."""

import contextlib
import sys
import threading
import time

TICK_S = 60  # between two lines within a part


def _clock(seconds):
    seconds = max(0, int(round(seconds)))
    return f"{seconds // 60}:{seconds % 60:02d}"


class Progress:
    """plan: (name, estimated seconds) of each part that will run, in order."""

    def __init__(self, plan, out=sys.stderr):
        self._estimates = dict(plan)
        self._names = [name for name, _ in plan]
        self._out = out

    def _left_after(self, name):
        return sum(self._estimates[n] for n in self._names[self._names.index(name) + 1:])

    def _say(self, text):
        print(f"bench: {text}", file=self._out, flush=True)

    def _tell(self, name, elapsed):
        own = max(0.0, self._estimates[name] - elapsed)
        self._say(f"{name}: {_clock(elapsed)} in, about {_clock(own)} to go "
                  f"({_clock(own + self._left_after(name))} in all)")

    @contextlib.contextmanager
    def part(self, name, what):
        """Announces the part, tells its progress every TICK_S while it runs, and
        its time at the end."""
        position = self._names.index(name) + 1
        self._say(f"[{position}/{len(self._names)}] {name}: {what}, about "
                  f"{_clock(self._estimates[name])} ({_clock(self._estimates[name] + self._left_after(name))} in all)")
        started = time.monotonic()
        finished = threading.Event()

        def tick():
            while not finished.wait(TICK_S):
                self._tell(name, time.monotonic() - started)

        ticker = threading.Thread(target=tick, daemon=True)
        ticker.start()
        try:
            yield
        finally:
            finished.set()
            ticker.join()
            self._say(f"{name}: done in {_clock(time.monotonic() - started)}")
