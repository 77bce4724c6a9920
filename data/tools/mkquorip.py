#!/usr/bin/env python3
"""Builds QUORIP.FNT, the RIPscrip emulator's five bitmap fonts.

Usage: mkquorip.py CONSOLEFONT_DIR OUTPUT

Layout of the file: an 89-byte header (a signature nobody reads), then
256 glyphs in code page 437 order for each font, one after the other:
8 x 8 (8 bytes a glyph), 7 x 8 (8), 8 x 14 (14), 7 x 14 (14) and 16 x 14
(28: two bytes a row, left half first). Bit 7 of a row byte is the leftmost
pixel; the 7-pixel fonts leave bit 0 clear.

The glyphs come from Debian's console-data fonts (PSF 1 and 2), looked up
through their Unicode tables, so that every code page 437 character is
taken from a font that really has it, whatever that font's own order:

- 8 x 8: default8x9, whose ninth row is blank for every character except
  the box and block characters, which just continue downwards; its first
  eight rows are the classic 8 x 8 set.
- 8 x 14: the 14-row fonts, in an order that keeps one style for each
  range of characters; the few characters none of them has are fitted from
  default8x16 by dropping rows that are blank.
- 7 x 8, 7 x 14: derived from the 8-pixel fonts (below).
- 16 x 14: the 8 x 14 font with every pixel doubled across.
"""

import os
import sys

import cp437
import psf

HEADER_SIZE = 89
FONT_BYTES = 18432

# Box-drawing, shade and block characters: they fill the cell to its edges,
# so narrowing them must not move their strokes.
CELL_FILLING = set(range(0xB0, 0xE0))

FONTS_14 = [
    "Cyr_a8x14",      # the IBM shapes of the control pictures, boxes, maths
    "iso01.f14",      # Latin-1 letters
    "lat9w-14",
    "lat4u-14",       # the florin
    "iso07.f14",      # Greek
    "koi8u_8x14",
    "ruscii_8x14",
    "LatArCyrHeb-14",
]


def lookup(font, code):
    """The rows of the font's glyph for code page 437 character code, or None."""
    return font.glyph(cp437.UNICODE[code])


def fit_rows(rows, height):
    """Drops blank rows (from the bottom, then the top) until height remain."""
    rows = list(rows)
    while len(rows) > height:
        if rows[-1] == 0:
            rows.pop()
        elif rows[0] == 0:
            rows.pop(0)
        else:
            raise ValueError("glyph does not fit")
    return bytes(rows)


def font_8x8(directory):
    source = psf.read(os.path.join(directory, "default8x9.psf.gz"))
    out = bytearray()
    for code in range(256):
        glyph = lookup(source, code) if code else bytes(9)
        if glyph is None:
            raise ValueError(f"8x8: no glyph for {code}")
        out += glyph[:8]
    return bytes(out)


def font_8x14(directory):
    sources = [psf.read(os.path.join(directory, name + ".psf.gz")) for name in FONTS_14]
    tall = psf.read(os.path.join(directory, "default8x16.psf.gz"))
    out = bytearray()
    for code in range(256):
        glyph = bytes(14) if code == 0 else None
        for font in sources:
            if glyph is not None:
                break
            glyph = lookup(font, code)
        if glyph is None:
            glyph = lookup(tall, code)
            if glyph is None:
                raise ValueError(f"8x14: no glyph for {code}")
            glyph = fit_rows(glyph, 14)
        out += glyph
    return bytes(out)


def column(rows, c):
    return [(r >> (7 - c)) & 1 for r in rows]


def narrow(rows, code):
    """Seven columns from eight, left-aligned in bits 7..1.

    Most glyphs leave their eighth column empty and lose nothing. Cell
    fillers drop it, so their strokes stay in place and still meet the
    neighbouring cells. Any other glyph that uses all eight columns merges
    the two neighbouring columns that differ least.
    """
    if all(r & 1 == 0 for r in rows) or code in CELL_FILLING:
        return bytes(r & 0xFE for r in rows)
    cols = [column(rows, c) for c in range(8)]
    best = min(range(7), key=lambda c: (sum(a != b for a, b in zip(cols[c], cols[c + 1])), -c))
    merged = cols[:best] + [[a | b for a, b in zip(cols[best], cols[best + 1])]] + cols[best + 2:]
    out = []
    for i in range(len(rows)):
        value = 0
        for c in range(7):
            value |= merged[c][i] << (7 - c)
        out.append(value)
    return bytes(out)


def narrow_font(font, height):
    out = bytearray()
    for code in range(256):
        out += narrow(font[code * height:(code + 1) * height], code)
    return bytes(out)


def widen_font(font, height):
    out = bytearray()
    for code in range(256):
        for r in font[code * height:(code + 1) * height]:
            wide = 0
            for bit in range(8):
                if r & (0x80 >> bit):
                    wide |= 0xC000 >> (2 * bit)
            out += bytes([wide >> 8, wide & 0xFF])
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: mkquorip.py CONSOLEFONT_DIR OUTPUT")
    directory, output = sys.argv[1], sys.argv[2]
    f8 = font_8x8(directory)
    f14 = font_8x14(directory)
    data = f8 + narrow_font(f8, 8) + f14 + narrow_font(f14, 14) + widen_font(f14, 14)
    assert len(data) == FONT_BYTES, len(data)
    header = b"QUORIP.FNT bitmap fonts 8x8 7x8 8x14 7x14 16x14, code page 437\r\n\x1a"
    header = header.ljust(HEADER_SIZE, b"\0")
    assert len(header) == HEADER_SIZE
    tmp = output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + data)
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
