#!/usr/bin/python3
"""Builds the virtual PC's font tables as a C++ source file.

Bitmap fonts come from Debian's console fonts (console-data): each glyph is
looked up through the font's Unicode table at the code point that code page
437 shows at that position, so the tables are in CP437 order whatever order
the console font keeps. Stroked fonts come from the Hershey fonts
(hershey-fonts-data), one face per stroked font number.

usage: mkfonts.py CONSOLEFONTS_DIR HERSHEY_DIR OUTPUT.cpp
"""
import gzip
import os
import struct
import sys

# What CP437 shows at 00h-1Fh and 7Fh (the PC's graphic characters), then
# the printable ASCII range, then Python's own table for 80h-FFh.
CP437_LOW = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_unicode():
    table = []
    for i in range(256):
        if i < 32:
            table.append(ord(CP437_LOW[i]))
        elif i == 127:
            table.append(0x2302)
        elif i < 127:
            table.append(i)
        else:
            table.append(ord(bytes([i]).decode("cp437")))
    return table


def load_psf(path):
    """(height, glyphs, {code point: glyph index}) of a PSF1 or PSF2 font,
    or None for another format or a font not 8 pixels wide."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    mapping = {}
    if data[:2] == b"\x36\x04":
        mode, size = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * size:4 + (i + 1) * size] for i in range(count)]
        if mode & 2:
            pos, g = 4 + count * size, 0
            while g < count and pos + 1 < len(data):
                (u,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if u == 0xFFFF:
                    g += 1
                elif u == 0xFFFE:
                    # A combining sequence: never a single code point.
                    while pos + 1 < len(data):
                        (u,) = struct.unpack_from("<H", data, pos)
                        pos += 2
                        if u == 0xFFFF:
                            break
                    g += 1
                else:
                    mapping.setdefault(u, g)
        return size, glyphs, mapping
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, header, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        if width != 8:
            return None
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        if flags & 1:
            entries = data[header + count * size:].split(b"\xff")
            for g, entry in enumerate(entries[:count]):
                for ch in entry.split(b"\xfe")[0].decode("utf-8", "replace"):
                    mapping.setdefault(ord(ch), g)
        return height, glyphs, mapping
    return None


def bitmap_font(fontdir, height, preferred, fallback=None):
    """256 glyphs of `height` rows in CP437 order: from the preferred fonts
    in order, then from any console font of that size, then (for the few
    characters no font of that size has) from `fallback` scaled down."""
    fonts = []
    for name in preferred:
        f = load_psf(os.path.join(fontdir, name))
        if f and f[0] == height:
            fonts.append(f)
    for name in sorted(os.listdir(fontdir)):
        if name.endswith(".psf.gz") and name not in preferred:
            f = load_psf(os.path.join(fontdir, name))
            if f and f[0] == height and f[2]:
                fonts.append(f)
    out = bytearray()
    for code, u in enumerate(cp437_unicode()):
        glyph = None
        if code == 0:
            glyph = bytes(height)
        for _, glyphs, mapping in fonts:
            if glyph is None and u in mapping:
                glyph = glyphs[mapping[u]][:height]
        if glyph is None and fallback is not None:
            big = fallback[code * 16:(code + 1) * 16]
            glyph = bytes(big[2 * r] | big[2 * r + 1] for r in range(8))
        if glyph is None:
            sys.exit("mkfonts: no glyph for CP437 %02Xh (U+%04X)" % (code, u))
        out += glyph
    return bytes(out)


# Stroked font numbers 1-10, in the order of the BGI font set, with the
# Hershey face that resembles each and a factor (numerator, denominator)
# that gives the face its size at the design size: every face here has
# capitals 21 units high. The small font's capitals are 8 pixels at the
# design size (2/5): at 6 (2/7) its lower case is 4 pixels high and falls
# apart on the 640 x 350 screen, "s" and "e" turning into "a".
STROKE_FACES = [
    ("triplex", "rowmant.jhf", 1, 1),
    ("small", "futural.jhf", 2, 5),
    ("sans-serif", "futuram.jhf", 1, 1),
    ("gothic", "gothiceng.jhf", 1, 1),
    ("script", "scripts.jhf", 1, 1),
    ("simplex", "rowmans.jhf", 1, 1),
    ("triplex script", "scriptc.jhf", 1, 1),
    ("complex", "rowmand.jhf", 1, 1),
    ("european", "timesi.jhf", 2, 1),
    ("bold", "timesrb.jhf", 40, 21),
]
PEN_UP = -128


def load_hershey(path):
    """Glyphs for ASCII 32-126: (left, right, [(x, y) or None for pen up])."""
    glyphs = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if len(line) < 10:
                continue
            count = int(line[5:8])
            body = line[8:]
            if len(body) < 2 * count:
                sys.exit("mkfonts: short glyph in %s" % path)
            left, right = ord(body[0]) - 82, ord(body[1]) - 82
            points = []
            for i in range(1, count):
                a, b = body[2 * i], body[2 * i + 1]
                points.append(None if (a, b) == (" ", "R") else (ord(a) - 82, ord(b) - 82))
            glyphs.append((left, right, points))
    if len(glyphs) < 95:
        sys.exit("mkfonts: %s has %d glyphs" % (path, len(glyphs)))
    return glyphs[:95]


def c_bytes(data, per_line=16):
    rows = []
    for i in range(0, len(data), per_line):
        rows.append("    " + ", ".join("0x%02X" % b for b in data[i:i + per_line]) + ",")
    return "\n".join(rows)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    fontdir, hersheydir, output = sys.argv[1:]
    f16 = bitmap_font(fontdir, 16, ["default8x16.psf.gz"])
    f8 = bitmap_font(fontdir, 8, ["Cyr_a8x8.psf.gz", "lat1-08.psf.gz"], fallback=f16)

    vertices = []
    glyph_rows = []
    for _, file, _, _ in STROKE_FACES:
        rows = []
        for left, right, points in load_hershey(os.path.join(hersheydir, file)):
            start = len(vertices) // 2
            for p in points:
                vertices += [PEN_UP, PEN_UP] if p is None else [p[0], p[1]]
            rows.append("{%d, %d, %d, %d}" % (start, len(vertices) // 2 - start, left, right))
        glyph_rows.append(rows)

    out = []
    out.append("// Generated by data/tools/mkfonts.py from console-data and")
    out.append("// hershey-fonts-data. Do not edit.")
    out.append('#include "pc/font_data.h"')
    out.append("")
    out.append("namespace pc::fontdata {")
    out.append("")
    out.append("const uint8_t kFont8x8[256 * 8] = {")
    out.append(c_bytes(f8))
    out.append("};")
    out.append("")
    out.append("const uint8_t kFont8x16[256 * 16] = {")
    out.append(c_bytes(f16))
    out.append("};")
    out.append("")
    out.append("const uint16_t kCp437Unicode[256] = {")
    table = cp437_unicode()
    for i in range(0, 256, 12):
        out.append("    " + ", ".join("0x%04X" % u for u in table[i:i + 12]) + ",")
    out.append("};")
    out.append("")
    out.append("const int8_t kStrokeVertices[%d] = {" % len(vertices))
    for i in range(0, len(vertices), 20):
        out.append("    " + ", ".join(str(v) for v in vertices[i:i + 20]) + ",")
    out.append("};")
    out.append("")
    out.append("const StrokeGlyph kStrokeGlyphs[kStrokeFaces][kStrokeGlyphCount] = {")
    for rows in glyph_rows:
        out.append("    {")
        for i in range(0, len(rows), 6):
            out.append("        " + ", ".join(rows[i:i + 6]) + ",")
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("const StrokeFace kStrokeFace[kStrokeFaces] = {")
    for name, _, num, den in STROKE_FACES:
        out.append('    {"%s", %d, %d},' % (name, num, den))
    out.append("};")
    out.append("")
    out.append("}  // namespace pc::fontdata")
    text = "\n".join(out) + "\n"
    tmp = output + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, output)


main()
