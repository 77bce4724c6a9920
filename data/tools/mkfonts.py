#!/usr/bin/python3
"""Builds the virtual PC's font tables as a C++ source file.

Bitmap fonts come from Debian's console fonts (console-data): each glyph is
looked up through the font's Unicode table at the code point that code page
437 shows at that position, so the tables are in CP437 order whatever order
the console font keeps. Stroked fonts come from the Hershey fonts
(hershey-fonts-data), one face per stroked font number; the two outline
faces are a Hershey face's strokes thickened, each glyph the closed
contours around the points within a half stroke of its strokes.

usage: mkfonts.py CONSOLEFONTS_DIR HERSHEY_DIR OUTPUT.cpp
"""
import math
import os
import sys

import cp437
import psf

def readable_font(path):
    """The font at path, or None for a file that is not one (another
    format, another width)."""
    try:
        return psf.read(path)
    except psf.NotAFont:
        return None


def bitmap_font(fontdir, height, preferred, fallback=None):
    """256 glyphs of `height` rows in CP437 order: from the preferred fonts
    in order, then from any console font of that size, then (for the few
    characters no font of that size has) from `fallback` scaled down."""
    fonts = []
    for name in preferred:
        f = readable_font(os.path.join(fontdir, name))
        if f and f.height == height:
            fonts.append(f)
    for name in sorted(os.listdir(fontdir)):
        if name.endswith(".psf.gz") and name not in preferred:
            f = readable_font(os.path.join(fontdir, name))
            if f and f.height == height and f.unicode:
                fonts.append(f)
    out = bytearray()
    for code, u in enumerate(cp437.UNICODE):
        glyph = None
        if code == 0:
            glyph = bytes(height)
        for font in fonts:
            if glyph is None:
                glyph = font.glyph(u)
        if glyph is None and fallback is not None:
            big = fallback[code * 16:(code + 1) * 16]
            glyph = bytes(big[2 * r] | big[2 * r + 1] for r in range(8))
        if glyph is None:
            sys.exit("mkfonts: no glyph for CP437 %02Xh (U+%04X)" % (code, u))
        out += glyph
    return bytes(out)


# Stroked font numbers 1-10, in the order of the BGI font set, with the
# Hershey face that resembles each and a factor (numerator, denominator)
# that gives the face its size at the design size: every Hershey face here
# has capitals 21 units high. The small font's capitals are 8 pixels at the
# design size (2/5): at 6 (2/7) its lower case is 4 pixels high and falls
# apart on the 640 x 350 screen, "s" and "e" turning into "a".
#
# The european and bold fonts are outline faces: art fills the inside of
# their letters. They are built from a skeleton face (OUTLINE_FACES) in
# units of half a Hershey unit, capitals 42 high.
STROKE_FACES = [
    ("triplex", "rowmant.jhf", 1, 1),
    ("small", "futural.jhf", 2, 5),
    ("sans-serif", "futuram.jhf", 1, 1),
    ("gothic", "gothiceng.jhf", 1, 1),
    ("script", "scripts.jhf", 1, 1),
    ("simplex", "rowmans.jhf", 1, 1),
    ("triplex script", "scriptc.jhf", 1, 1),
    ("complex", "rowmand.jhf", 1, 1),
    ("european", "futural.jhf", 1, 1),
    ("bold", "futural.jhf", 20, 21),
]
HERSHEY_CAP_TOP, HERSHEY_BASELINE = -12, 9
OUTLINE_CAP_TOP, OUTLINE_BASELINE = -24, 18

# Outline faces by font name: the half width of their strokes and how much
# narrower than the skeleton's their letters are drawn, both in the outline
# units. At the smallest character size (3/5) a stroke of the european
# font is 8 x 3/5 = 4.8 pixels across, of the bold 10 x 20/21 x 3/5 = 5.7:
# an inside at least 2 pixels wide between the two edges of every stroke,
# so that a fill seeded there paints the letter and stops at its edges.
# The narrowing gives the widths the art lays out for: a title of 12
# capitals within 235 pixels at the smallest size, one of 17 mixed letters
# within 267.
OUTLINE_FACES = {
    "european": (4, 0.8),
    "bold": (4.5, 0.85),
}
# The room each side of an outline letter's ink, so that neighbours never
# touch and a fill inside one letter cannot reach the next.
OUTLINE_GAP = 2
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


def outline_glyph(strokes, radius, res=4):
    """Closed contours (lists of (x, y) floats) of the points within
    radius of the strokes (lists of (x, y) floats)."""
    pts = [p for s in strokes for p in s]
    if not pts:
        return []
    x0 = math.floor(min(p[0] for p in pts) - radius) - 1
    y0 = math.floor(min(p[1] for p in pts) - radius) - 1
    y1 = math.ceil(max(p[1] for p in pts) + radius) + 1
    rows = [0] * ((y1 - y0) * res + 1)

    def cover(ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy)
        top = int((min(ay, by) - radius - y0) * res) - 1
        bottom = int((max(ay, by) + radius - y0) * res) + 1
        for j in range(max(top, 0), min(bottom, len(rows) - 1) + 1):
            yc = y0 + (j + 0.5) / res
            spans = []
            for cx, cy in ((ax, ay), (bx, by)):
                h = radius * radius - (yc - cy) ** 2
                if h >= 0:
                    spans.append((cx - math.sqrt(h), cx + math.sqrt(h)))
            if length > 0:
                lo, hi = -math.inf, math.inf
                # (x - ax) * dx + (yc - ay) * dy in [0, length^2] and
                # |(yc - ay) * dx - (x - ax) * dy| <= radius * length.
                for a, b, low, high in ((dx, (yc - ay) * dy - ax * dx, 0, length * length),
                                        (-dy, (yc - ay) * dx + ax * dy, -radius * length, radius * length)):
                    if a == 0:
                        if not low <= b <= high:
                            lo, hi = 1, 0
                        continue
                    u, v = (low - b) / a, (high - b) / a
                    lo, hi = max(lo, min(u, v)), min(hi, max(u, v))
                if lo <= hi:
                    spans.append((lo, hi))
            if not spans:
                continue
            lo = min(s[0] for s in spans)
            hi = max(s[1] for s in spans)
            i0 = math.ceil((lo - x0) * res - 0.5)
            i1 = math.floor((hi - x0) * res - 0.5)
            if i1 >= i0:
                rows[j] |= ((1 << (i1 - i0 + 1)) - 1) << i0

    for s in strokes:
        if len(s) == 1:
            cover(s[0][0], s[0][1], s[0][0], s[0][1])
        for a, b in zip(s, s[1:]):
            cover(a[0], a[1], b[0], b[1])

    # Boundary edges of the covered cells, each cell's sides clockwise on
    # the screen (y down): outer contours run clockwise, holes the other way.
    out = {}
    def edge(a, b):
        out.setdefault(a, []).append(b)
    def bits(v):
        while v:
            low = v & -v
            yield low.bit_length() - 1
            v ^= low
    for j in range(len(rows)):
        row = rows[j]
        above = rows[j - 1] if j > 0 else 0
        below = rows[j + 1] if j + 1 < len(rows) else 0
        for i in bits(row & ~above):
            edge((i, j), (i + 1, j))
        for i in bits(row & ~below):
            edge((i + 1, j + 1), (i, j + 1))
        for i in bits(row & ~(row << 1)):  # no covered cell on the left
            edge((i, j + 1), (i, j))
        for i in bits(row & ~(row >> 1)):  # none on the right
            edge((i + 1, j), (i + 1, j + 1))

    loops = []
    while out:
        start = next(iter(out))
        loop = [start]
        prev = None
        at = start
        while True:
            nexts = out[at]
            if len(nexts) == 1:
                nxt = nexts[0]
            else:
                # Two ways on at a corner shared by two cells touching
                # diagonally: the right turn keeps to the cell just gone along.
                ix, iy = at[0] - prev[0], at[1] - prev[1]
                nxt = next(n for n in nexts if (ix * (n[1] - at[1]) - iy * (n[0] - at[0])) > 0)
            nexts.remove(nxt)
            if not nexts:
                del out[at]
            prev, at = at, nxt
            if at == start:
                break
            loop.append(at)
        loops.append([(x0 + x / res, y0 + y / res) for x, y in loop])
    return loops


def simplify(loop, tolerance):
    """Douglas-Peucker on a closed loop."""
    n = len(loop)
    far = max(range(n), key=lambda i: (loop[i][0] - loop[0][0]) ** 2 + (loop[i][1] - loop[0][1]) ** 2)
    def dp(points):
        if len(points) < 3:
            return points
        (ax, ay), (bx, by) = points[0], points[-1]
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy)
        best, worst = 0, -1.0
        for i in range(1, len(points) - 1):
            px, py = points[i]
            d = abs((px - ax) * dy - (py - ay) * dx) / length if length else math.hypot(px - ax, py - ay)
            if d > worst:
                best, worst = i, d
        if worst <= tolerance:
            return [points[0], points[-1]]
        return dp(points[:best + 1])[:-1] + dp(points[best:])
    first = dp(loop[:far + 1])
    second = dp(loop[far:] + [loop[0]])
    return first[:-1] + second[:-1]


def segment_distance(a, b, c, d):
    """The least distance between segments ab and cd."""
    def point(p, q, r):
        dx, dy = r[0] - q[0], r[1] - q[1]
        length2 = dx * dx + dy * dy
        t = 0 if length2 == 0 else max(0, min(1, ((p[0] - q[0]) * dx + (p[1] - q[1]) * dy) / length2))
        return math.hypot(p[0] - q[0] - t * dx, p[1] - q[1] - t * dy)
    def side(p, q, r):
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
    if side(a, b, c) * side(a, b, d) < 0 and side(c, d, a) * side(c, d, b) < 0:
        return 0
    return min(point(a, c, d), point(b, c, d), point(c, a, b), point(d, a, b))


def stroke_distance(s, t):
    segments = lambda u: list(zip(u, u[1:])) or [(u[0], u[0])]
    return min(segment_distance(a, b, c, d) for a, b in segments(s) for c, d in segments(t))


def keep_apart(strokes, room):
    """Strokes of a glyph with the ends pulled back that come nearer than
    room to a part of the glyph they do not touch ("!" and "?" above their
    dots): thickened, the two would run together through a narrow neck."""
    parts = list(range(len(strokes)))
    def part(i):
        while parts[i] != i:
            i = parts[i]
        return i
    for i in range(len(strokes)):
        for j in range(i + 1, len(strokes)):
            if stroke_distance(strokes[i], strokes[j]) < 0.5:
                parts[part(i)] = part(j)
    out = []
    for i, s in enumerate(strokes):
        s = list(s)
        others = [t for j, t in enumerate(strokes) if part(j) != part(i)]
        for end, inner in ((0, 1), (-1, -2)):
            if len(s) < 2 or not others:
                continue
            near = min(stroke_distance([s[end]], t) for t in others)
            if near >= room:
                continue
            (ex, ey), (ix, iy) = s[end], s[inner]
            length = math.hypot(ex - ix, ey - iy)
            pull = min(room - near, 0.6 * length)
            s[end] = (ex + (ix - ex) * pull / length, ey + (iy - ey) * pull / length)
        out.append(s)
    return out


def outlines_meet(contours):
    """Whether two edges of closed contours cross or touch, other than
    neighbours at their shared corner."""
    def side(p, q, r):
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
    edges = [(c[i], c[(i + 1) % len(c)]) for c in contours for i in range(len(c))]
    for i in range(len(edges)):
        a, b = edges[i]
        for j in range(i + 1, len(edges)):
            c, d = edges[j]
            if len({a, b, c, d}) < 4:
                continue
            s1, s2, s3, s4 = side(a, b, c), side(a, b, d), side(c, d, a), side(c, d, b)
            if s1 * s2 < 0 and s3 * s4 < 0:
                return True
            if segment_distance(a, b, c, d) < 0.5:
                return True
    return False


def outline_face(glyphs, radius, narrowing):
    """Glyphs of an outline face made from skeleton glyphs: (left, right,
    points) as load_hershey gives them, in outline units."""
    height = OUTLINE_BASELINE - OUTLINE_CAP_TOP
    ky = (height - 2 * radius) / (HERSHEY_BASELINE - HERSHEY_CAP_TOP)
    kx = ky * narrowing
    faced = []
    for left, right, points in glyphs:
        strokes, stroke = [], []
        for p in points + [None]:
            if p is None:
                if stroke:
                    strokes.append(stroke)
                stroke = []
            else:
                stroke.append((p[0] * kx, OUTLINE_CAP_TOP + radius + (p[1] - HERSHEY_CAP_TOP) * ky))
        # A dot is drawn as a little ring: thickened it becomes one round
        # blob, its middle point thickened, that keeps clear of its
        # neighbours (":" has two dots one above the other).
        for k, stroke in enumerate(strokes):
            cx = sum(p[0] for p in stroke) / len(stroke)
            cy = sum(p[1] for p in stroke) / len(stroke)
            if all(math.hypot(p[0] - cx, p[1] - cy) <= 1.5 * ky for p in stroke):
                strokes[k] = [(cx, cy)]
        loops = outline_glyph(keep_apart(strokes, 2 * radius + 3), radius)
        # Simplified and put on the whole units, an outline must not cross
        # or touch itself or another: where it would (a notch narrower than
        # the simplification's tolerance), it is simplified less.
        for tolerance in (0.3, 0.15, 0.05):
            contours = []
            for loop in loops:
                corners = []
                for x, y in simplify(loop, tolerance):
                    q = (round(x), round(y))
                    if not corners or corners[-1] != q:
                        corners.append(q)
                while len(corners) > 1 and corners[-1] == corners[0]:
                    corners.pop()
                if len(corners) >= 3:
                    contours.append(corners)
            if not outlines_meet(contours):
                break
        if not contours:
            faced.append((round(left * kx), round(right * kx), []))
            continue
        ink = [p for c in contours for p in c]
        out = []
        for c in contours:
            out += c + [c[0], None]
        faced.append((min(p[0] for p in ink) - OUTLINE_GAP, max(p[0] for p in ink) + OUTLINE_GAP, out[:-1]))
    return faced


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
    for name, file, _, _ in STROKE_FACES:
        rows = []
        glyphs = load_hershey(os.path.join(hersheydir, file))
        if name in OUTLINE_FACES:
            glyphs = outline_face(glyphs, *OUTLINE_FACES[name])
        for left, right, points in glyphs:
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
        top, base = (OUTLINE_CAP_TOP, OUTLINE_BASELINE) if name in OUTLINE_FACES else (HERSHEY_CAP_TOP, HERSHEY_BASELINE)
        out.append('    {"%s", %d, %d, %d, %d},' % (name, num, den, top, base))
    out.append("};")
    out.append("")
    out.append("}  // namespace pc::fontdata")
    text = "\n".join(out) + "\n"
    tmp = output + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, output)


main()
