"""The sysop's F9 while the line is busy or held: a large screen file on its
way to a caller who reads it as fast as it comes, has stopped reading or
has sent XOFF, and an XOFF at the roll prompt with nothing on its way. F9
ends the door within about a second in every state: what waits for the
line is thrown away, not waited for (the door's patience at its end is
ten seconds; the bounds lie far below that)."""
import time

import pytest

import busy_line_test as b
import door_harness as h


@pytest.mark.parametrize("kind", b.ALL_LINES)
@pytest.mark.parametrize("how", ["reading", "not reading", "XOFF"])
def test_f9_in_a_screen_file_ends_the_door(kind, how, door_dir, tmp_path):
    # Whether the line takes the file as fast as it comes, is full or is
    # held by XOFF, the rest of the file is not waited for.
    line, door = b.start(door_dir, tmp_path, kind, welcome=True)
    try:
        b.into_the_screen_file(door, 1)
        if how == "XOFF":
            door.caller.send(b.XOFF)
        elif how == "not reading":
            door.caller.stop()
        time.sleep(0.5)
        assert door.running()
        door.sysop.send(h.KEY_F9)
        assert b.time_to_end(door) < b.QUICK
        assert h.processes_in(door_dir) == []
    finally:
        door.close()
        line.close()


@pytest.mark.parametrize("kind", b.ALL_LINES)
def test_f9_after_xoff_at_the_roll_prompt_ends_at_once(kind, door_dir, tmp_path):
    # Nothing is on its way when the XOFF comes: what the end writes (the
    # cleared screen) would wait for an XON that never comes.
    line, door = b.start(door_dir, tmp_path, kind)
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.caller.settle()
        door.caller.send(b.XOFF)
        time.sleep(0.5)
        door.sysop.send(h.KEY_F9)
        assert b.time_to_end(door) < 3
        line.still_up()
    finally:
        door.close()
        line.close()
