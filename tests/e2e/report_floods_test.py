"""A terminal that floods the line with cursor-position reports: the key
behind a burst of them is read at once, at the roll prompt and in chat,
and a hang-up behind a hundred thousand of them ends the door within
seconds, its memory as it was, on every line kind."""
import os
import select
import threading
import time

import pytest

import door_harness as h
from line_faults_test import LINES, rss_kb, start

MOST_SECONDS_TO_END = 3


def reports(count):
    return b"".join(b"\x1b[%d;%dR" % (i % 25 + 1, i % 80 + 1) for i in range(count))


@pytest.mark.parametrize("kind", LINES)
def test_keys_behind_a_burst_of_reports_are_read_at_once(kind, door_dir, tmp_path):
    line, door = start(door_dir, tmp_path, kind, scale=5)
    try:
        caller = door.caller
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        caller.send(reports(40) + b"r")
        caller.wait_row(22, "Answer: ", timeout=5, start=1)
        caller.send(b"\r")
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.sysop.send(h.KEY_F10)
        caller.wait_row(11, "[ Chat Mode ]")
        caller.send(reports(40) + b"a")
        caller.wait_row(12, "a", timeout=5, start=1)
        door.sysop.send(b"\x1b")
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.sysop.send(h.KEY_F9)
        assert door.wait(MOST_SECONDS_TO_END) == 0
    finally:
        door.close()
        line.close()


def drain(fd, stop):
    """Reads and drops what the door sends, so that the door is never held
    by a caller who reads too slowly."""
    while not stop.is_set():
        try:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready and not os.read(fd, 1 << 16):
                return
        except OSError:
            return


@pytest.mark.parametrize("kind", LINES)
def test_a_hang_up_behind_a_flood_of_reports_ends_the_door(kind, door_dir, tmp_path):
    line, door = start(door_dir, tmp_path, kind, scale=5)
    stop = threading.Event()
    drainer = None
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.caller.stop()
        fd = door.caller.fd
        drainer = threading.Thread(target=drain, args=(fd, stop), daemon=True)
        drainer.start()
        flood = memoryview(reports(100000))
        os.set_blocking(fd, False)
        # As much as the line takes in a few seconds: the rest stays
        # queued behind the hang-up.
        end = time.monotonic() + 8
        at_rest = rss_kb(door.pid)
        most = at_rest
        while flood and time.monotonic() < end:
            select.select([], [fd], [], 0.05)
            most = max(most, rss_kb(door.pid))
            try:
                flood = flood[os.write(fd, flood):]
            except BlockingIOError:
                continue
        assert door.running()
        # Nothing of the flood is kept: the door's memory stays as it was.
        assert most - at_rest < 4096, "the door grew by %d KB" % (most - at_rest)
        stop.set()
        drainer.join()
        if kind == "telnet":
            line.close()
        else:
            line.hang_up()
        assert door.wait(MOST_SECONDS_TO_END + 2) == 0
    finally:
        stop.set()
        if drainer:
            drainer.join()
        door.close()
        line.close()
