"""Builds the RIPscrip icon files (.ICN) from their pixel art.

Usage: mkicons.py SOURCE_DIR OUTPUT_DIR

Each SOURCE_DIR/NAME.txt is one picture: lines starting with "#" are
comments, every other line is a row of pixels, one character each, a
hexadecimal PC colour number (0-9, A-F, either case) or "." for black. All
rows are as long as the first. OUTPUT_DIR/NAME.ICN gets the picture in the
graphics library's image format, the one its getimage writes and RIP_LOAD_ICON
reads:

  offset 0   uint16 little-endian  width - 1
  offset 2   uint16 little-endian  height - 1
  offset 4   the rows, top first; each row is four plane strips (colour bit
             values 1, 2, 4, 8 in that order), each (width + 7) // 8 bytes,
             bit 7 of the first byte the leftmost pixel, unused bits 0.

An image must stay below 64 KiB, the size the emulator accepts.
"""

import os
import struct
import sys

IMAGE_LIMIT = 0x10000


def read_art(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if line.startswith("#"):
                continue
            row = []
            for ch in line:
                if ch == ".":
                    row.append(0)
                elif ch in "0123456789abcdefABCDEF":
                    row.append(int(ch, 16))
                else:
                    sys.exit(f"{path}:{number}: {ch!r} is no colour")
            if rows and len(row) != len(rows[0]):
                sys.exit(f"{path}:{number}: {len(row)} pixels, the first row has {len(rows[0])}")
            rows.append(row)
    if not rows or not rows[0]:
        sys.exit(f"{path}: no pixels")
    return rows


def image_bytes(rows):
    width, height = len(rows[0]), len(rows)
    strip = (width + 7) // 8
    out = bytearray(struct.pack("<HH", width - 1, height - 1))
    for row in rows:
        for plane in range(4):
            bits = bytearray(strip)
            for x, colour in enumerate(row):
                if colour & (1 << plane):
                    bits[x // 8] |= 0x80 >> (x % 8)
            out += bits
    if len(out) >= IMAGE_LIMIT:
        sys.exit(f"an image of {width} x {height} is too large for an icon")
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, output = sys.argv[1], sys.argv[2]
    os.makedirs(output, exist_ok=True)
    names = sorted(n for n in os.listdir(source) if n.endswith(".txt"))
    if not names:
        sys.exit(f"{source}: no pictures")
    for name in names:
        data = image_bytes(read_art(os.path.join(source, name)))
        with open(os.path.join(output, name[:-4] + ".ICN"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
