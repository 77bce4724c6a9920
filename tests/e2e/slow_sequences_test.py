"""A caller whose terminal drips escape sequences a byte at a time, or
answers the logon's cursor-position probe as slowly: the sysop's F9 must
still end the door at once, on every line kind."""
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
