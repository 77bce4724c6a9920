"""The terminal demo started the way a sysop or a BBS starts a door: on its
own controlling terminal, with the caller on that terminal, without any
terminal. The sysop's screen is read through pyte."""
import os
import subprocess
import tempfile
import time

import pexpect
import pyte

DEMO = os.environ["TTY_DEMO"]
RMCUP = b"\x1b[?1049l"  # xterm: back from the alternate screen


def spawn(extra_env, command=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
    env["TERM"] = "xterm-256color"
    env.update(extra_env)
    if command is None:
        return pexpect.spawn(DEMO, env=env, dimensions=(25, 80))
    return pexpect.spawn("/bin/sh", ["-c", command], env=env, dimensions=(25, 80))


def wait_until_waiting_for_a_key(ready, seconds=10):
    """The demo creates `ready` when it waits for its first key; the
    screen would be drawn at that wait, so a little later is enough to
    know nothing was."""
    end = time.time() + seconds
    while not os.path.exists(ready):
        assert time.time() < end, "the demo never got to its key loop"
        time.sleep(0.05)
    time.sleep(0.5)


class Sysop:
    """The sysop's terminal: everything the door wrote, shown by pyte."""

    def __init__(self, child):
        self.child = child
        self.raw = b""
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)

    def read(self, seconds=0.3):
        end = time.time() + seconds
        while time.time() < end:
            try:
                data = self.child.read_nonblocking(65536, timeout=0.05)
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                break
            self.raw += data
            self.stream.feed(data)

    def wait_for(self, row, text, seconds=5):
        end = time.time() + seconds
        while time.time() < end:
            self.read(0.1)
            if text in self.screen.display[row]:
                return
        raise AssertionError("row %d never showed %r: %r" % (row, text, self.screen.display[row]))


def test_screen_and_keys_on_the_sysops_terminal():
    child = spawn({})
    sysop = Sysop(child)
    sysop.wait_for(1, "Quorbit virtual PC - terminal test")
    corner = sysop.screen.buffer[0][0]
    assert corner.data == "\u2554"
    assert (corner.fg, corner.bold, corner.bg) == ("brown", True, "blue")  # yellow on blue
    assert "".join(sysop.screen.buffer[16][x].data for x in range(4, 8)) == "\u2591\u2592\u2593\u2588"
    blink = sysop.screen.buffer[16][10]
    assert (blink.data, blink.fg, blink.bold) == ("b", "red", True)

    child.send("\x1bOP")  # F1
    sysop.wait_for(18, "315")
    child.send("\x1bx")  # Alt+X ends the demo
    child.expect(pexpect.EOF, timeout=5)
    sysop.raw += child.before
    child.close()
    assert child.exitstatus == 0
    # What the program printed on standard output is written once the
    # terminal has been given back, so it stays readable.
    back = sysop.raw.rfind(RMCUP)
    assert back >= 0
    tail = sysop.raw[back:]
    assert b"tty_demo: printed at start" in tail
    assert b"tty_demo: last key 301" in tail


def test_caller_on_the_controlling_terminal_sees_nothing():
    with tempfile.TemporaryDirectory() as tmp:
        ready = os.path.join(tmp, "ready")
        child = spawn({"PC_COM1": "stdio"}, "exec '%s' '%s'" % (DEMO, ready))
        wait_until_waiting_for_a_key(ready)
        sysop = Sysop(child)
        sysop.read(0.2)
        child.terminate(force=True)
        assert sysop.raw == b""


def test_console_output_goes_to_the_log_when_the_caller_has_stdout():
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "door.log")
        ready = os.path.join(tmp, "ready")
        child = spawn({"PC_COM1": "stdio"}, "exec '%s' '%s' 2>'%s'" % (DEMO, ready, log))
        wait_until_waiting_for_a_key(ready)
        sysop = Sysop(child)
        sysop.read(0.2)
        child.terminate(force=True)
        assert sysop.raw == b""
        with open(log, "rb") as f:
            assert f.read() == b"tty_demo: printed at start\n"


def test_no_display_prints_at_once():
    child = spawn({"PC_DISPLAY": "none"})
    child.expect("tty_demo: printed at start", timeout=5)
    assert b"\x1b" not in child.before
    child.terminate(force=True)


def test_without_a_terminal_runs_headless():
    demo = subprocess.Popen([DEMO], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True,
                            env={"TERM": "xterm-256color", "PATH": os.environ.get("PATH", "")})
    try:
        assert demo.stdout.readline() == b"tty_demo: printed at start\n"
    finally:
        demo.kill()
        demo.wait()


def test_bad_setting_is_reported_to_the_sysop_only():
    bad = {"PC_COM2": "tcp:nowhere"}
    child = spawn(bad)
    child.expect(pexpect.EOF, timeout=5)
    child.close()
    assert child.exitstatus == 1
    assert b"PC_COM2=tcp:nowhere" in child.before
    # With the caller on the terminal (standard I/O), nothing is said there.
    child = spawn(dict(bad, PC_COM1="stdio"))
    child.expect(pexpect.EOF, timeout=5)
    child.close()
    assert child.exitstatus == 1
    assert child.before == b""
