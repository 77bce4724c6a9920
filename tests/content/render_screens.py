"""Renders screen files as PNG pictures, to look at them while drawing.

    /usr/bin/python3 render_screens.py OUTDIR FILE.ANS...

Each file gives OUTDIR/NAME-local.png (the door's own screen, rows 24-25 left
dark where the status line goes) and OUTDIR/NAME-caller.png (the caller's
80 x 25 terminal), drawn with the console font of the console-data package.
Not part of the test run.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "..", "data", "tools")]
import ansi_screens  # noqa: E402
import psf  # noqa: E402

FONT = "/usr/share/consolefonts/default8x16.psf.gz"
PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def draw(path, cells, font):
    """cells: 25 rows of 80 (character, attribute) pairs."""
    height, blank = font.height, bytes(font.height)
    rows = []
    for cell_row in cells:
        for y in range(height):
            line = bytearray()
            for ch, attr in cell_row:
                # pyte may keep a combining sequence in a cell, or nothing.
                glyph = font.glyph(ord(ch)) if len(ch) == 1 else None
                bits = (glyph or blank)[y]
                fg, bg = PALETTE[attr & 0x0F], PALETTE[(attr >> 4) & 0x07]
                for x in range(8):
                    line += bytes(fg if bits & (0x80 >> x) else bg)
            rows.append(line)
    png(path, 80 * 8, len(cells) * height, rows)


def main():
    out, files = sys.argv[1], sys.argv[2:]
    font = psf.read(FONT)
    os.makedirs(out, exist_ok=True)
    for name in files:
        data = open(name, "rb").read()
        local, caller, _ = ansi_screens.show(data)
        stem = os.path.splitext(os.path.basename(name))[0]
        local_cells = [[ansi_screens.local_cell(local, r, c) for c in range(1, 81)] for r in range(1, 24)]
        local_cells += [[(" ", 0x70)] * 80, [(" ", 0x70)] * 80]
        caller_cells = [[ansi_screens.caller_cell(caller, r, c) for c in range(1, 81)] for r in range(1, 26)]
        draw(os.path.join(out, stem + "-local.png"), local_cells, font)
        draw(os.path.join(out, stem + "-caller.png"), caller_cells, font)


if __name__ == "__main__":
    main()
