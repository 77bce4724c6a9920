"""quordoor with the caller on each kind of host line (a telnet caller on
listen:, through the UART driver and through FOSSIL; a pty as standard I/O;
a pty as a serial device). The caller sees the game's prompt; when the
caller goes, however the line goes, the door ends at once with code 0
through its normal shutdown, never hanging on and never killed by a
signal; a caller who quits gets the farewell before the line closes."""
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import tty

import pytest

QUORDOOR = os.environ["QUORDOOR"]
DOOR_DIR = os.environ["DOOR_DIR"]
CONFIG_DIR = os.environ["CONFIG_DIR"]
PROMPT = b"uit? "


def door_dir(fossil=False, irq=0):
    work = tempfile.mkdtemp(prefix="qbline-")
    shutil.copytree(DOOR_DIR, work, dirs_exist_ok=True)
    shutil.copy(os.path.join(CONFIG_DIR, "gap", "DOOR.SYS"), work)
    line6 = b"FOSSIL" if fossil else str(irq).encode()
    with open(os.path.join(work, "DOOR.CFG"), "wb") as f:
        f.write(b"GAP\r\n.\r\nQuorbit Test BBS\r\nSam Sysop\r\n0\r\n" + line6 + b"\r\nANSI\r\n")
    return work


def environment(**settings):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
    env.update(PC_DISPLAY="none", PC_CLOCK_SCALE="50", **settings)
    return env


def read_until(read, marker, seconds=20):
    """Reads with read() (None when nothing came) until marker appears."""
    got = b""
    end = time.time() + seconds
    while marker not in got:
        assert time.time() < end, f"no {marker!r}; got {got[-300:]!r}"
        data = read()
        if data == b"":
            raise AssertionError(f"line closed before {marker!r}; got {got[-300:]!r}")
        if data:
            got += data
    return got


def ends_cleanly(door, seconds=10):
    code = door.wait(timeout=seconds)
    assert code == 0, f"door ended with {code} (negative: killed by that signal)"


def listening_port(door):
    """The port the door listens on: it asks the system for a free one
    (port 0) and names it on standard error, so no other program can take
    it in between."""
    line = read_until(lambda: door.stderr.read1(4096) if select.select([door.stderr], [], [], 0.05)[0] else None,
                      b"\n")
    found = re.search(rb"waiting for a telnet caller on 127\.0\.0\.1:(\d+)\n", line)
    assert found, f"no port named: {line!r}"
    return int(found.group(1))


def telnet_caller(port):
    caller = socket.create_connection(("127.0.0.1", port), timeout=10)
    caller.settimeout(None)
    return caller


def sock_reader(sock):
    def read():
        ready, _, _ = select.select([sock], [], [], 0.05)
        return sock.recv(65536) if ready else None
    return read


def start_listening_door(fossil, irq=0):
    work = door_dir(fossil, irq)
    line = "listen:127.0.0.1:0" + (f",irq={irq}" if irq else "")
    env = environment(PC_COM1=line, **({"PC_FOSSIL": "1"} if fossil else {}))
    door = subprocess.Popen([QUORDOOR, "DOOR.CFG"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return work, door, telnet_caller(listening_port(door))


@pytest.mark.parametrize("fossil", [False, True], ids=["uart", "fossil"])
def test_telnet_caller_hanging_up(fossil):
    work, door, caller = start_listening_door(fossil)
    try:
        seen = read_until(sock_reader(caller), PROMPT)
        assert seen.startswith(b"\xff\xfb\x01"), "the telnet offers come first"
        caller.close()
        ends_cleanly(door)
    finally:
        if door.poll() is None:
            door.kill()
        shutil.rmtree(work, ignore_errors=True)


@pytest.mark.parametrize("fossil,irq", [(False, 0), (True, 0), (False, 5), (False, 10)],
                         ids=["uart", "fossil", "uart-irq5", "uart-irq10"])
def test_telnet_caller_quitting_gets_the_farewell(fossil, irq):
    """The caller's key reaches the door (through the interrupt line the
    port is on), and the door's last bytes reach the caller."""
    work, door, caller = start_listening_door(fossil, irq)
    try:
        read = sock_reader(caller)
        read_until(read, PROMPT)
        caller.sendall(b"Q")  # before 20 rolls: no score, straight to the farewell
        rest = b""
        while True:  # everything until the door closes its end
            data = read()
            if data == b"":
                break
            rest += data or b""
        assert b"We now return you to..." in rest
        assert rest.endswith(b"\x1b[2J\x1b[H\x1b[0;37;40m\x1b[0m"), "the door's last bytes, then the close"
        ends_cleanly(door)
    finally:
        if door.poll() is None:
            door.kill()
        caller.close()
        shutil.rmtree(work, ignore_errors=True)


def pty_reader(fd):
    def read():
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            return None
        try:
            return os.read(fd, 65536)
        except OSError:
            return b""
    return read


def test_pty_as_standard_io_closing():
    """A BBS that runs the door on a pty as its standard I/O: the pty is
    the door's controlling terminal, so its closing brings SIGHUP."""
    work = door_dir()
    master, slave = os.openpty()
    door = subprocess.Popen([QUORDOOR, "DOOR.CFG"], cwd=work, env=environment(PC_COM1="stdio"),
                            stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, start_new_session=True,
                            preexec_fn=lambda: __import__("fcntl").ioctl(0, __import__("termios").TIOCSCTTY, 0))
    os.close(slave)
    try:
        read_until(pty_reader(master), PROMPT)
        os.close(master)
        master = -1
        ends_cleanly(door)
    finally:
        if door.poll() is None:
            door.kill()
        if master >= 0:
            os.close(master)
        shutil.rmtree(work, ignore_errors=True)


def test_pty_as_serial_device_closing():
    work = door_dir()
    master, slave = os.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    door = subprocess.Popen([QUORDOOR, "DOOR.CFG"], cwd=work, env=environment(PC_COM1=path),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        read_until(pty_reader(master), PROMPT)
        os.close(slave)  # only the door holds the device now
        slave = -1
        os.close(master)
        master = -1
        ends_cleanly(door)
    finally:
        if door.poll() is None:
            door.kill()
        for fd in (master, slave):
            if fd >= 0:
                os.close(fd)
        shutil.rmtree(work, ignore_errors=True)
