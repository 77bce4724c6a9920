"""A caller who stops reading (a pty nobody drains, on the UART and the
FOSSIL path, a TCP receive window at zero, a serial line's far end that
takes nothing) while he types keys the door answers: the door still ends
the session at the sysop's F9, or after the idle limit with the usual
message to the sysop."""
import pytest

import door_harness as h
from line_faults_test import ended_as_inactive, send_until_stuck, start


@pytest.mark.parametrize("kind", ["pty", "telnet", "serial", "fossil"])
@pytest.mark.parametrize("ending", ["F9", "silence"])
def test_caller_who_stops_reading(kind, ending, door_dir, tmp_path):
    # Every key that is not R or Q is asked about again: a caller who types
    # and never reads fills the line and every buffer behind it.
    line, door = start(door_dir, tmp_path, kind, scale=60 if ending == "silence" else 1)
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.caller.settle()
        door.caller.stop()
        assert send_until_stuck(door.caller.fd, b"x" * 512) > 0
        if ending == "F9":
            assert door.running()
            door.sysop.send(h.KEY_F9)
            assert door.wait(20) == 0
        else:
            # Sixty times faster, the idle limit is three seconds: on a busy
            # machine the buffers behind a socket may still be filling then,
            # and the door, stuck on its output with no key taken, may end
            # while the keys still go in. Either way it must end as idle.
            ended_as_inactive(door, door_dir)
    finally:
        door.close()
        line.close()
