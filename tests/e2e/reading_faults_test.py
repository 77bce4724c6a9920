"""A caller who stops reading (a pty nobody drains, on the UART and the
FOSSIL path, a TCP receive window at zero, a serial line's far end that
takes nothing) while he types keys the door answers: the door still ends
the session at the sysop's F9, or after the idle limit with the usual
message to the sysop.

Every run has its clock sped up by PC_CLOCK_SCALE, so that none waits out
the welcome screen's pause in real time."""
import pytest

import door_harness as h
from line_faults_test import ended_as_inactive, send_until_stuck, start

# The idle limit comes at the earliest 183 seconds of the machine's clock
# after the roll prompt. Sixty times faster that is three seconds: the
# silent caller is ended soon. The caller whose session the sysop ends must
# still be playing after the flood, which send_until_stuck gives up after
# 31 seconds at most: four times faster the limit is 45 seconds.
SCALE = {"F9": 4, "silence": 60}
# Keys go in in writes this large: a telnet socket's buffers take small
# writes for tens of seconds more, a few at a time, before they are full.
FLOOD = b"x" * 65536


@pytest.mark.parametrize("kind", ["pty", "telnet", "serial", "fossil"])
@pytest.mark.parametrize("ending", ["F9", "silence"])
def test_caller_who_stops_reading(kind, ending, door_dir, tmp_path):
    # Every key that is not R or Q is asked about again: a caller who types
    # and never reads fills the line and every buffer behind it.
    line, door = start(door_dir, tmp_path, kind, scale=SCALE[ending])
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.caller.settle()
        door.caller.stop()
        assert send_until_stuck(door.caller.fd, FLOOD) > 0
        if ending == "F9":
            assert door.running()
            door.sysop.send(h.KEY_F9)
            assert door.wait(20) == 0
        else:
            # On a busy machine the buffers behind a socket may still be
            # filling when the three seconds are up, and the door, stuck on
            # its output with no key taken, may end while the keys still go
            # in. Either way it must end as idle.
            ended_as_inactive(door, door_dir)
    finally:
        door.close()
        line.close()
