"""Checks the shipped ANSI screens in data/screens/.

Each screen is shown the way the door shows it (text-mode read, LF as CR LF
locally and LF CR to the caller) on a model of the door's local emulator and
on pyte as the caller's terminal. A screen must not scroll the local text
area, must not trip the 22-line page prompt, must look the same on both
screens, and must leave blank the places the game writes into afterwards.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ansi_screens import (PAGE_LINES, TEXT_ROWS, COLS, WHITE_TERMINAL, unsupported, show,  # noqa: E402
                          local_cell, caller_cell, same_look, default_background_cells)

SCREENS = ["WELCOME.ANS", "BOARD.ANS", "TRIVBULL.ANS"]

# (row, first column, last column, what the game writes there)
GAME_PLACES = {
    "WELCOME.ANS": [],
    "BOARD.ANS": [
        (9, 6, 32, "the caller's first name and the right and wrong counts"),
        (12, 20, 20, "the cursor's rest place before a roll"),
        (10, 40, 47, "the category block"), (11, 40, 47, "the category block"),
        (12, 40, 47, "the category block"), (13, 40, 47, "the category block"),
        (16, 6, 10, "the CLUE: label"),
        (17, 6, 63, "the clue"),
        (20, 1, 80, "the question"),
        (21, 1, 80, "the rest of a long question"),
        (22, 1, 80, "the roll prompt, the reply and the verdict"),
        (23, 1, 51, "the end of a long reply or verdict, the short-run message"),
    ],
    "TRIVBULL.ANS": [(row, 7, 44, "a name and score of the list") for row in range(9, 22)]
    + [(22, 3, 30, "the closing prompt")],
}

# What the game has put on the screen just before each file is shown. Before
# the welcome screen: a screen cleared in the door's colour (light blue on
# black) and its title and two credit lines, which the picture must leave
# standing. Before the board and the score list: whatever was there, ending
# in the terminal's default colours, which the picture must replace.
CREDITS = ["Quorbit 3.0", "C" * 64, "M" * 72]
JUNK = b"".join(b"\x1b[%d;1H\x1b[1;33;44m" % r + b"X" * (COLS - 1) for r in range(1, TEXT_ROWS + 1)) + b"\x1b[0m"
BEFORE = {
    "WELCOME.ANS": b"\x1b[0;1;34;40m\x1b[2J\x1b[H" + "\n".join(CREDITS).encode() + b"\n",
    "BOARD.ANS": JUNK,
    "TRIVBULL.ANS": JUNK,
}


class Screens(unittest.TestCase):
    directory = None

    def setUp(self):
        self.data, self.shown = {}, {}
        for name in SCREENS:
            with open(os.path.join(self.directory, name), "rb") as f:
                self.data[name] = f.read()
            self.shown[name] = show(self.data[name], BEFORE[name])

    def test_only_sequences_the_local_emulator_knows(self):
        for name, data in self.data.items():
            with self.subTest(screen=name):
                self.assertEqual(unsupported(data), [])

    def test_lines_end_in_cr_lf_and_no_page_prompt_comes(self):
        for name, data in self.data.items():
            with self.subTest(screen=name):
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line ends without CR LF")
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a CR without its LF")
                self.assertNotIn(b"\x1a", data, "a Ctrl-Z would end the file early")
                line_feeds = self.shown[name][2]
                self.assertLess(line_feeds, PAGE_LINES,
                                "the display would stop for its page prompt")

    def test_local_text_area_never_scrolls(self):
        for name in SCREENS:
            local = self.shown[name][0]
            with self.subTest(screen=name):
                self.assertEqual(local.scrolls, [])

    def test_caller_sees_what_the_sysop_sees(self):
        for name in SCREENS:
            local, caller, _ = self.shown[name]
            with self.subTest(screen=name):
                differ = [(r, c, local_cell(local, r, c), caller_cell(caller, r, c))
                          for r in range(1, TEXT_ROWS + 1) for c in range(1, COLS + 1)
                          if not same_look(local_cell(local, r, c), caller_cell(caller, r, c))]
                self.assertEqual(differ[:5], [])
                below = [caller_cell(caller, r, c) for r in (24, 25) for c in range(1, COLS + 1)]
                self.assertEqual({ch for ch, _ in below}, {" "}, "something lands on rows 24-25")

    def test_a_terminal_with_a_white_background_shows_the_same(self):
        # Every cell a screen draws or clears names its background: none is
        # left to the terminal's own, white on xterm's defaults.
        for name in SCREENS:
            local, caller, _ = self.shown[name]
            with self.subTest(screen=name):
                self.assertEqual(default_background_cells(caller)[:5], [],
                                 "cells at the terminal's own background")
                differ = [(r, c, local_cell(local, r, c), caller_cell(caller, r, c, WHITE_TERMINAL))
                          for r in range(1, TEXT_ROWS + 1) for c in range(1, COLS + 1)
                          if not same_look(local_cell(local, r, c), caller_cell(caller, r, c, WHITE_TERMINAL))]
                self.assertEqual(differ[:5], [])

    def test_places_the_game_writes_over_are_blank(self):
        for name, places in GAME_PLACES.items():
            local = self.shown[name][0]
            for row, first, last, what in places:
                with self.subTest(screen=name, row=row, columns=f"{first}-{last}", place=what):
                    cells = [local_cell(local, row, c) for c in range(first, last + 1)]
                    taken = [first + i for i, (ch, attr) in enumerate(cells) if ch != " " or attr & 0x70]
                    self.assertEqual(taken, [], "columns not blank on black")

    def test_board_and_score_list_replace_the_screen_before(self):
        for name in ("BOARD.ANS", "TRIVBULL.ANS"):
            local, caller, _ = self.shown[name]
            with self.subTest(screen=name):
                left = [(r, c) for r in range(1, TEXT_ROWS + 1) for c in range(1, COLS + 1)
                        if local_cell(local, r, c)[0] == "X" or caller_cell(caller, r, c)[0] == "X"]
                self.assertEqual(left[:5], [])

    def test_welcome_keeps_the_title_lines_above_it(self):
        local, caller, _ = self.shown["WELCOME.ANS"]
        for row, text in enumerate(CREDITS, 1):
            with self.subTest(row=row):
                self.assertEqual(local.text(row).rstrip(), text)
                self.assertEqual("".join(caller_cell(caller, row, c)[0] for c in range(1, COLS + 1)).rstrip(), text)


class ScreenModel(unittest.TestCase):
    """The models above must catch the faults they are there for."""

    def test_faults_are_caught(self):
        # A full row followed by CR LF: the local emulator has already wrapped.
        local, caller, _ = show(b"\x1b[22;1H" + b"=" * 80 + b"\r\n")
        self.assertEqual(local.scrolls, ["line feed on row 23"])
        local, _, _ = show(b"\x1b[23;1H" + b"=" * 80)
        self.assertEqual(len(local.scrolls), 1)
        local, caller, _ = show(b"\x1b[1;1H" + b"=" * 80 + b"\r\nnext")
        self.assertEqual(local.text(3)[:4], "next")
        self.assertEqual("".join(caller_cell(caller, 2, c)[0] for c in range(1, 5)), "next")
        self.assertEqual(show(b"a\r\n" * 22)[2], 22)
        self.assertEqual(unsupported(b"\x1b[1;1f\x1b[0J\x1b[7m\x1b[24;1H\x1b[2F\x1b[?7h\x1bc\t"),
                         ["ESC[1;1f", "ESC[0J", "ESC[7m", "ESC[24;1H", "ESC[2F", "escape at offset 25 "
                          "is not a CSI sequence", "escape at offset 30 is not a CSI sequence",
                          "control byte 0x09"])
        self.assertEqual(unsupported(b"\x1b[2J\x1b[5;10H\x1b[0;1;33;44m\x1b[K\x1b[3C\x1b[s\x1b[u"), [])
        # A reset that leaves the background to the terminal, before a clear
        # or before text, and the same screen with its background named.
        # A bold text in the terminal's own foreground is dark grey there.
        for data, left, cell in (
                (b"\x1b[0m\x1b[2J", 25 * COLS, (" ", 0x70)),
                (b"\x1b[0;37;40m\x1b[2J\x1b[3;1H\x1b[0mab", 2, ("a", 0x70)),
                (b"\x1b[0;37;40m\x1b[2J\x1b[3;1H\x1b[0;1;40mab", 0, ("a", 0x08)),
                (b"\x1b[0;37;40m\x1b[2J\x1b[3;1H\x1b[0;1;33;40mab\x1b[0;37;40m\x1b[K", 0, ("a", 0x0E))):
            with self.subTest(screen=data):
                caller = show(data)[1]
                self.assertEqual(len(default_background_cells(caller)), left)
                self.assertEqual(caller_cell(caller, 3, 1, WHITE_TERMINAL), cell)


if __name__ == "__main__":
    Screens.directory = sys.argv.pop(1)
    unittest.main(verbosity=1)
