"""A caller who holds the line: sends XOFF and nothing after it, or floods
telnet negotiation and never reads. The door must still answer the
sysop's F9 and the caller's hang-up at once, end a silent caller after the
idle limit with the usual message to the sysop, and keep its memory flat.

The idle limit runs on a clock sped up by PC_CLOCK_SCALE."""
import codecs
import os
import select
import socket
import time

import pytest

import door_harness as h
from lines_test import make_line

CALLER = "Jane Roe"
IDLE_MESSAGE = "Keyboard input time has expired!"
XOFF = b"\x13"
IAC_DO_99 = b"\xff\xfd\x63"


class RawTelnetCaller(h.TelnetLine):
    """A telnet caller that is a bare socket, not the telnet client: it
    never answers negotiation, sends exactly the bytes the test gives and
    stops reading when told (its receive buffer is small, so the window
    closes soon)."""

    sock = None

    def connect(self, door):
        self.port = door.listening_port()
        h.wait_listening(self.port, door)
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.sock.connect(("127.0.0.1", self.port))
        self.caller = h.Screen("caller", self.sock.fileno(), "cp437")

    def still_up(self):
        pass

    def close(self):
        if self.caller is not None and not self.caller._stop:
            self.caller.stop()
        if self.sock is not None:
            self.sock.close()
            self.sock = None


def start(door_dir, tmp_path, kind, scale):
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400, 60)
    env = {"PC_CLOCK_SCALE": str(scale)}
    line6 = "0"
    if kind == "fossil":
        env["PC_FOSSIL"] = "1"
        line6 = "FOSSIL"
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1", line6=line6)
    line = RawTelnetCaller() if kind == "telnet" else make_line("pty" if kind == "fossil" else kind,
                                                                 str(tmp_path))
    return line, h.Door(door_dir, line, env=env)


def send_until_stuck(fd, data, patience=1.0, most=30.0):
    """Writes data over and over without blocking until the other side has
    taken nothing for `patience` seconds (or for `most` seconds in all: a
    socket's buffers may grow for a while); returns how much went."""
    os.set_blocking(fd, False)
    sent = 0
    last = time.monotonic()
    end = last + most
    while time.monotonic() - last < patience and time.monotonic() < end:
        select.select([], [fd], [], 0.05)
        try:
            n = os.write(fd, data)
        except BlockingIOError:
            continue
        except (ConnectionResetError, BrokenPipeError):
            break  # the door has ended the session meanwhile
        sent += n
        last = time.monotonic()
    return sent


def shown_at_some_point(screen, text, step=32):
    """Whether some row of the screen held text at any moment: what
    arrived is played again through a fresh terminal, a little at a time."""
    replay = h._Screen(80, 25)
    stream = h._Stream(replay)
    decode = codecs.getincrementaldecoder(screen.encoding)(errors="replace").decode
    raw = bytes(screen.raw)
    for at in range(0, len(raw), step):
        stream.feed(decode(raw[at:at + step]))
        if any(text in row for row in replay.display):
            return True
    return False


def ended_as_inactive(door, door_dir, timeout=60):
    assert door.wait(timeout) == 0
    assert h.processes_in(door_dir) == []
    door.sysop.settle()
    # The sysop's screen shows the message for a second before the end
    # clears it: it is looked for in what was drawn meanwhile.
    assert shown_at_some_point(door.sysop, IDLE_MESSAGE), "the sysop was not told:\n" + door.sysop.dump()


LINES = ["pty", "telnet", "serial", "fossil"]


@pytest.mark.parametrize("kind", LINES)
def test_xoff_then_f9_ends_the_session_at_once(kind, door_dir, tmp_path):
    line, door = start(door_dir, tmp_path, kind, scale=1)
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        door.caller.send(b"R" + XOFF)  # the roll starts, and output stops
        time.sleep(1)
        assert door.running()
        door.sysop.send(h.KEY_F9)
        assert door.wait(10) == 0
        line.still_up()
    finally:
        door.close()
        line.close()


@pytest.mark.parametrize("kind", LINES)
def test_xoff_then_silence_ends_as_inactive(kind, door_dir, tmp_path):
    line, door = start(door_dir, tmp_path, kind, scale=60)
    try:
        door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
        mark = len(door.caller.raw)
        door.caller.send(b"R" + XOFF)
        ended_as_inactive(door, door_dir)
        # Said to the sysop only: the caller's line was held.
        assert b"expired" not in bytes(door.caller.raw[mark:])
        line.still_up()
    finally:
        door.close()
        line.close()


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for row in f:
            if row.startswith("VmRSS:"):
                return int(row.split()[1])
    raise AssertionError("no VmRSS for %d" % pid)


def flood_negotiation(line, door, seconds, sample=None):
    """The telnet caller, who has stopped reading, sends IAC DO 99 for as
    long as the connection takes it, for `seconds`; `sample` is called
    once before (the door at rest) and four times a second meanwhile."""
    door.caller.wait_row(22, h.ROLL_PROMPT, start=1)
    door.caller.settle()
    door.caller.stop()
    if sample:
        sample()
    fd = line.sock.fileno()
    os.set_blocking(fd, False)
    flood = IAC_DO_99 * 4096
    sent = 0
    end = time.monotonic() + seconds
    next_sample = time.monotonic() + 0.25
    while time.monotonic() < end:
        select.select([], [fd], [], 0.05)
        try:
            sent += os.write(fd, flood)
        except BlockingIOError:
            pass
        if sample and time.monotonic() >= next_sample:
            sample()
            next_sample += 0.25
    assert sent > 10 * len(flood), "the flood never got going"


def test_negotiation_flood_from_a_caller_who_never_reads(door_dir, tmp_path):
    # 160 machine seconds of flood, short of the idle limit, then quiet.
    line, door = start(door_dir, tmp_path, "telnet", scale=20)
    try:
        samples = []
        flood_negotiation(line, door, 8, lambda: samples.append(rss_kb(door.pid)))
        growth = max(samples) - samples[0]
        assert growth < 8 * 1024, "resident memory grew by %d KB under the flood: %r" % (growth, samples)
        ended_as_inactive(door, door_dir)
    finally:
        door.close()
        line.close()


@pytest.mark.parametrize("ending", ["F9", "hang-up"])
def test_a_negotiation_flood_ends_at_f9_or_the_hang_up_at_once(ending, door_dir, tmp_path):
    # The door reads the flood within its budget and leaves the rest in
    # the connection: the sysop's key and the caller's hang-up still end
    # the session at once, however much of the flood is still to come.
    line, door = start(door_dir, tmp_path, "telnet", scale=1)
    try:
        flood_negotiation(line, door, 2)
        assert door.running()
        if ending == "F9":
            door.sysop.send(h.KEY_F9)
        else:
            line.close()
        assert door.wait(10) == 0
        assert h.processes_in(door_dir) == []
    finally:
        door.close()
        line.close()
