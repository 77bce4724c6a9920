#!/usr/bin/python3
"""Takes the guide's two screenshots from a real game: the sysop's screen
(the door's own PC_SNAPSHOT) and the caller's screen, a UTF-8 terminal
emulated by pyte and drawn here with the console's 8 x 16 font.

    docs/tools/screenshots.py [BUILD_DIR]     (default: build)

The door runs as a BBS of today starts it: DOOR32.SYS names a socket this
script leaves open for it, on a line with the utf8 option. The pictures are
taken at the first question of the game."""
import codecs
import gzip
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import pyte

HERE = os.path.dirname(os.path.abspath(__file__))
IMAGES = os.path.join(HERE, "..", "images")
FONT = "/usr/share/consolefonts/default8x16.psf.gz"

# The PC's 16 text colours, and the ANSI colour order mapped onto them.
PC_RGB = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
ANSI_NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def load_psf(path):
    """The glyphs of a PSF (version 1 or 2) console font, by character."""
    with gzip.open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, header, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        unicode_table = flags & 1
        utf8 = True
    elif data[:2] == b"\x36\x04":
        mode, size = data[2], data[3]
        header, count, height, width = 4, 512 if mode & 1 else 256, size, 8
        unicode_table = mode & 2
        utf8 = False
    else:
        raise SystemExit(f"{path}: not a PSF font")
    glyphs = [data[header + i * size: header + (i + 1) * size] for i in range(count)]
    by_char = {}
    at = header + count * size
    for i in range(count if unicode_table else 0):
        if utf8:
            end = data.index(b"\xff", at)
            entry = data[at:end]
            at = end + 1
            # Single characters first; sequences after 0xFE are left out.
            for ch in entry.split(b"\xfe")[0].decode("utf-8", "ignore"):
                by_char.setdefault(ch, glyphs[i])
        else:
            while True:
                (code,) = struct.unpack_from("<H", data, at)
                at += 2
                if code == 0xFFFF:
                    break
                if code != 0xFFFE:
                    by_char.setdefault(chr(code), glyphs[i])
    return by_char, width, height


def write_png(path, width, height, pixels):
    """pixels: rows of 0xRRGGBB values."""
    raw = b"".join(b"\0" + b"".join(struct.pack(">I", p)[1:] for p in row) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def colour(name, bold, default):
    if name == "default":
        return default + (8 if bold and default < 8 else 0)
    base = name[6:] if name.startswith("bright") else name
    if base in ANSI_NAMES:
        index = ANSI_TO_PC[ANSI_NAMES.index(base)]
        return index + 8 if (bold or name.startswith("bright")) else index
    return default


def render(screen, path, font):
    glyphs, width, height = font
    blank = bytes(height)
    rows = []
    for r in range(screen.lines):
        line = screen.buffer[r]
        cells = [line[c] for c in range(screen.columns)]
        for y in range(height):
            row = []
            for cell in cells:
                fg = PC_RGB[colour(cell.fg, cell.bold, 7)]
                bg = PC_RGB[colour(cell.bg, False, 0) & 7]
                if cell.reverse:
                    fg, bg = bg, fg
                bits = glyphs.get(cell.data, glyphs.get("?", blank))[y]
                row.extend(fg if bits & (0x80 >> x) else bg for x in range(width))
            rows.append(row)
    write_png(path, screen.columns * width, screen.lines * height, rows)


class Caller(pyte.Screen):
    def __init__(self, sock):
        super().__init__(80, 25)
        self.sock = sock
        self.stream = pyte.Stream(self)
        self.decoder = codecs.getincrementaldecoder("utf-8")()
        self.raw = b""

    def write_process_input(self, data):
        self.sock.sendall(data.encode("ascii"))

    def wait_for(self, prompt, seconds=30):
        end = time.time() + seconds
        while prompt not in self.raw:
            if time.time() > end:
                raise SystemExit(f"the door never showed {prompt!r}")
            if select.select([self.sock], [], [], 0.05)[0]:
                data = self.sock.recv(65536)
                if not data:
                    raise SystemExit(f"the door hung up before {prompt!r}")
                self.raw += data
                self.stream.feed(self.decoder.decode(data))
        self.raw = self.raw[self.raw.index(prompt) + len(prompt):]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build"))
    quordoor = os.path.join(build, "quordoor")
    font = load_psf(FONT)
    os.makedirs(IMAGES, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qbshots-")
    try:
        shutil.copytree(os.path.join(build, "door"), work, dirs_exist_ok=True)
        door_end, caller_end = socket.socketpair()
        os.makedirs(os.path.join(work, "node1"))
        lines = ["2", str(door_end.fileno()), "38400", "Mystic BBS", "1", "Ada Lovelace", "Ada", "50", "45", "1", "1"]
        with open(os.path.join(work, "node1", "door32.sys"), "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode("cp437"))
        with open(os.path.join(work, "NODE1.CFG"), "wb") as f:
            f.write(b"DOOR32\r\nnode1\r\nThe Keep\r\nSam Sysop\r\n0\r\n0\r\nANSI\r\n")
        snapshot = os.path.join(work, "local.png")
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        env.update(PC_DISPLAY="none", PC_COM1="none,utf8", PC_SNAPSHOT=snapshot, PC_CLOCK_SCALE="50")
        door = subprocess.Popen([quordoor, "NODE1.CFG"], cwd=work, env=env, pass_fds=[door_end.fileno()],
                                stdin=subprocess.DEVNULL)
        door_end.close()
        caller = Caller(caller_end)
        try:
            caller.wait_for(b"uit? ")
            caller.sock.sendall(b"R")
            caller.wait_for(b"Answer: ")
            time.sleep(0.3)
            door.send_signal(signal.SIGUSR1)
            end = time.time() + 10
            while not os.path.exists(snapshot) and time.time() < end:
                time.sleep(0.05)
            time.sleep(0.3)  # written whole
            shutil.copy(snapshot, os.path.join(IMAGES, "local-board.png"))
            render(caller, os.path.join(IMAGES, "caller-board.png"), font)
        finally:
            caller_end.close()  # the caller hangs up; the door ends
            try:
                door.wait(timeout=20)
            except subprocess.TimeoutExpired:
                door.kill()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("written:", os.path.join(IMAGES, "local-board.png"), os.path.join(IMAGES, "caller-board.png"))


if __name__ == "__main__":
    main()
