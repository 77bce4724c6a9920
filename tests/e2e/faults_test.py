"""The ways a session ends early, on the real door: the caller hangs up in
the middle of a question, says nothing for three minutes, or runs out of
time; the sysop ends it or takes the time away. And a caller whose bytes
try to be sysop keys or commands.

The waits of minutes run on a clock sped up by PC_CLOCK_SCALE (the
machine's clock runs that many times faster than real time)."""
import os
import socket

import pytest

import door_harness as h
from lines_test import make_line, minutes_shown, wait_minutes

CALLER = "Jane Roe"


def start(door_dir, tmp_path, kind="pty", minutes=60, scale=5):
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400, minutes)
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    line = make_line(kind, str(tmp_path))
    env = {"PC_CLOCK_SCALE": str(scale)}
    return line, h.Door(door_dir, line, env=env)


def ended_cleanly(door, door_dir, timeout=10):
    assert door.wait(timeout) == 0
    assert not os.path.exists(os.path.join(door_dir, "PLAYER.DAT"))
    assert h.processes_in(door_dir) == []


@pytest.mark.parametrize("kind", ["pty", "telnet", "serial"])
def test_caller_hangs_up_in_the_middle_of_a_question(kind, door_dir, answers, tmp_path):
    line, door = start(door_dir, tmp_path, kind)
    try:
        player = h.Player(door.caller, answers, "Jane")
        player.turn(True)
        player.wait_roll_prompt()
        door.caller.send(b"R")
        door.caller.wait_row(22, "Answer: ", start=1)
        door.caller.send(b"half an ans")
        door.caller.wait_row(22, "Answer: half an ans", start=1)
        line.hang_up()
        # At once: well before the three idle minutes would end it.
        ended_cleanly(door, door_dir)
        if kind == "telnet":
            assert not h.listening(line.port)
            with socket.socket() as s:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                s.bind(("127.0.0.1", line.port))
    finally:
        door.close()
        line.close()


def test_silent_caller_is_let_go_after_three_minutes(door_dir, tmp_path):
    line, door = start(door_dir, tmp_path, scale=60)
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.caller.wait_bytes(b"\n\rKeyboard input time has expired!\n\r", timeout=30)
        ended_cleanly(door, door_dir)
        assert h.door_output(line).endswith(h.LAST_BYTES)
        line.still_up()
    finally:
        door.close()
        line.close()


def test_caller_over_the_time_limit(door_dir, answers, tmp_path):
    line, door = start(door_dir, tmp_path, minutes=2, scale=60)
    try:
        # One turn, then the caller thinks at the prompt: two minutes run
        # out well before three idle ones would.
        player = h.Player(door.caller, answers, "Jane")
        player.turn(False)
        door.caller.wait_bytes(b"\n\rSorry, your time has expired!\n\r", timeout=30)
        ended_cleanly(door, door_dir)
        assert b"Keyboard input time has expired!" not in door.caller.raw
        assert h.door_output(line).endswith(h.LAST_BYTES)
        line.still_up()
    finally:
        door.close()
        line.close()


def test_sysop_takes_the_time_away(door_dir, tmp_path):
    line, door = start(door_dir, tmp_path, minutes=10)
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        wait_minutes(door.sysop, 10)
        door.sysop.send(h.KEY_F6)
        wait_minutes(door.sysop, 5)
        door.sysop.send(h.KEY_F6)
        door.caller.wait_bytes(b"\n\rSorry, your time has expired!\n\r")
        ended_cleanly(door, door_dir)
    finally:
        door.close()
        line.close()


def test_sysop_ends_the_door(door_dir, tmp_path):
    line, door = start(door_dir, tmp_path)
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        mark = len(door.caller.raw)
        door.sysop.send(h.KEY_F9)
        ended_cleanly(door, door_dir)
        # Nothing is said to the caller: the screen is cleared, the line
        # handed back.
        said = bytes(door.caller.raw[mark:])
        assert b"expired" not in said and b"return you" not in said
        assert door.caller.replay(line.door_output_end()) == [" " * 80] * 25
        assert h.door_output(line).endswith(h.LAST_BYTES)
        line.still_up()
    finally:
        door.close()
        line.close()


def children_of(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


# Bytes a caller may send hoping to be taken for the sysop's keyboard:
# xterm's and the PC's (NUL and scan code) forms of F6, F7, F9, F10, Home
# and Alt+D, and the keys that signal a process on a terminal.
SYSOP_KEYS_FROM_THE_CALLER = [
    h.KEY_F6, h.KEY_F7, h.KEY_F9, h.KEY_F10, h.KEY_HOME, h.KEY_ALT_D,
    b"\x00\x40", b"\x00\x41", b"\x00\x43", b"\x00\x44", b"\x00\x47", b"\x00\x20",
    b"\xe0\x43", b"\x03", b"\x1a", b"\x04", b"\x1c", b"\x7f", b"\x1b",
]
COMMANDS = "$(touch HACKED1)`touch HACKED2`;touch HACKED3|sh&&echo>HACKED4 ..\\..\\HACKED5"


def test_caller_bytes_are_never_sysop_keys_or_commands(door_dir, answers, tmp_path):
    line, door = start(door_dir, tmp_path, minutes=30)
    try:
        caller, sysop = door.caller, door.sysop
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        sysop.wait_row(22, h.ROLL_PROMPT, start=1)
        sysop.settle()
        before = sysop.rows()
        minutes = sum(minutes_shown(sysop))
        for key in SYSOP_KEYS_FROM_THE_CALLER:
            mark = len(caller.raw)
            caller.send(key)
            # Every key that is not R or Q asks again.
            caller.wait_bytes(b"(R)", since=mark)
        caller.settle()
        sysop.settle()
        assert door.running()
        assert children_of(door.pid) == []
        assert sum(minutes_shown(sysop)) == minutes
        assert sysop.rows() == before  # no chat, no help view

        # Shell syntax as an answer is an answer like any other.
        caller.send(b"R")
        caller.wait_row(22, "Answer: ", start=1)
        mark = len(caller.raw)
        caller.send(COMMANDS.encode() + b"\r")
        caller.wait_bytes(b"Sorry, Jane, that's INCORRECT!!", since=mark)
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        assert children_of(door.pid) == []
        for where in (door_dir, os.path.dirname(door_dir), str(tmp_path)):
            assert not [f for f in os.listdir(where) if f.startswith("HACKED")]
        sysop.send(h.KEY_F9)
        ended_cleanly(door, door_dir)
    finally:
        door.close()
        line.close()
