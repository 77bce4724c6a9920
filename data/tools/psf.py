"""PC Screen Fonts, PSF 1 and 2, as Debian's console fonts (console-data)
ship them, gzipped or not: the one reader of them for the font tools and
the screen renderer.

Only fonts 8 pixels wide are read (one byte a glyph row, bit 7 the leftmost
pixel), the width of the PC's text and of the RIPscrip fonts.
"""
import gzip
import struct
from typing import NamedTuple

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE_512 = 0x01
PSF1_MODE_HAS_TABLE = 0x02
PSF1_END, PSF1_SEQUENCE = 0xFFFF, 0xFFFE

PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF2_HAS_TABLE = 0x01
PSF2_END, PSF2_SEQUENCE = b"\xff", b"\xfe"


class NotAFont(ValueError):
    """A file that is no PSF font, or one not 8 pixels wide."""


class Font(NamedTuple):
    height: int
    glyphs: list  # `height` bytes each
    unicode: dict  # code point: index of the first glyph that shows it

    def glyph(self, code_point):
        """The rows of the glyph that shows code_point, or None."""
        index = self.unicode.get(code_point)
        return None if index is None else self.glyphs[index]


def read(path):
    """The font in the file at path (gzipped when its name ends in .gz)."""
    with (gzip.open(path) if path.endswith(".gz") else open(path, "rb")) as f:
        data = f.read()
    if data[:2] == PSF1_MAGIC:
        return _psf1(data)
    if data[:4] == PSF2_MAGIC:
        return _psf2(path, data)
    raise NotAFont(f"{path}: not a PSF font")


def _psf1(data):
    mode, height = data[2], data[3]
    count = 512 if mode & PSF1_MODE_512 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    unicode = {}
    if mode & PSF1_MODE_HAS_TABLE:
        # Each glyph's entry: its code points, then the sequences it shows
        # (each after a PSF1_SEQUENCE), then PSF1_END. A sequence is never
        # one code point, so the rest of the entry is passed over.
        pos, glyph = 4 + count * height, 0
        while glyph < count and pos + 1 < len(data):
            (u,) = struct.unpack_from("<H", data, pos)
            pos += 2
            if u == PSF1_END:
                glyph += 1
            elif u == PSF1_SEQUENCE:
                while pos + 1 < len(data):
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == PSF1_END:
                        break
                glyph += 1
            else:
                unicode.setdefault(u, glyph)
    return Font(height, glyphs, unicode)


def _psf2(path, data):
    _, header, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
    if width != 8:
        raise NotAFont(f"{path}: {width} pixels wide")
    glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
    unicode = {}
    if flags & PSF2_HAS_TABLE:
        # Each glyph's entry: its characters in UTF-8, then its sequences
        # (each after a PSF2_SEQUENCE), then PSF2_END; neither byte occurs
        # in UTF-8. A character the entry garbles becomes U+FFFD, which no
        # lookup asks for.
        entries = data[header + count * size:].split(PSF2_END)
        for glyph, entry in enumerate(entries[:count]):
            for ch in entry.split(PSF2_SEQUENCE)[0].decode("utf-8", "replace"):
                unicode.setdefault(ord(ch), glyph)
    return Font(height, glyphs, unicode)
