"""The caller goes while the line is busy: a large screen file on its way to
a caller who reads it, has stopped reading or has sent XOFF, or a backlog
of keys the door has not read yet; and a compression stream the door never
agreed to. The door must see the hang-up at once, however much is still
queued either way, and keep its memory flat; what is queued for a caller
who is gone is thrown away (the sysop's F9 in the same states:
busy_line_f9_test.py).

Each case runs on the kinds of line where it applies (a pty as standard
I/O, telnet, a serial device pair, the FOSSIL path); the time to end is
measured against bounds far from what a node held by the caller takes
(tens or hundreds of seconds), and the door's resident memory is sampled
throughout."""
import os
import select
import time
import zlib

import pytest

import door_harness as h
from line_faults_test import RawTelnetCaller, rss_kb, send_until_stuck
from lines_test import make_line

CALLER = "Jane Roe"
XOFF = b"\x13"
MORE = b"for more? "
MB = 1024 * 1024
# A screen file far larger than anything on its way at once (the door's
# and the host's buffers): 8 MB of art, a line of it 80 bytes.
SCREEN_MB = 8
# Time to end after the hang-up or F9: a held node takes tens of seconds
# or more (the door's patience at its end is 10 s); a door that sees it at
# once takes about one (its farewell pause).
QUICK = 5


def big_welcome(door_dir, megabytes=SCREEN_MB):
    line = b"\x1b[1;33m" + b"Q" * 20 + b"\x1b[0;34m" + b"\xdb" * 40 + b"\r\n"
    line = line + b"." * (80 - len(line))
    with open(os.path.join(door_dir, "WELCOME.ANS"), "wb") as f:
        block = line * (MB // len(line))
        for _ in range(megabytes):
            f.write(block)


def start(door_dir, tmp_path, kind, welcome=False):
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400, 60)
    env = {}
    line6 = "0"
    if kind == "fossil":
        env["PC_FOSSIL"] = "1"
        line6 = "FOSSIL"
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1", line6=line6)
    if welcome:
        big_welcome(door_dir)
    line = RawTelnetCaller() if kind == "telnet" else make_line("pty" if kind == "fossil" else kind,
                                                                 str(tmp_path))
    door = h.Door(door_dir, line, env=env)
    return line, door


def hang_up(line):
    """The caller's end goes away: the socket closed, the pty's master
    closed, the device pair's other end gone."""
    if isinstance(line, RawTelnetCaller):
        line.close()
    else:
        line.hang_up()


def time_to_end(door, timeout=60):
    t0 = time.monotonic()
    assert door.wait(timeout) == 0
    return time.monotonic() - t0


class MemoryWatch:
    def __init__(self, pid):
        self.pid = pid
        self.samples = [rss_kb(pid)]

    def sample(self):
        try:
            self.samples.append(rss_kb(self.pid))
        except (AssertionError, FileNotFoundError, ProcessLookupError):
            pass

    def growth_kb(self):
        return max(self.samples) - self.samples[0]


def into_the_screen_file(door, megabytes):
    """Lets the caller answer N at the first More prompt and read until
    `megabytes` of the file have come."""
    caller = door.caller
    caller.wait_bytes(MORE)
    caller.send(b"N")
    end = time.monotonic() + 60
    while len(caller.raw) < megabytes * MB:
        assert time.monotonic() < end, "the screen file stopped after %d bytes" % len(caller.raw)
        time.sleep(0.01)


ALL_LINES = ["pty", "telnet", "serial", "fossil"]


@pytest.mark.parametrize("kind", ALL_LINES)
@pytest.mark.parametrize("how", ["reading", "not reading", "XOFF"])
def test_a_hang_up_in_a_screen_file_ends_the_door(kind, how, door_dir, tmp_path):
    # The caller reads 1 MB of the file, then either hangs up as it reads,
    # or stops reading (the host's buffers and the door's fill up) or
    # sends XOFF, and hangs up a moment later.
    line, door = start(door_dir, tmp_path, kind, welcome=True)
    try:
        into_the_screen_file(door, 1)
        memory = MemoryWatch(door.pid)
        if how == "XOFF":
            door.caller.send(XOFF)
        if how != "reading":
            if how == "not reading":
                door.caller.stop()
            for _ in range(8):
                time.sleep(0.1)
                memory.sample()
            assert door.running()
        hang_up(line)
        assert time_to_end(door) < QUICK
        assert h.processes_in(door_dir) == []
        assert memory.growth_kb() < 4 * 1024, memory.samples
    finally:
        door.close()
        line.close()


@pytest.mark.parametrize("kind", ["pty", "telnet", "serial"])
def test_a_backlog_of_keys_dies_with_its_caller(kind, door_dir, tmp_path):
    # 100 KB of backspaces at the answer prompt, then the caller hangs up:
    # the door does not work through the keys of a caller who is gone.
    line, door = start(door_dir, tmp_path, kind)
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.caller.send(b"R")
        door.caller.wait_row(22, "Answer: ", start=1)
        memory = MemoryWatch(door.pid)
        # 100 KB, which a socket's buffers take at once; a pty holds a few
        # kilobytes, which the door then works through.
        if kind == "telnet":
            line.sock.sendall(b"\x08" * (100 * 1024))
        else:
            assert send_until_stuck(door.caller.fd, b"\x08" * 4096, patience=0.3, most=3) >= 2048
        memory.sample()
        assert door.running()
        hang_up(line)
        assert time_to_end(door) < QUICK
        assert memory.growth_kb() < 4 * 1024, memory.samples
    finally:
        door.close()
        line.close()


IAC, SB, SE, COMPRESS2 = 255, 250, 240, 86


def compressed_quit():
    """A zlib stream that inflates to Q (quit at the roll prompt), whose
    own bytes hold neither Q nor R in either case: a door that inflates
    quits, one that takes the bytes as keys asks again."""
    for n in range(1, 200):
        data = zlib.compress(b"Q" * n)
        if not any(c in data for c in b"QqRr"):
            return data
    raise AssertionError("no such stream")


def test_compression_the_door_never_agreed_to_is_ignored(door_dir, tmp_path):
    line, door = start(door_dir, tmp_path, "telnet")
    try:
        caller = door.caller
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        caller.settle()
        mark = len(caller.raw)
        caller.send(bytes([IAC, SB, COMPRESS2, IAC, SE]) + compressed_quit())
        caller.wait_bytes(b"(R)", since=mark)  # asked again: the bytes were keys
        caller.settle()
        assert b"enough questions" not in bytes(caller.raw[mark:])
        assert door.running()
        # And a subnegotiation of any option that is not on is nothing: R
        # behind one rolls.
        caller.send(bytes([IAC, SB, 24, 0]) + b"xterm" + bytes([IAC, SE]) + b"R")
        caller.wait_row(22, "Answer: ", start=1)
        door.sysop.send(h.KEY_F9)
        assert time_to_end(door) < QUICK
    finally:
        door.close()
        line.close()


def test_a_compression_bomb_keeps_memory_flat(door_dir, tmp_path):
    # MCCP2 switched on by the caller, then a stream that inflates to 200 MB
    # of x: taken as the bytes they are on the wire, about 200 KB of keys.
    line, door = start(door_dir, tmp_path, "telnet")
    try:
        caller = door.caller
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        caller.settle()
        memory = MemoryWatch(door.pid)
        z = zlib.compressobj(9)
        bomb = bytes([IAC, SB, COMPRESS2, IAC, SE])
        chunk = b"x" * MB
        for _ in range(200):
            bomb += z.compress(chunk)
        bomb += z.flush()
        fd = line.sock.fileno()
        os.set_blocking(fd, False)
        at = 0
        end = time.monotonic() + 20
        while at < len(bomb) and time.monotonic() < end:
            select.select([], [fd], [], 0.05)
            try:
                at += os.write(fd, bomb[at:at + 65536])
            except BlockingIOError:
                pass
            memory.sample()
        assert at == len(bomb), "the door took %d of %d bytes" % (at, len(bomb))
        for _ in range(10):
            time.sleep(0.1)
            memory.sample()
        assert memory.growth_kb() < 2 * 1024, memory.samples
        door.sysop.send(h.KEY_F9)
        assert time_to_end(door) < QUICK
    finally:
        door.close()
        line.close()
