"""The keys without a character pressed on real terminals at every prompt
that reads one key: xterm on an Xvfb display of the test's own, with
xdotool as the caller's hands, and tmux, each running the system's telnet
client against the door. F1-F12, the arrows and the editing keys must do
nothing at the More prompt, the roll prompt, in chat and inside an answer,
and count as one key at the high-score question and at "Press any key".

What the door does is read on the sysop's screen, which shows the caller's
screen as it is drawn."""
import os
import subprocess
import time

import pytest

import door_harness as h
from files_test import player_record
from window_test import Desktop, need

CALLER = "Jane Roe"
MORE_PROMPT = "<N>onstop or <ENTER> for more?"
LIST_QUESTION = "Would you like to see the high scores? Y/N"
ANY_KEY = "Press any key to continue..."
ROLLS_FOR_SCORE = 20
LISTED = 14  # a page and a row: two pages of the list


class TmuxTerminal:
    """tmux on a server of its own, its one pane running the command."""

    # tmux's names for the keys, in the order of XtermTerminal.KEYS.
    KEYS = ["F%d" % n for n in range(1, 13)] + [
        "Up", "Down", "Left", "Right", "Home", "End", "IC", "DC", "PPage", "NPage", "S-F3", "C-F2", "S-Up"]

    def __init__(self, tmp, command):
        need("tmux")
        self.socket = os.path.join(tmp, "tmux.sock")
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", *command)

    def tmux(self, *args):
        r = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                           capture_output=True, text=True, timeout=20, env=h.base_env({}))
        assert r.returncode == 0, "tmux %s: %s" % (args[0], r.stderr)
        return r.stdout

    def key(self, name):
        self.tmux("send-keys", "-t", "0", name)

    def type(self, text):
        self.tmux("send-keys", "-t", "0", "-l", text)

    def enter(self):
        self.key("Enter")

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True, timeout=20)


class XtermTerminal:
    """xterm on an Xvfb display of its own; xdotool presses the keys on
    the X server's own input path (XTEST), as a keyboard would."""

    KEYS = ["F%d" % n for n in range(1, 13)] + [
        "Up", "Down", "Left", "Right", "Home", "End", "Insert", "Delete", "Prior", "Next",
        "shift+F3", "ctrl+F2", "shift+Up"]

    def __init__(self, tmp, command):
        need("xterm")
        self.desktop = Desktop(tmp)
        env = dict(h.base_env({}), **self.desktop.env())
        self.xterm = subprocess.Popen(["xterm", "-geometry", "80x25", "-e"] + list(command), env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True)
        window = ""
        end = time.monotonic() + 20
        while not window:
            assert self.xterm.poll() is None, "xterm ended at once"
            assert time.monotonic() < end, "xterm never showed a window"
            window = self.desktop.xdotool("search", "--onlyvisible", "--pid", str(self.xterm.pid))
            time.sleep(0.1)
        self.window = window.split()[0]
        self.desktop.xdotool("windowfocus", "--sync", self.window)

    def key(self, name):
        self.desktop.xdotool("key", "--clearmodifiers", name)

    def type(self, text):
        self.desktop.xdotool("type", text)

    def enter(self):
        self.key("Return")

    def close(self):
        if self.xterm.poll() is None:
            self.xterm.kill()
            self.xterm.wait()
        self.desktop.close()


class TerminalLine(h.TelnetLine):
    """The door listening for a telnet caller; the caller is the telnet
    client in a real terminal, whose screen the test does not read."""

    def __init__(self, terminal_class, tmp):
        super().__init__()
        self.terminal_class = terminal_class
        self.tmp = tmp
        self.terminal = None

    def connect(self, door):
        self.port = door.listening_port()
        h.wait_listening(self.port, door)
        self.terminal = self.terminal_class(self.tmp, ["telnet", "127.0.0.1", str(self.port)])

    def close(self):
        if self.terminal is not None:
            self.terminal.close()


def press_all(terminal):
    for name in terminal.KEYS:
        terminal.key(name)


def unchanged_for(sysop, seconds=1.0):
    """The sysop's screen after the door has had time to act on the keys."""
    sysop.settle(quiet=seconds)
    return sysop.rows()


@pytest.mark.parametrize("terminal_class", [TmuxTerminal, XtermTerminal], ids=["tmux", "xterm"])
def test_keys_without_a_character_at_every_prompt(terminal_class, door_dir, tmp_path):
    with open(os.path.join(door_dir, "WELCOME.ANS"), "wb") as f:
        f.write(b"".join(b"welcome line %d\r\n" % i for i in range(1, 41)))
    with open(os.path.join(door_dir, "PLAYER.DAT"), "wb") as f:
        f.write(b"".join(player_record("Player %d" % i, 10 + i) for i in range(LISTED)))
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400)
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    line = TerminalLine(terminal_class, str(tmp_path))
    door = h.Door(door_dir, line, env={"PC_CLOCK_SCALE": "5"})
    try:
        sysop, terminal = door.sysop, line.terminal
        # The More prompt: the keys are none of N and Enter.
        sysop.wait_text(MORE_PROMPT)
        press_all(terminal)
        rows = unchanged_for(sysop)
        assert any(MORE_PROMPT in r for r in rows) and not any("welcome line 23" in r for r in rows), sysop.dump()
        terminal.enter()

        # The roll prompt: none of them rolls or quits.
        sysop.wait_row(22, h.ROLL_PROMPT, start=1)
        press_all(terminal)
        rows = unchanged_for(sysop)
        assert rows[21].startswith(h.ROLL_PROMPT), sysop.dump()
        assert not any(LIST_QUESTION in r or "enough questions" in r for r in rows), sysop.dump()

        # Chat: the caller's keys show nothing in the caller's pane, the
        # letter after them does.
        sysop.send(h.KEY_F10)
        sysop.wait_row(11, "[ Chat Mode ]")
        press_all(terminal)
        terminal.type("a")
        sysop.wait_row(12, "a", start=1)
        assert unchanged_for(sysop)[11] == "a".ljust(80), sysop.dump()
        sysop.send(b"\x1b")

        # Answer entry drops them; the rolls up to a score.
        for turn in range(ROLLS_FOR_SCORE):
            sysop.wait_row(22, h.ROLL_PROMPT, start=1)
            terminal.type("r")
            sysop.wait_row(22, "Answer: ", start=1)
            if turn == 0:
                press_all(terminal)
            terminal.type("x")
            sysop.wait_row(22, "Answer: x", start=1)
            if turn == 0:
                assert unchanged_for(sysop)[21] == "Answer: x".ljust(80), sysop.dump()
            terminal.enter()

        # The list question: an arrow is one key other than N, so the
        # list shows and stays until the next key.
        sysop.wait_row(22, h.ROLL_PROMPT, start=1)
        terminal.type("q")
        sysop.wait_row(12, LIST_QUESTION)
        terminal.key("Up")
        sysop.wait_row(22, ANY_KEY, start=3)
        rows = unchanged_for(sysop)
        assert rows[8][6:15] == "Player 0 " and ANY_KEY in rows[21], sysop.dump()
        # Press any key: F3 turns to the second page, which waits in turn.
        terminal.key("F3")
        sysop.wait_row(9, "Player 13", start=7)
        rows = unchanged_for(sysop)
        assert ANY_KEY in rows[21], sysop.dump()
        terminal.key("F12")
        sysop.wait_text("We now return you to")
        assert door.wait() == 0
    finally:
        door.close()
        line.close()
