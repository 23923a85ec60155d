"""The fault and load scenarios, each run against a MeterSession with a count or
a duration: small ones in the test command, large ones in the benchmark command.
Each returns its figures as a dict and raises LoadFailure when the program
fails it."""

import random
import time

from load_processes import magnitude
from meter_session import (BOX_CAPTION, CRC_ERROR, LINK_FAULT, WAIT, LoadFailure, reading_text,
                           shown_magnitude)

LINE_BYTES_PER_SECOND = 960  # 9600 baud, 10 bits a character
FRAME_RATE = 96              # ten-byte frames at that rate
NO_SECOND_BOX_S = 0.3        # a box that would follow the fault box comes within it


def unplug_and_replug(session, cycles):
    """Each cycle: open, a frame shown, the board unplugged: one box, the fault's,
    with the buttons already back to closed, and none after it; then plugged in
    again for the next open."""
    session.open_port("first 打开串口")
    started = time.monotonic()
    for cycle in range(cycles):
        what = f"cycle {cycle + 1} of {cycles}"
        session.show_after_open(1000 + cycle, what)
        session.board.unplug()
        box = session.open_box(WAIT)
        buttons = session.port_buttons()
        if box != (BOX_CAPTION, LINK_FAULT):
            raise LoadFailure(f"{what}: after the unplug the box is {box}")
        if buttons != (True, False):
            raise LoadFailure(f"{what}: with the fault box open the buttons are {buttons}")
        session.press_box(what)
        box = session.open_box(NO_SECOND_BOX_S)
        if box is not None:
            raise LoadFailure(f"{what}: after the fault box came {box}")
        session.board.plug()
        session.open_port(f"{what}: 打开串口 after plugging in again")
    session.show_after_open(999, "after the last cycle")
    return {"cycles": cycles, "seconds_per_cycle": (time.monotonic() - started) / cycles}


def _growth_tolerance(cycles):
    """Room for the noise of one measurement (Wine allocates lazily) that a leak of
    one handle or object per cycle still exceeds."""
    return 5 + cycles // 50


MEMORY_TOLERANCE_BYTES = 256 * 1024
MEMORY_TOLERANCE_PER_CYCLE = 128  # bytes; far below any per-open buffer


def open_and_close(session, cycles):
    """Opens and closes the port `cycles` times; handles, GDI objects and private
    memory after the last cycle against those after a warm-up tenth."""
    warm_up = max(5, cycles // 10)
    before = None
    for cycle in range(cycles):
        if cycle == warm_up:
            before = _settled_resources(session, "after the warm-up")
        session.open_port(f"open {cycle + 1} of {cycles}")
        if cycle % 10 == 0:
            session.show_after_open(cycle, f"open {cycle + 1}: the port delivers frames")
        session.close_port(f"close {cycle + 1} of {cycles}")
    after = _settled_resources(session, "after the last cycle")
    measured = cycles - warm_up
    limits = {"handles": _growth_tolerance(measured), "gdi": _growth_tolerance(measured),
              "memory": MEMORY_TOLERANCE_BYTES + MEMORY_TOLERANCE_PER_CYCLE * measured}
    grown = {name: after[name] - before[name] for name in limits if after[name] - before[name] > limits[name]}
    figures = {"cycles": cycles, "warm_up": warm_up, "before": before, "after": after, "limits": limits}
    if grown:
        raise LoadFailure(f"grew over {measured} cycles beyond the limits {limits}: {grown}; {figures}")
    return figures


def _settled_resources(session, what):
    session.wait_port_released(what)
    time.sleep(0.5)
    figures = session.resources()
    for name in ("handles", "gdi", "memory"):
        if figures[name] <= 0:
            raise LoadFailure(f"{what}: the {name} figure reads {figures[name]}, not a real count")
    return figures


def _with_checksum(header_and_payload, good):
    """A frame with the checksum its receiver computes: over the first eight bytes."""
    crc = 0xFFFF
    for byte in header_and_payload[:8]:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    if not good:
        crc ^= 0x0101
    return bytes(header_and_payload) + bytes([crc >> 8, crc & 0xFF])


def _odd_length_frame(rng, length, good):
    """A measurement frame with this length byte; 0 still takes one payload byte."""
    payload = [rng.choice((2, 20)), rng.randrange(2)] + [rng.randrange(256) for _ in range(max(length, 1) - 2)]
    return _with_checksum([0x1B, 0x10, 0x02, length] + payload[:max(length, 1)], good)


ODD_LENGTHS = (0, 12, 13, 255)


def _noise_stream(rng):
    """Chunks of the noise: random bytes, ten at a time, and every two seconds of
    line time a frame with an odd length byte, every third one with a bad checksum."""
    chunk = 0
    while True:
        chunk += 1
        if chunk % (2 * FRAME_RATE) == 0:
            turn = chunk // (2 * FRAME_RATE)
            yield _odd_length_frame(rng, ODD_LENGTHS[turn % len(ODD_LENGTHS)], good=turn % 3 != 0)
        else:
            yield bytes(rng.randrange(256) for _ in range(10))


RESPONSE_LIMIT_S = 2.0
CATCH_UP_LIMIT_S = 60  # for the queue that the noise and its boxes have left
MAX_CHUNK = 512  # bytes in one command to the board
BOX_CHECK_INTERVAL_S = 0.1
# Zeros never start a frame, and 300 of them end the longest one (255 payload bytes).
FLUSH = bytes(300)
# A high-range reading that no frame of the noise shows: it has sign 1 and the
# noise frames' magnitudes are random, so one in 65536 might; then the seed says which.
AFTER_NOISE = (20, 1, 43210)


def random_noise(session, seconds, seed=None):
    """Random bytes at the line's full rate for `seconds`, odd-length frames among
    them, every checksum box dismissed as it comes; then, once the program has
    caught up, good frames are shown."""
    seed = random.randrange(1 << 32) if seed is None else seed
    rng = random.Random(seed)
    what = f"noise (seed {seed})"
    session.open_port(what)
    sent = boxes = 0
    slowest = 0.0
    stream = _noise_stream(rng)
    started = time.monotonic()
    next_check = started
    while sent < seconds * LINE_BYTES_PER_SECOND:
        if time.monotonic() >= next_check:
            boxes += _dismiss_checksum_boxes(session, what)
            slowest = max(slowest, _answer_time(session))
            next_check = time.monotonic() + BOX_CHECK_INTERVAL_S
        _sleep_until(started + (sent + 10) / LINE_BYTES_PER_SECOND)
        # What the line has carried since the start, so a pause to press a box is made up.
        owed = int((time.monotonic() - started) * LINE_BYTES_PER_SECOND) - sent
        chunk = next(stream)
        while len(chunk) < min(owed, MAX_CHUNK):
            chunk += next(stream)
        session.board.raw(chunk.hex(" "))
        sent += len(chunk)
    noise_ended = time.monotonic()
    session.board.raw(FLUSH.hex(" "))
    session.board.frame(*AFTER_NOISE)
    caught_up = reading_text(AFTER_NOISE[2])
    while session.reading() != caught_up:
        if time.monotonic() - noise_ended > CATCH_UP_LIMIT_S + seconds:
            raise LoadFailure(f"{what}: the frame after the noise is not shown: {session.reading()!r}")
        boxes += _dismiss_checksum_boxes(session, what)
        slowest = max(slowest, _answer_time(session))
        time.sleep(BOX_CHECK_INTERVAL_S)
    caught_up_s = time.monotonic() - noise_ended
    if not session.is_alive():
        raise LoadFailure(f"{what}: the program has ended")
    if slowest > RESPONSE_LIMIT_S:
        raise LoadFailure(f"{what}: the program took {slowest:.1f} s to answer")
    for magnitude_after in (1234, 2345, 3456):
        session.show(magnitude_after, f"{what}: a good frame after the noise")
    return {"seconds": seconds, "bytes": sent, "sending_s": noise_ended - started,
            "checksum_boxes": boxes, "slowest_answer_s": slowest, "caught_up_s": caught_up_s,
            "seed": seed}


def _sleep_until(moment):
    delay = moment - time.monotonic()
    if delay > 0:
        time.sleep(delay)


def _answer_time(session):
    """Seconds the program's window takes to answer a query of its reading box."""
    asked = time.monotonic()
    session.reading()
    return time.monotonic() - asked


def _dismiss_checksum_boxes(session, what):
    """Presses every box that is open now; each must be the checksum box."""
    dismissed = 0
    while (box := session.open_box()) is not None:
        if box[1] != CRC_ERROR:
            raise LoadFailure(f"{what}: a box other than {CRC_ERROR!r} opened: {box}")
        session.press_box(what)
        dismissed += 1
    return dismissed


SLOWEST_DRAIN_BYTES_PER_SECOND = 50


def checksum_box_held(session, seconds):
    """The checksum box stays open for `seconds` while the board sends at full
    rate; once it is dismissed, the frames queued meanwhile are shown in order, up
    to the last one, where a second bad frame stops them with its box. A lost
    byte would break a frame and bring that box too early, on another reading."""
    what = f"checksum box held {seconds} s"
    session.open_port(what)
    session.show_after_open(3200, what)
    session.board.raw(_with_checksum([0x1B, 0x10, 0x02, 0x04, 0x02, 0x01, 0x00, 0x07], good=False).hex(" "))
    if session.open_box(WAIT) is None:
        raise LoadFailure(f"{what}: no checksum box")
    held_from = len(session.board.sent_frames())
    session.board.rate(FRAME_RATE)
    time.sleep(seconds)
    session.board.rate(0)
    session.board.raw(_with_checksum([0x1B, 0x10, 0x02, 0x04, 0x02, 0x01, 0x00, 0x08], good=False).hex(" "))
    queued = [magnitude(frame) for _, frame in session.board.sent_frames()[held_from:-1]]
    if len(queued) < FRAME_RATE * seconds * 0.9:
        raise LoadFailure(f"{what}: the board sent only {len(queued)} frames")
    if session.reading() != reading_text(3200):
        raise LoadFailure(f"{what}: the reading changed while the box was open: {session.reading()!r}")

    session.press_box(what)
    released = time.monotonic()
    # No pace is asked of the drain here, only its order; the benchmark reports its rate.
    drain_limit_s = max(60.0, len(queued) * 10 / SLOWEST_DRAIN_BYTES_PER_SECOND)
    seen = []
    while session.open_box() is None:
        if time.monotonic() - released > drain_limit_s:
            raise LoadFailure(f"{what}: the last bad frame brought no box; seen {seen[-5:]}")
        shown = shown_magnitude(session.reading())
        if not seen or seen[-1] != shown:
            seen.append(shown)
    drained_s = time.monotonic() - released
    final = shown_magnitude(session.reading())
    session.take_box(CRC_ERROR, what)
    seen.append(final)
    if final != queued[-1]:
        raise LoadFailure(f"{what}: at the second box the reading shows {final}, "
                          f"the last frame sent was {queued[-1]}")
    unexpected = [m for m in seen if m not in queued and m != 3200]
    out_of_order = [(a, b) for a, b in zip(seen, seen[1:]) if a in queued and b in queued and b < a]
    if unexpected or out_of_order:
        raise LoadFailure(f"{what}: readings not sent {unexpected}, out of order {out_of_order}")
    return {"seconds": seconds, "queued_frames": len(queued), "drained_s": drained_s,
            "drain_bytes_per_second": len(queued) * 10 / drained_s, "readings_seen": len(seen)}
