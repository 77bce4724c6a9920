"""A caller whose terminal drips escape sequences a byte at a time, answers
the logon's cursor-position probe as slowly, or floods the line with
cursor-position reports. The sysop's F9 must still end the door at once,
the key behind a burst of reports must be read at once, and a hang-up
behind a hundred thousand reports must end the door within seconds."""
import os
import threading
import time

import pytest

import door_harness as h
from line_faults_test import LINES, start

ANSI_QUERY = b"\x1b[6n"
MOST_SECONDS_TO_END = 3


class Dripper:
    """Sends bytes to the door one at a time, `step` seconds apart, from
    a thread, until stopped or the line is gone."""

    def __init__(self, screen, stream, step):
        self.screen = screen
        self.stream = stream
        self.step = step
        self.stop_event = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        i = 0
        while not self.stop_event.wait(self.step):
            try:
                self.screen.send(self.stream[i % len(self.stream):i % len(self.stream) + 1])
            except OSError:
                return
            i += 1

    def stop(self):
        self.stop_event.set()
        self.thread.join()


def reports(count):
    return b"".join(b"\x1b[%d;%dR" % (i % 25 + 1, i % 80 + 1) for i in range(count))


# Where the caller drips, and what: report-shaped sequences at the roll
# prompt, a byte every 0.2 s (inside the gap a sequence may leave) with the
# next ESC right behind each R; the logon probe's answer begun with ESC and
# then a byte every 0.9 s.
DRIPS = {
    "reports at the roll prompt": (lambda c: c.wait_row(22, h.ROLL_PROMPT, start=1), b"", b"\x1b[1;1R", 0.2),
    "the probe's answer": (lambda c: c.wait_bytes(ANSI_QUERY), b"\x1b", b"1", 0.9),
}


@pytest.mark.parametrize("drip", DRIPS)
@pytest.mark.parametrize("kind", LINES)
def test_f9_ends_the_door_while_the_caller_drips(kind, drip, door_dir, tmp_path):
    wait_for, first, stream, step = DRIPS[drip]
    line, door = start(door_dir, tmp_path, kind, scale=1)
    dripper = None
    try:
        wait_for(door.caller)
        if first:
            door.caller.send(first)
        dripper = Dripper(door.caller, stream, step)
        time.sleep(2)
        assert door.running()
        door.sysop.send(h.KEY_F9)
        assert door.wait(MOST_SECONDS_TO_END) == 0
    finally:
        if dripper:
            dripper.stop()
        door.close()
        line.close()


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
    import select
    while not stop.is_set():
        try:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready and not os.read(fd, 1 << 16):
                return
        except OSError:
            return


@pytest.mark.parametrize("kind", ["pty", "telnet"])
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
        import select
        while flood and time.monotonic() < end:
            select.select([], [fd], [], 0.05)
            try:
                flood = flood[os.write(fd, flood):]
            except BlockingIOError:
                continue
        assert door.running()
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
