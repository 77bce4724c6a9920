"""A whole scored game on each kind of line a BBS gives the door: the
caller on standard I/O (DOOR.SYS), through the telnet client to the door's
listening socket (DORINFO1.DEF), on a serial device (CHAIN.TXT), and on a
FOSSIL driver (SFDOORS.DAT). The sysop watches on a pty of their own.

The machine's clock runs five times faster (PC_CLOCK_SCALE=5) so that the
pauses of twenty turns take seconds; the minutes shown do not move in
that time."""
import os
import re
import termios
import time

import pytest

import door_harness as h

CALLER = "John Doe"
MINUTES = 45


def drop_for(kind, drop_dir, speed):
    if kind == "GAP":
        h.door_sys(drop_dir, CALLER, speed, MINUTES)
    elif kind == "RBBS":
        h.dorinfo1_def(drop_dir, "John", "Doe", speed, MINUTES)
    elif kind == "WWIV":
        h.chain_txt(drop_dir, CALLER, speed, MINUTES)
    elif kind == "SF":
        h.sfdoors_dat(drop_dir, CALLER, speed, MINUTES)


SCENARIOS = {
    # name: line, BBS type, speed, line 2 of the configuration, FOSSIL
    "stdio": ("pty", "GAP", 38400, "node1", False),
    "telnet": ("telnet", "RBBS", 9600, "C:\\NODE1", False),
    "serial": ("serial", "WWIV", 19200, "node1", False),
    "fossil": ("pty", "SF", 2400, "C:\\NODE1\\", True),
}


def make_line(kind, workdir):
    if kind == "pty":
        return h.PtyLine()
    if kind == "telnet":
        return h.TelnetLine()
    return h.SerialLine(workdir)


def minutes_shown(sysop):
    """Time on and time left from the sysop's status line."""
    on = re.match(r"Time On  : *(-?\d+)", sysop.text_at(66, 24, 15))
    left = re.match(r"Time Left: *(-?\d+)", sysop.text_at(66, 25, 15))
    assert on and left, "no time on the status line:\n" + sysop.dump()
    return int(on.group(1)), int(left.group(1))


def wait_minutes(sysop, total):
    sysop.wait(lambda v: _total(v) == total, "%d minutes in all" % total, 10)


def _total(view):
    on = re.match(r"Time On  : *(-?\d+)", view.display[23][65:80])
    left = re.match(r"Time Left: *(-?\d+)", view.display[24][65:80])
    return int(on.group(1)) + int(left.group(1)) if on and left else None


@pytest.mark.parametrize("scenario", list(SCENARIOS))
def test_a_scored_game(scenario, door_dir, answers, tmp_path):
    kind, bbs, speed, drop_path, fossil = SCENARIOS[scenario]
    drop_for(bbs, os.path.join(door_dir, "NODE1" if "NODE1" in drop_path else drop_path), speed)
    h.write_config(door_dir, "DOOR.CFG", bbs, drop_path, line6="FOSSIL" if fossil else "0")
    env = {"PC_CLOCK_SCALE": "5"}
    if fossil:
        env["PC_FOSSIL"] = "1"
    line = make_line(kind, str(tmp_path))
    door = h.Door(door_dir, line, env=env)
    try:
        caller, sysop = door.caller, door.sysop
        player = h.Player(caller, answers, "John")
        caller.wait_bytes(b"Quorbit 3.0\n\r")

        # At the first roll prompt both screens show the same rows 1-23;
        # the sysop's rows 24 and 25 are the status line.
        player.wait_roll_prompt()
        sysop.wait_row(22, h.ROLL_PROMPT, start=1)
        caller.settle()
        sysop.settle()
        assert sysop.rows()[:23] == caller.rows()[:23]
        assert caller.rows()[23:] == [" " * 80] * 2
        assert sysop.text_at(2, 24, len(CALLER)) == CALLER
        assert sysop.text_at(35, 24, 11) == "Quorbit 3.0"
        assert sysop.text_at(2, 25, 18) == "Security Level: 20"
        assert sysop.text_at(33, 25, 15) == "[HOME] For Help"
        assert "(%d%s)" % (speed, "F" if fossil else "") in sysop.row(25)
        assert sysop.cell(2, 24).bg == "white"  # black on light grey
        assert _total(sysop.screen) == MINUTES
        if kind == "serial":
            code = getattr(termios, "B%d" % speed)
            assert line.speed() == (code, code)

        # The sysop gives five minutes and takes them back.
        sysop.send(h.KEY_F7)
        wait_minutes(sysop, MINUTES + 5)
        sysop.send(h.KEY_F6)
        wait_minutes(sysop, MINUTES)

        player.play(20, lambda i: i % 3 != 2)
        assert (player.right, player.wrong) == (14, 6)
        listed = player.quit_and_list()
        assert listed == [(CALLER, " 70 %")]
        last = player.farewell()
        assert last[0].startswith("We now return you to..." + h.BBS_NAME + "!")
        assert door.wait() == 0
        # The shutdown leaves the caller's screen clear, in the terminal's
        # own colours, and the line up.
        end = line.door_output_end()
        assert caller.replay(end) == [" " * 80] * 25
        assert h.door_output(line).endswith(h.LAST_BYTES)
        line.still_up()

        records, size = h.read_players(door_dir)
        assert size == h.PLAYER_RECORD
        assert records == [(CALLER, h.score_of(14, 6))]
        assert h.processes_in(door_dir) == []
    finally:
        door.close()
        line.close()


class LateReader(h.PtyLine):
    """The caller on a pty as standard I/O who reads nothing until told
    to: the door's output meets a full line."""

    def __init__(self):
        self.master, self.bbs_end = os.openpty()
        self.path = os.ttyname(self.bbs_end)
        self.termios_before = termios.tcgetattr(self.bbs_end)
        self.caller = None

    def start_reading(self):
        self.caller = h.Screen("caller", self.master, "cp437")

    def hang_up(self):
        if self.caller is None:
            self.start_reading()
        super().hang_up()


def test_a_screen_the_line_had_no_room_for_arrives_while_the_door_waits(door_dir, tmp_path):
    # One line of 300 KB: more than the pty holds, and more than the door
    # keeps before its transmitter reports busy. When the caller starts
    # reading, the door finishes the screen and waits at the roll prompt
    # with the rest still buffered: that must reach the caller at once,
    # not when the waiting door next has something to do.
    welcome = b"\x1b[2J\x1b[H" + b"\xdb" * 300000 + b"\r\nEND-OF-WELCOME\r\n"
    with open(os.path.join(door_dir, "WELCOME.ANS"), "wb") as f:
        f.write(welcome)
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400, MINUTES)
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    line = LateReader()
    door = h.Door(door_dir, line, sysop=False)
    try:
        time.sleep(2)
        line.start_reading()
        line.caller.wait_bytes(b"END-OF-WELCOME", timeout=10)
        line.caller.wait_text(h.ROLL_PROMPT, timeout=10)
        assert b"\xdb" * 300000 + b"\n\rEND-OF-WELCOME" in line.caller.raw
    finally:
        door.close()
        line.close()
