"""The door killed by a signal while a caller plays: the sysop's terminal
and the caller's line are given back as they were found (terminal
settings, the alternate screen left, the cursor shown), and a SIGHUP is a
lost carrier that ends the session the ordinary way. The signals the door
has no use for change nothing: the game goes on.

The machine's clock runs thirty times faster (PC_CLOCK_SCALE=30), so that
no run waits out the welcome screen's pause in real time; the idle limit,
183 seconds of that clock, still leaves six seconds to act at the roll
prompt."""
import contextlib
import os
import signal
import termios

import pytest

import door_harness as h
from lines_test import make_line

CALLER = "Jane Roe"
# Every signal whose default action ends a process (but SIGKILL, which
# nothing can catch, and SIGPIPE, ignored for the lines' sake).
SIGNALS = ["SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT", "SIGABRT", "SIGSEGV", "SIGBUS", "SIGALRM",
           "SIGILL", "SIGFPE", "SIGTRAP", "SIGSYS", "SIGXCPU", "SIGVTALRM", "SIGPROF", "SIGPOLL",
           "SIGPWR", "SIGSTKFLT", "SIGRTMIN", "SIGRTMAX"]
# The sanitizers of a test build report these themselves and exit with an
# error instead of dying of the signal.
REPORTED_BY_SANITIZERS = ("SIGSEGV", "SIGBUS", "SIGFPE")
# Signals the door has no use for (SIGUSR1 without a snapshot), and
# SIGXFSZ, whose cause, a file at its size limit, is a write error.
UNUSED_SIGNALS = ["SIGUSR1", "SIGUSR2", "SIGXFSZ"]
FAST = {"PC_CLOCK_SCALE": "30"}


def fresh_pty_settings():
    """A new pty's settings, as the sysop's pty had them when the door
    started on it."""
    master, slave = os.openpty()
    try:
        return termios.tcgetattr(slave)
    finally:
        os.close(master)
        os.close(slave)


def sysop_terminal(door):
    """The sysop's pty as the door has it: its standard error."""
    path = os.readlink("/proc/%d/fd/2" % door.pid)
    assert path.startswith("/dev/pts/"), path
    return os.open(path, os.O_RDWR | os.O_NOCTTY)


def line_settings(line):
    return termios.tcgetattr(line.bbs_end)


@contextlib.contextmanager
def door_at_the_roll_prompt(door_dir, line):
    """The door on `line`, both screens at the first roll prompt; yields the
    door and the sysop's pty."""
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400, 60)
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    door = h.Door(door_dir, line, env=FAST)
    sysop_fd = -1
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.sysop.wait_row(22, h.ROLL_PROMPT, start=1)
        sysop_fd = sysop_terminal(door)
        yield door, sysop_fd
    finally:
        if sysop_fd >= 0:
            os.close(sysop_fd)
        door.close()
        line.close()


@pytest.mark.parametrize("kind", ["pty", "serial"])
@pytest.mark.parametrize("name", SIGNALS)
def test_signal_gives_both_terminals_back(name, kind, door_dir, tmp_path):
    sig = getattr(signal, name)
    line = make_line(kind, str(tmp_path))
    found_line = line_settings(line)
    with door_at_the_roll_prompt(door_dir, line) as (door, sysop_fd):
        # While the door runs, both are raw: there is something to give back.
        assert not termios.tcgetattr(sysop_fd)[3] & termios.ICANON
        assert not line_settings(line)[3] & termios.ICANON

        os.kill(door.pid, sig)
        code = door.wait(30)
        if name == "SIGHUP":
            assert code == 0, "a hang-up is a lost carrier, not a death"
        elif name in REPORTED_BY_SANITIZERS:
            assert code != 0
        else:
            assert code == -sig
        door.sysop.settle()

        assert termios.tcgetattr(sysop_fd) == fresh_pty_settings()
        assert line_settings(line) == found_line
        raw = bytes(door.sysop.raw)
        assert raw.rfind(b"\x1b[?1049l") > raw.rfind(b"\x1b[?1049h") >= 0, "still on the alternate screen"
        assert raw.rfind(b"\x1b[?25h") > raw.rfind(b"\x1b[?25l"), "the cursor is left hidden"
        line.still_up()


def test_headless_door_killed_gives_the_line_back(door_dir, tmp_path):
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400, 60)
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    line = h.PtyLine()
    door = h.Door(door_dir, line, sysop=False, env=FAST)
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        assert not line_settings(line)[3] & termios.ECHO
        os.kill(door.pid, signal.SIGTERM)
        assert door.wait(30) == -signal.SIGTERM
        line.still_up()  # the settings as they were found, echo with them
    finally:
        door.close()
        line.close()


@pytest.mark.parametrize("name", UNUSED_SIGNALS)
def test_a_signal_without_a_use_changes_nothing(name, door_dir, tmp_path):
    line = h.PtyLine()
    with door_at_the_roll_prompt(door_dir, line) as (door, sysop_fd):
        for _ in range(3):
            os.kill(door.pid, getattr(signal, name))
        # The game goes on, on both screens, in raw mode.
        door.caller.send(b"R")
        door.caller.wait_row(22, "Answer: ", start=1)
        door.sysop.wait_row(22, "Answer: ", start=1)
        assert door.running()
        assert not termios.tcgetattr(sysop_fd)[3] & termios.ICANON
        door.sysop.send(h.KEY_F9)
        assert door.wait(30) == 0
        line.still_up()
