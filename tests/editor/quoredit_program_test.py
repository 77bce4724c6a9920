# The quoredit program itself, started as a sysop would: piped, on a
# terminal, and as a command-line tool. The machine's clock runs fast so
# that the dialogue's pauses take no real time.
import contextlib
import os
import subprocess
import threading

import pexpect
import pytest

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
    # The text is UTF-8; the file holds code page 437.
    (tmp_path / "q.txt").write_bytes("[3]\nQ: Café?\nA: Yes\n".encode())
    imp = subprocess.run([QUOREDIT, "--import", "q.txt", "OUT.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert imp.returncode == 0, imp.stderr
    assert (tmp_path / "OUT.DAT").read_bytes() == record(b"3", b"Caf\x82?", b"Yes")
    again = subprocess.run([QUOREDIT, "--import", "q.txt", "OUT.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert again.returncode == 1 and b"exists already" in again.stderr
    exp = subprocess.run([QUOREDIT, "--export", "OUT.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert exp.returncode == 0
    assert exp.stdout.endswith("[3]\nQ: Café?\nA: Yes\n".encode())
    check = subprocess.run([QUOREDIT, "--check", "OUT.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert check.returncode == 1
    assert check.stdout == (b"OUT.DAT: error: 1 record; a turn's first draw reaches record 51 and would run past the end\n"
                            b"OUT.DAT: 1 record, 1 error, 0 warnings\n")
    (tmp_path / "euro.txt").write_bytes("Q: a?\nA: b\n\nQ: Price?\nA: 5 €\n".encode())
    refused = subprocess.run([QUOREDIT, "--import", "euro.txt", "EURO.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert refused.returncode == 1
    assert b"euro.txt line 5: the answer holds U+20AC at column 3, which code page 437 lacks" in refused.stderr
    assert not (tmp_path / "EURO.DAT").exists()
    usage = subprocess.run([QUOREDIT, "--bogus"], capture_output=True, cwd=tmp_path, env=FAST)
    assert usage.returncode == 2 and b"usage: quoredit" in usage.stderr


def on_terminal(tmp_path, locale):
    """quoredit on a pty of its own, as a sysop runs it, in the given locale."""
    env = dict(FAST, LC_ALL=locale)
    child = pexpect.spawn(QUOREDIT, cwd=str(tmp_path), env=env, timeout=30)
    child.expect_exact(b"(Q)uit? ")
    return child


def quit_at_menu(child):
    child.expect_exact(b"(Q)uit? ")
    child.send(b"q\r")
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0


# What the sysop types as a question, and what the file then holds. On a
# UTF-8 terminal each character is stored as its code page 437 byte and
# bytes that are not UTF-8 are dropped; elsewhere bytes pass as they are.
TYPED_QUESTIONS = [
    ("C.UTF-8", "Café?".encode(), b"Caf\x82?"),
    ("C.UTF-8", "Über Müller".encode(), b"\x9aber M\x81ller"),
    ("C.UTF-8", "£5 or ¥9?".encode(), b"\x9c5 or \x9d9?"),
    ("C.UTF-8", "╔═╗ │ ─ ░▓█".encode(), b"\xc9\xcd\xbb \xb3 \xc4 \xb0\xb2\xdb"),
    ("C.UTF-8", b"What is 2+2? (~`{|}^_)", b"What is 2+2? (~`{|}^_)"),
    ("C.UTF-8", b"Caf\xc3", b"Caf"),  # cut off by the line end
    ("C.UTF-8", b"\xe2\x94X\xe2", b"X"),  # cut off by the next key
    ("C.UTF-8", b"\xc0\xafa\xe0\x80\xafb", b"ab"),  # overlong forms
    ("C.UTF-8", b"\xa9\xffc\xed\xa0\x80", b"c"),  # lone follow byte, never a lead, a surrogate
    ("C.UTF-8", "Café\x7fe".encode(), b"Cafe"),  # an erase over the é
    ("en_GB.UTF-8", "Café?".encode(), b"Caf\x82?"),  # a locale this machine may lack
    ("C", b"Caf\x82?", b"Caf\x82?"),  # a code page 437 terminal
    ("C", "Café?".encode(), "Café?".encode()),
]


@pytest.mark.parametrize("locale,typed,stored", TYPED_QUESTIONS)
def test_a_typed_question_is_stored_as_code_page_437(tmp_path, locale, typed, stored):
    child = on_terminal(tmp_path, locale)
    child.send(b"W\r")
    child.expect_exact(b"filename: ")
    child.send(b"T.DAT\r")
    child.expect_exact(b"number: ")
    child.send(b"1\r")
    child.expect_exact(b"Q: ")
    child.send(typed + b"\r")
    child.expect_exact(b"A: ")
    child.send(b"Yes\r")
    child.expect_exact(b"another question?  ")
    child.send(b"n\r")
    quit_at_menu(child)
    assert (tmp_path / "T.DAT").read_bytes() == record(b"1", stored, b"Yes")


# Characters code page 437 lacks, and the message that refuses each.
REFUSED = [
    ("€", '"€" (U+20AC)'),
    ("😀", '"😀" (U+1F600)'),
    ("☺", '"☺" (U+263A)'),  # the screen's glyph for byte 1, a control code in a file
    ("\u0085", "U+0085"),  # a C1 control code, named by its number alone
]


@pytest.mark.parametrize("char,named", REFUSED)
def test_a_character_without_a_code_page_437_byte_is_refused(tmp_path, char, named):
    old = record(b"1", b"Caf\x82 \xc4\xc4?", b"Oui")
    (tmp_path / "T.DAT").write_bytes(old)
    child = on_terminal(tmp_path, "C.UTF-8")
    child.send(b"E\r")
    child.expect_exact(b"filename: ")
    child.send(b"T.DAT\r")
    child.expect_exact(b"to edit: ")
    child.send(b"1\r")
    # The stored text is shown as the sysop's terminal shows it.
    child.expect_exact("Question: \x1b[1;33mCafé ──?".encode())
    child.expect_exact(b"Y/N ")
    child.send(b"y\r")
    child.expect_exact(b"Q: ")
    child.send(("Prix " + char + " ?").encode() + b"\r")
    child.expect_exact(("Sorry, code page 437 has no " + named + "!! Please type it again.\r\n\r").encode())
    child.expect_exact(b"Q: ")
    child.send(b"\r")  # ENTER alone keeps the old question
    child.expect_exact(b"A: ")
    child.send(("Non " + char).encode() + b"\r")
    child.expect_exact(b"Please type it again.")
    child.expect_exact(b"A: ")
    child.send(b"\r")
    child.expect_exact(b"another question?  ")
    child.send(b"n\r")
    quit_at_menu(child)
    assert (tmp_path / "T.DAT").read_bytes() == old


RECORD = 167


def records_of(data):
    assert len(data) % RECORD == 0
    return [data[i:i + RECORD] for i in range(0, len(data), RECORD)]


def test_shuffle_under_readers(tmp_path):
    """Nightly rotations while games read: a game that opened the file
    before a rotation reads the old file to its end, a game that opens it
    at any moment finds a whole file, and nothing is left behind."""
    file = b"".join(record(str(i).encode(), b"Question %d?" % i, b"Answer") for i in range(1, 103))
    spares = b"".join(record(b"9", b"Spare %d?" % i, b"Spare") for i in range(1, 41))
    (tmp_path / "BLUE.DAT").write_bytes(file)
    (tmp_path / "BLUE.RES").write_bytes(spares)
    every = set(records_of(file)) | set(records_of(spares))

    held = open(tmp_path / "BLUE.DAT", "rb")
    first_half = held.read(51 * RECORD)
    seen, faults, done = [], [], threading.Event()

    def game():
        while not done.is_set():
            with open(tmp_path / "BLUE.DAT", "rb") as f:
                data = f.read()
            rs = records_of(data) if len(data) % RECORD == 0 else None
            if rs is None or len(rs) != 102 or len(set(rs)) != 102 or not set(rs) <= every:
                faults.append(len(data))
            seen.append(data)

    reader = threading.Thread(target=game)
    reader.start()
    try:
        for night in range(12):
            run = subprocess.run([QUOREDIT, "--shuffle", "BLUE.DAT", "--from", "BLUE.RES", "--seed", str(night)],
                                 capture_output=True, cwd=tmp_path, env=FAST, timeout=60)
            assert run.returncode == 0, run.stderr
    finally:
        done.set()
        reader.join()
    assert faults == []
    assert len(set(seen)) > 1  # the reader did meet rotated files

    assert first_half + held.read() == file
    held.close()
    now, left = (tmp_path / "BLUE.DAT").read_bytes(), (tmp_path / "BLUE.RES").read_bytes()
    assert len(records_of(now)) == 102 and len(records_of(left)) == 40
    assert set(records_of(now)) | set(records_of(left)) == every
    assert sorted(os.listdir(tmp_path)) == ["BLUE.DAT", "BLUE.RES"]


def test_shuffle_refuses_a_file_too_short_to_play(tmp_path):
    short = b"".join(record(b"1", b"Question %d?" % i, b"A") for i in range(50))
    (tmp_path / "LRED.DAT").write_bytes(short)
    run = subprocess.run([QUOREDIT, "--shuffle", "LRED.DAT"], capture_output=True, cwd=tmp_path, env=FAST)
    assert run.returncode == 1
    assert b"LRED.DAT would hold 50 records; the game needs at least 51; nothing written" in run.stderr
    assert (tmp_path / "LRED.DAT").read_bytes() == short
    assert os.listdir(tmp_path) == ["LRED.DAT"]


@contextlib.contextmanager
def tmpfs(path):
    """A tmpfs of 64 KB of our own at `path`, for the test's span."""
    path.mkdir()
    mount = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(path)], capture_output=True)
    assert mount.returncode == 0, f"this test mounts a tmpfs and needs root: {mount.stderr!r}"
    try:
        yield path
    finally:
        subprocess.run(["umount", str(path)], check=True)


def test_shuffle_with_a_reserve_that_cannot_be_replaced_loses_no_question(tmp_path):
    """The reserve on a file system mounted read-only (a tmpfs of our own):
    the rotation writes the reserve first, so neither file changes and
    every question is still there."""
    spare = tmp_path / "spare"
    with tmpfs(spare):
        file = b"".join(record(str(i).encode(), b"Question %d?" % i, b"Answer") for i in range(1, 103))
        spares = b"".join(record(b"9", b"Spare %d?" % i, b"Spare") for i in range(1, 22))
        (tmp_path / "BLUE.DAT").write_bytes(file)
        (spare / "BLUE.RES").write_bytes(spares)
        subprocess.run(["mount", "-o", "remount,ro", str(spare)], check=True)
        run = subprocess.run([QUOREDIT, "--shuffle", "BLUE.DAT", "--from", "spare/BLUE.RES", "--seed", "5"],
                             capture_output=True, cwd=tmp_path, env=FAST)
        assert run.returncode == 1
        assert (b"cannot replace spare/BLUE.RES: Read-only file system; it and BLUE.DAT are unchanged"
                in run.stderr), run.stderr
        assert (tmp_path / "BLUE.DAT").read_bytes() == file
        assert (spare / "BLUE.RES").read_bytes() == spares


def test_shuffle_on_a_full_disk_changes_nothing(tmp_path):
    """A rotation that cannot write its new file leaves the old one and no
    part of the new one (a tiny tmpfs of our own, filled to the brim)."""
    disk = tmp_path / "disk"
    with tmpfs(disk):
        file = b"".join(record(str(i).encode(), b"Question %d?" % i, b"Answer") for i in range(1, 103))
        (disk / "BLUE.DAT").write_bytes(file)
        with open(disk / "FILL", "wb", buffering=0) as fill:
            try:
                while True:
                    fill.write(b"\0" * 4096)
            except OSError:
                pass
        run = subprocess.run([QUOREDIT, "--shuffle", "BLUE.DAT", "--seed", "3"], capture_output=True, cwd=disk, env=FAST)
        assert run.returncode == 1
        assert b"cannot replace BLUE.DAT: No space left on device; it is unchanged" in run.stderr
        assert (disk / "BLUE.DAT").read_bytes() == file
        assert sorted(os.listdir(disk)) == ["BLUE.DAT", "FILL"]
