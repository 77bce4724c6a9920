"""How a screen file reaches the two screens that show it.

The door sends a screen file through its text-file display: the file is read
in text mode (every CR dropped, a Ctrl-Z ends it), each LF goes out as CR LF
to the local ANSI emulator and as LF CR to the caller, and after 22 LFs the
display stops and asks "<N>onstop or <ENTER> for more? ". The local emulator
draws on rows 1 to 23 only and wraps as soon as column 80 is written; the
caller's terminal (pyte here) has 25 rows and wraps only when the next
character arrives. A screen file is right when both screens end up alike,
the local one never scrolls and no prompt interrupts it.
"""

import re

import pyte

PAGE_LINES = 22          # line feeds after which the display prompts
TEXT_ROWS = 23           # rows of the local text area; 24-25 are the status line
COLS = 80
CTRL_Z = 0x1A

ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
SGR_ALLOWED = {0, 1, 5} | set(range(30, 38)) | set(range(40, 48))
PYTE_COLOUR = {"black": 0, "red": 4, "green": 2, "brown": 6, "blue": 1,
               "magenta": 5, "cyan": 3, "white": 7}

CSI = re.compile(rb"\x1b\[([0-9;]*)([\x40-\x7e])")


def display_streams(data):
    """The bytes the local emulator and the caller receive for a file, and the
    number of line feeds the display counted."""
    end = data.find(bytes([CTRL_Z]))
    if end >= 0:
        data = data[:end]
    data = data.replace(b"\r", b"")
    return data.replace(b"\n", b"\r\n"), data.replace(b"\n", b"\n\r"), data.count(b"\n")


def sequences(data):
    """Splits a byte stream into ("csi", params, final), ("ctl", byte) and
    ("chr", byte) items; an ESC that does not start a well-formed CSI comes
    out as ("bad", offset)."""
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x1B:
            m = CSI.match(data, i)
            if not m:
                yield ("bad", i)
                i += 1
                continue
            yield ("csi", m.group(1).decode(), chr(m.group(2)[0]))
            i = m.end()
        elif b < 0x20 or b == 0x7F:
            yield ("ctl", b)
            i += 1
        else:
            yield ("chr", b)
            i += 1


def unsupported(data):
    """What in a screen file the door's local ANSI emulator would not show as
    the caller's terminal does: the emulator knows cursor moves (A B C D, H
    with row and column), ESC[2J, ESC[K, ESC[s, ESC[u and colours 0, 1, 5,
    30-37 and 40-47; anything else is listed."""
    problems = []
    for item in sequences(data):
        kind = item[0]
        if kind == "bad":
            problems.append(f"escape at offset {item[1]} is not a CSI sequence")
        elif kind == "ctl" and item[1] not in (0x0D, 0x0A):
            problems.append(f"control byte {item[1]:#04x}")
        elif kind == "csi":
            params, final = item[1], item[2]
            numbers = params.split(";") if params else []
            if final in "ABCD":
                ok = len(numbers) <= 1 and all(numbers)
            elif final == "H":
                ok = (len(numbers) in (1, 2) and all(numbers)
                      and 1 <= int(numbers[0]) <= TEXT_ROWS
                      and (len(numbers) == 1 or 1 <= int(numbers[1]) <= COLS))
            elif final == "J":
                ok = params == "2"
            elif final in "Ksu":
                ok = params == ""
            elif final == "m":
                ok = bool(numbers) and all(n and int(n) in SGR_ALLOWED for n in numbers)
            else:
                ok = False
            if not ok:
                problems.append(f"ESC[{params}{final}")
    return problems


class LocalScreen:
    """The door's local text screen under its ANSI emulator, for the subset a
    screen file may use. Records every scroll of the text area."""

    def __init__(self):
        self.chars = [[0x20] * COLS for _ in range(TEXT_ROWS)]
        self.attrs = [[0x07] * COLS for _ in range(TEXT_ROWS)]
        self.row, self.col = 1, 1
        self.attr = 0x07
        self.saved = (1, 1)
        self.scrolls = []

    def text(self, row):
        return bytes(self.chars[row - 1]).decode("cp437")

    def _scroll(self, why):
        self.scrolls.append(why)
        del self.chars[0], self.attrs[0]
        self.chars.append([0x20] * COLS)
        self.attrs.append([0x07] * COLS)

    def _linefeed(self):
        if self.row == TEXT_ROWS:
            self._scroll(f"line feed on row {TEXT_ROWS}")
        else:
            self.row += 1

    def _put(self, b):
        self.chars[self.row - 1][self.col - 1] = b
        self.attrs[self.row - 1][self.col - 1] = self.attr
        if self.col == COLS:
            self.col = 1
            if self.row == TEXT_ROWS:
                self._scroll(f"character written at column {COLS} of row {TEXT_ROWS}")
            else:
                self.row += 1
        else:
            self.col += 1

    def _sgr(self, n):
        a = self.attr
        if n == 0:
            a = 0x07
        elif n == 1:
            a |= 0x08
        elif n == 5:
            a |= 0x80
        elif 30 <= n <= 37:
            a = (a & 0xF8) | ANSI_TO_PC[n - 30]
        elif 40 <= n <= 47:
            a = (a & 0x8F) | (ANSI_TO_PC[n - 40] << 4)
        self.attr = a

    def _csi(self, params, final):
        nums = [int(p) if p else 0 for p in params.split(";")] if params else []
        n = nums[0] if nums else 1
        if final == "A":
            self.row = max(1, self.row - n)
        elif final == "B":
            self.row = min(TEXT_ROWS, self.row + n)
        elif final == "C":
            self.col = min(COLS, self.col + n)
        elif final == "D":
            self.col = max(1, self.col - n)
        elif final == "H":
            self.row = min(TEXT_ROWS, nums[0]) if nums else 1
            self.col = min(COLS, nums[1]) if len(nums) > 1 else 1
        elif final == "J" and nums == [2]:
            for r in range(TEXT_ROWS):
                self.chars[r] = [0x20] * COLS
                self.attrs[r] = [0x07] * COLS
            self.row, self.col = 1, 1
        elif final == "K":
            for c in range(self.col - 1, COLS):
                self.chars[self.row - 1][c] = 0x20
                self.attrs[self.row - 1][c] = 0x07
        elif final == "s":
            self.saved = (self.row, self.col)
        elif final == "u":
            self.row, self.col = self.saved
        elif final == "m":
            for v in nums:
                self._sgr(v)

    def feed(self, data):
        for item in sequences(data):
            if item[0] == "csi":
                self._csi(item[1], item[2])
            elif item[0] == "ctl":
                if item[1] == 0x0A:
                    self._linefeed()
                elif item[1] == 0x0D:
                    self.col = 1
            elif item[0] == "chr":
                self._put(item[1])


class CallerScreen(pyte.Screen):
    """pyte's screen, with a full clear that gives every cell the current
    colours as xterm and PuTTY do (pyte's own leaves the cells nothing has
    written yet at the terminal's defaults)."""

    def erase_in_display(self, how=0, *args, **kwargs):
        if how in (2, 3):
            self.dirty.update(range(self.lines))
            for y in range(self.lines):
                line = self.buffer[y]
                for x in range(self.columns):
                    line[x] = self.cursor.attrs
        else:
            super().erase_in_display(how, *args, **kwargs)


def caller_screen(before, data):
    """The caller's 80 x 25 terminal after `before` and then `data`."""
    screen = CallerScreen(COLS, 25)
    stream = pyte.Stream(screen)
    stream.feed(before.decode("cp437"))
    stream.feed(data.decode("cp437"))
    return screen


# The caller's own colours, (foreground, background) as PC colours, where a
# screen leaves a cell at the terminal's defaults. Most terminals default to
# light grey on black, as the door's own screen does; xterm's and mlterm's
# own defaults are black on white.
DARK_TERMINAL = (7, 0)
WHITE_TERMINAL = (0, 7)


def caller_cell(screen, row, col, terminal=DARK_TERMINAL):
    """(character, PC attribute) of a caller screen cell, 1-based, on a
    terminal with the given default colours. pyte keeps no blink, so the
    attribute never has bit 7."""
    ch = screen.buffer[row - 1][col - 1]
    fg = PYTE_COLOUR.get(ch.fg, terminal[0]) | (0x08 if ch.bold else 0)
    bg = PYTE_COLOUR.get(ch.bg, terminal[1])
    return ch.data, fg | (bg << 4)


def default_background_cells(screen, rows=25):
    """(row, column) of every cell of the caller's screen left at the
    terminal's own background, the cells that turn white on a terminal
    whose default is white."""
    return [(r, c) for r in range(1, rows + 1) for c in range(1, COLS + 1)
            if screen.buffer[r - 1][c - 1].bg == "default"]


def local_cell(local, row, col):
    return bytes([local.chars[row - 1][col - 1]]).decode("cp437"), local.attrs[row - 1][col - 1]


def same_look(a, b):
    """Two cells look the same: same glyph and background, and for anything
    but a blank also the same foreground (blink is not compared: the caller's
    model does not keep it)."""
    (ca, aa), (cb, ab) = a, b
    if ca != cb or (aa & 0x70) != (ab & 0x70):
        return False
    return ca == " " or (aa & 0x0F) == (ab & 0x0F)


def show(data, before=b""):
    """Both screens after the door has displayed `data` on top of `before`
    (bytes the door sent just earlier, to both screens alike)."""
    local_data, caller_data, line_feeds = display_streams(data)
    local = LocalScreen()
    local.feed(before.replace(b"\n", b"\r\n"))
    local.feed(local_data)
    caller = caller_screen(before.replace(b"\n", b"\n\r"), caller_data)
    return local, caller, line_feeds
