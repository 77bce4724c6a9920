"""Callers on today's clients, on the real door: what their terminals send
while they answer (DEL, arrows, sequences, control codes, a late reply to
the cursor-position probe), screens that clear on a VT-style terminal, the
shell notice that arrives while the shell runs.

Both screens are read through pyte, a VT-style terminal emulator: it does
not clear at a form feed, as ANSI.SYS did."""
import os
import re

import pytest

import door_harness as h

CALLER = "Jane Roe"
FIRST = "Jane"


def start(door_dir, env=None, line=None):
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400)
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    line = line or h.PtyLine()
    return line, h.Door(door_dir, line, env=dict({"PC_CLOCK_SCALE": "5"}, **(env or {})))


# What the caller types for the answer a, and whether the door takes it.
ANSWER_ENTRY = {
    "DEL as Backspace": (lambda a: a.encode("cp437")[:-1] + b"x\x7f" + a.encode("cp437")[-1:], True),
    "arrow and function keys": (lambda a: b"\x1b[A" + a.encode("cp437") + b"\x1b[D\x1bOB\x1b[15~", True),
    "a clear-screen sequence": (lambda a: b"\x1b[2J\x1b[1;1H" + a.encode("cp437"), True),
    "control bytes": (lambda a: b"\x01\x02\t\x0c" + a.encode("cp437") + b"\x1b\x00", True),
    "blanks around the answer": (lambda a: b"  " + a.encode("cp437") + b"   ", True),
    "a late cursor report": (lambda a: a.encode("cp437")[:1] + b"\x1b[24;80R" + a.encode("cp437")[1:], True),
    "a wrong answer": (lambda a: b"x" + a.encode("cp437"), False),
}


def test_answer_entry_takes_what_todays_terminals_send(door_dir, answers):
    line, door = start(door_dir)
    try:
        caller, sysop = door.caller, door.sysop
        player = h.Player(caller, answers, FIRST)
        for what, (typed, right) in ANSWER_ENTRY.items():
            player.wait_roll_prompt()
            sysop.wait_row(22, h.ROLL_PROMPT, start=1)
            caller.send(b"R")
            caller.wait_row(22, "Answer: ", start=1)
            sysop.wait_row(22, "Answer: ", start=1)
            question, answer = player.question()
            sysop.settle()
            board = sysop.rows()[:19]
            caller.send(typed(answer))
            # Both screens echo the reply and nothing else.
            shown = "Answer: " + typed(answer).decode("cp437") if not right else "Answer: " + answer
            if what == "blanks around the answer":
                shown = "Answer:   " + answer + "   "
            if right:
                caller.wait_row(22, shown.rstrip(), start=1)
                sysop.wait_row(22, shown.rstrip(), start=1)
                caller.settle()
                sysop.settle()
                assert caller.row(22) == shown.ljust(80), what
                assert sysop.row(22) == shown.ljust(80), what
                assert sysop.rows()[:19] == board, what
            mark = len(caller.raw)
            caller.send(b"\r")
            verdict = ("Good guess, %s, that is CORRECT!!" if right else "Sorry, %s, that's INCORRECT!!") % FIRST
            caller.wait_bytes(verdict.encode(), since=mark)
            if right:
                player.right += 1
            else:
                player.wrong += 1

        # The probe's late answer came inside an answer above; a
        # report-shaped sequence at the roll prompt after it (xterm's
        # Shift+F3) is one key that is neither R nor Q: its R does not
        # roll, and the prompt is asked again once.
        player.wait_roll_prompt()
        caller.settle()
        mark = len(caller.raw)
        caller.send(b"\x1b[12;40R")
        caller.settle(quiet=1.0)
        assert b"Answer: " not in caller.raw[mark:]
        assert caller.raw[mark:].count(b"(R)") == 1
        player.turn(True)
        sysop.send(h.KEY_F9)
        assert door.wait() == 0
    finally:
        door.close()
        line.close()


def board_back_then_end(door, board):
    """The caller's board is repainted; the sysop then ends the door."""
    door.caller.wait(lambda v: v.display[:21] == board[:21], "the board again")
    door.sysop.send(h.KEY_F9)
    assert door.wait() == 0


def test_chat_clears_a_vt_style_terminal(door_dir):
    line, door = start(door_dir)
    try:
        caller, sysop = door.caller, door.sysop
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        caller.settle()
        board = caller.rows()
        assert any(r.strip() for r in board[:10])
        sysop.send(h.KEY_F10)
        caller.wait_row(11, "[ Chat Mode ]")
        sysop.send(b"Hello there")
        caller.wait_row(1, "Hello there")
        caller.send(b"Hi")
        caller.wait_row(12, "Hi")
        caller.settle()
        rows = caller.rows()
        assert rows[0] == "Hello there".ljust(80)
        assert rows[1:10] == [" " * 80] * 9
        assert rows[10] == "═" * 32 + "[ Chat Mode ]" + "═" * 35
        assert rows[11] == "Hi".ljust(80)
        assert rows[12:23] == [" " * 80] * 11
        # ESC gives the board back.
        sysop.send(b"\x1b")
        board_back_then_end(door, board)
    finally:
        door.close()
        line.close()


def test_the_shell_notice_arrives_while_the_shell_runs(door_dir, tmp_path):
    started, go = str(tmp_path / "started"), str(tmp_path / "go")
    shell = str(tmp_path / "shell")
    with open(shell, "w") as f:
        f.write("#!/bin/sh\ntouch '%s'\nwhile [ ! -e '%s' ]; do sleep 0.02; done\n" % (started, go))
    os.chmod(shell, 0o755)
    line, door = start(door_dir, env={"SHELL": shell})
    try:
        caller, sysop = door.caller, door.sysop
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        caller.settle()
        board = caller.rows()
        mark = len(caller.raw)
        sysop.send(h.KEY_ALT_D)
        # The shell cannot end before the test lets it.
        caller.wait_bytes(b"Your sysop has dropped to DOS.....", since=mark)
        sysop.wait_text("Type EXIT to return to the door.....")
        sysop.wait(lambda v: os.path.exists(started), "the shell running")
        open(go, "w").close()
        board_back_then_end(door, board)
    finally:
        door.close()
        line.close()


def test_a_headless_node_logs_a_missing_category_while_the_session_runs(door_dir, tmp_path):
    os.remove(os.path.join(door_dir, "BROWN.DAT"))
    log = str(tmp_path / "stderr")
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400)
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    line = h.PtyLine()
    door = h.Door(door_dir, line, sysop=False, log=log, env={"PC_CLOCK_SCALE": "2"})
    stamp = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 1: "

    def logged():
        with open(log, encoding="latin-1") as f:
            return f.read()

    try:
        caller = door.caller
        caller.wait_row(22, h.ROLL_PROMPT, start=1)
        # Told at start-up, the game goes on all the same.
        assert re.fullmatch(stamp + r"Category file BROWN\.DAT is missing\n", logged()), logged()
        while True:
            caller.wait_row(22, h.ROLL_PROMPT, start=1)
            mark = len(caller.raw)
            caller.send(b"R")
            caller.wait(lambda v: caller.raw.find(h.FAREWELL, mark) >= 0 or v.display[21].startswith("Answer: "),
                        "a question or the farewell")
            if caller.raw.find(h.FAREWELL, mark) >= 0:
                break
            caller.send(b"x\r")
            caller.wait_bytes(b"that's INCORRECT!!", since=mark)
        # The farewell's pause has not ended the door yet: the line is in
        # the log while the session runs, and nothing of it reached the
        # caller.
        text = logged()
        assert door.running()
        assert re.search("^" + stamp + r"\*\*\* Read error - ensure the file exists \*\*\*$", text, re.M), text
        assert b"Read error" not in caller.raw and b"BROWN.DAT" not in caller.raw
        assert door.wait() == 0
    finally:
        door.close()
        line.close()


# The terminal behind a ",auto" line: (its encoding, whether it answers the
# cursor-position request, what the door should then speak).
AUTO_TERMINALS = {
    "utf8": ("utf-8", True, "utf-8"),
    "cp437": ("cp437", True, "cp437"),
    "silent": ("cp437", False, "cp437"),
}


@pytest.mark.parametrize("kind", ["pty", "telnet"])
@pytest.mark.parametrize("terminal", list(AUTO_TERMINALS))
def test_auto_finds_out_what_the_terminal_takes(terminal, kind, door_dir, answers):
    encoding, answering, spoken = AUTO_TERMINALS[terminal]
    line = (h.PtyLine if kind == "pty" else h.TelnetLine)(encoding, answers=answering)
    auto_session(door_dir, answers, line, encoding, answering, spoken)


# The BBS wrote a whole row last: pyte's cursor waits beyond column 80 for
# the next character, which goes to the next row, and pyte reports it as
# column 81. The probe's character, written there, would land on the next
# row and look like two columns, or none: it goes to column 1, and the
# cursor back.
@pytest.mark.parametrize("terminal", ["utf8", "cp437"])
def test_auto_finds_out_when_the_cursor_stands_at_the_margin(terminal, door_dir, answers):
    encoding, answering, spoken = AUTO_TERMINALS[terminal]
    line = h.PtyLine(encoding, answers=answering)
    os.write(line.bbs_end, b"x" * 80)
    line.caller.wait_text("x" * 80)
    auto_session(door_dir, answers, line, encoding, answering, spoken, margin=b"\x1b[1;81H")


def auto_session(door_dir, answers, line, encoding, answering, spoken, margin=None):
    """A game on a ",auto" line whose terminal takes `encoding`: the probe
    comes first and leaves nothing behind (at the `margin` it measures at
    column 1 and then puts the cursor back with that sequence), and the door
    then speaks `spoken`."""
    line, door = start(door_dir, env={"PC_COM1": line.com1() + ",auto"}, line=line)
    try:
        caller, sysop = door.caller, door.sysop
        player = h.Player(caller, answers, FIRST)
        player.wait_roll_prompt()
        # The probe came first (after what the telnet client says itself):
        # where the cursor is, then for a terminal that answers the measure,
        # whose character was erased again.
        where, measure = b"\x1b[6n", b"\x1b[6n\xc3\xa9\x1b[6n"
        if margin:
            measure = b"\r" + measure
        probe = where + measure if answering else where
        assert caller.raw.find(b"\x1b") == caller.raw.find(probe) >= 0
        probe_end = caller.raw.find(probe) + len(probe)
        wiped = b"\b \b" * (1 if spoken == "utf-8" else 2 if answering else 3) + (margin or b"")
        assert caller.raw[probe_end:probe_end + len(wiped)] == wiped
        # The board arrives as the terminal reads it: both screens alike.
        sysop.wait_row(22, h.ROLL_PROMPT, start=1)
        caller.settle()
        sysop.settle()
        assert caller.rows()[:23] == sysop.rows()[:23]
        assert ("═".encode("utf-8") in caller.raw) == (spoken == "utf-8")
        # What the caller types arrives as the door's code page 437.
        player.turn(True, typed=lambda a: a.encode(encoding))
        player.wait_roll_prompt()
        sysop.send(h.KEY_F9)
        assert door.wait() == 0
    finally:
        door.close()
        line.close()
