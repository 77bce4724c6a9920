# The quoredit program itself, started as a sysop would: piped, on a
# terminal, and as a command-line tool. The machine's clock runs fast so
# that the dialogue's pauses take no real time.
import os
import subprocess

import pexpect

QUOREDIT = os.environ["QUOREDIT"]
FAST = dict(os.environ, PC_CLOCK_SCALE="10000")


def record(num, q, a):
    def field(text, size):
        return text + b"\0" * (size - len(text))
    return field(num, 5) + field(q, 81) + field(a, 81)


def test_piped_dialogue_writes_no_colour_codes(tmp_path):
    typed = b"W\nBLUE.DAT\n9\nWhat is the capital of Peru?\nLima\nn\nQ\n"
    run = subprocess.run([QUOREDIT], input=typed, capture_output=True, cwd=tmp_path, env=FAST, timeout=60)
    assert run.returncode == 0
    assert run.stdout.startswith(b"\n\r\n\rQuorbit 2.0\n\rQuestions Editor\n\r")
    assert b"\x1b" not in run.stdout
    assert b"File named BLUE.DAT" in run.stdout
    data = (tmp_path / "BLUE.DAT").read_bytes()
    assert data[:2] == b"1\0"
    assert data[5:34] == b"What is the capital of Peru?\0"
    assert data[86:91] == b"Lima\0"
    assert len(data) == 167


def test_terminal_dialogue_is_in_colour_on_the_terminal_itself(tmp_path):
    child = pexpect.spawn(QUOREDIT, cwd=str(tmp_path), env=FAST, timeout=30)
    child.expect_exact(b"(Q)uit? ")
    shown = child.before
    assert shown.startswith(b"\x1b[2J\x1b[H\x1b[1;33m")
    assert b"\x1b[?1049h" not in shown  # no local PC screen took the terminal over
    child.send(b"E\r")
    child.expect_exact(b"filename: ")
    child.send(b"NONE.DAT\r")
    child.expect_exact(b"to edit: ")
    child.send(b"1\r")
    child.expect_exact(b"*** Read error - ensure the file exists ***")
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0


def test_tools_round_trip_through_the_program(tmp_path):
    (tmp_path / "q.txt").write_bytes(b"[3]\nQ: Caf\x82?\nA: Yes\n")
    imp = subprocess.run([QUOREDIT, "--import", "q.txt", "OUT.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert imp.returncode == 0, imp.stderr
    assert (tmp_path / "OUT.DAT").read_bytes() == record(b"3", b"Caf\x82?", b"Yes")
    again = subprocess.run([QUOREDIT, "--import", "q.txt", "OUT.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert again.returncode == 1 and b"exists already" in again.stderr
    exp = subprocess.run([QUOREDIT, "--export", "OUT.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert exp.returncode == 0
    assert exp.stdout.endswith(b"[3]\nQ: Caf\x82?\nA: Yes\n")
    check = subprocess.run([QUOREDIT, "--check", "OUT.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert check.returncode == 1
    assert check.stdout == b"OUT.DAT: 1 records; the game needs at least 102\n"
    usage = subprocess.run([QUOREDIT, "--bogus"], capture_output=True, cwd=tmp_path, env=FAST)
    assert usage.returncode == 2 and b"usage: quoredit" in usage.stderr
