"""The bulletin's other views, for a board's web site and chat channels:
the picture (--png) against the screen a caller's terminal shows, cell by
cell, and the web page (--html) as HTML5's parser reads it and as
headless Chromium lays it out and shows it at a phone's and a desktop's
width. Names come from other boards: markup, escape sequences and control
bytes in them stay text."""
import html
import json
import os
import shutil
import subprocess
import sys

import html5lib
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "content"))
sys.path.insert(0, HERE)
from ansi_screens import COLS, show  # noqa: E402
from bulletin_layout_test import league_of_three, run  # noqa: E402
from check_screens import JUNK  # noqa: E402

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
HOSTILE = "<script>alert(1)</script>"
PLAYS = {
    "A": [("Ann Arbor", 90.0), (HOSTILE, 80.0)],
    "B": [("Bea", 95.0), ("Dee \x1b[2J\x07", 70.0), ("E" * 30, 60.0), ("F\u00e9lix & 'Co' \"Ltd\"", 66.666672),
          ("Gus", 10.0)],
    "C": [("Cy %d" % i, 50.0) for i in range(6)],
}
NAMES = {"C": "Board <C> & \"Co\""}
DEE = "Dee  [2J "  # its escape and bell as blanks
FELIX = "F\u00e9lix & 'Co' \"Ltd\""

# What a reader sees in each table of B's page: rank, then the cells.
EXPECTED = {
    "Best on this board": [
        ["1", "Bea", "95 %"], ["2", DEE, "70 %"], ["3", FELIX, "67 %"], ["4", "E" * 30, "60 %"], ["5", "Gus", "10 %"]],
    "League standings": [
        ["1", "Board B", "5", "302"], ["2", NAMES["C"], "6", "250"], ["3", "Board A", "2", "170"]],
    "Best in the league": [
        ["1", "Bea", "Board B", "95 %"], ["2", "Ann Arbor", "Board A", "90 %"], ["3", HOSTILE, "Board A", "80 %"],
        ["4", DEE, "Board B", "70 %"], ["5", FELIX, "Board B", "67 %"]],
}

# VGA's 16 colours as libansilove draws them, by PC colour number.
VGA = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
       "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff"]


@pytest.fixture(scope="module")
def board(tmp_path_factory):
    root = tmp_path_factory.mktemp("views")
    boards = league_of_three(root, PLAYS, NAMES)
    door = boards["B"]
    done = run(door, "bulletin", "--png=" + os.path.join(door, "standings.png"),
               "--html", os.path.join(door, "standings.html"))
    lines = done.stdout.decode().splitlines()
    assert lines[1:] == ["quorleague: wrote %s/standings.png: the bulletin as a picture of 80 x 25" % door,
                         "quorleague: wrote %s/standings.html: the standings as a web page" % door]
    return door


def chromium(tmp_path, *args):
    profile = tmp_path / "profile"
    done = subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                           "--user-data-dir=%s" % profile] + list(args),
                          capture_output=True, timeout=120)
    assert done.returncode == 0, "headless Chromium did not run (scripts/setup installs it):\n" + \
        done.stderr.decode(errors="replace")[-2000:]
    return done.stdout.decode()


# ------------------------------------------------------------ picture ----

def pixels(path):
    """(width, height, rows of hex colours) of a PNG, through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, check=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    assert len(raw) == w * h * 3
    return w, h, [[raw[(y * w + x) * 3:(y * w + x) * 3 + 3].hex() for x in range(w)] for y in range(h)]


def test_the_picture_is_the_screen_a_caller_sees(board):
    w, h, image = pixels(os.path.join(board, "standings.png"))
    assert (w, h) == (80 * 9, 25 * 16)
    with open(os.path.join(board, "TRIVBULL.ANS"), "rb") as f:
        local, _, _ = show(f.read(), JUNK)
    wrong = []
    for row in range(1, 26):
        for col in range(1, COLS + 1):
            block = {image[y][x] for y in range((row - 1) * 16, row * 16) for x in range((col - 1) * 9, col * 9)}
            if row <= len(local.chars):
                char, attr = chr(local.chars[row - 1][col - 1]), local.attrs[row - 1][col - 1]
            else:
                char, attr = " ", 0x07
            fg, bg = VGA[attr & 0x0F], VGA[(attr >> 4) & 0x07]
            # A blank is its background alone; a glyph is drawn in its
            # colour on its background, and in nothing else.
            want_ok = block == {bg} if char == " " else (fg in block and block <= {fg, bg})
            if not want_ok:
                wrong.append((row, col, char, sorted(block)))
    assert wrong[:5] == []


# ------------------------------------------------------------ web page ----

def test_the_page_is_valid_html_and_needs_nothing_from_elsewhere(board):
    with open(os.path.join(board, "standings.html"), "rb") as f:
        data = f.read()
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    document = parser.parse(data)  # raises at the first parse error
    assert data.startswith(b"<!DOCTYPE html>\n")
    assert document.find("head/meta[@charset='utf-8']") is not None
    assert document.find("head/meta[@name='viewport']") is not None
    tags = {e.tag for e in document.iter()}
    assert tags <= {"html", "head", "meta", "title", "style", "body", "h1", "h2", "p", "table", "thead", "tbody",
                    "tr", "th", "td"}, tags
    attributes = {a for e in document.iter() for a in e.attrib}
    assert attributes <= {"lang", "charset", "name", "content", "class"}, attributes
    style = document.find("head/style").text
    assert "url(" not in style and "@import" not in style
    # Every name is text in its cell, never markup or a terminal's command.
    assert HOSTILE.encode() not in data and b"\x1b" not in data and b"\x07" not in data
    assert html.escape(HOSTILE, quote=True).replace("&#x27;", "&#39;").encode() in data


# The page laid out in a frame of a phone's or a desktop's width, by a
# page of the test's own that reads what the browser made of it.
MEASURE = """<!DOCTYPE html>
<html><body style="margin:0">
<iframe id="page" src="standings.html" style="border:0;width:%dpx;height:%dpx"></iframe>
<pre id="measured"></pre>
<script>
document.getElementById("page").addEventListener("load", function () {
  var d = this.contentDocument, root = d.documentElement, width = root.clientWidth;
  var found = {viewport: this.contentWindow.innerWidth, scrollWidth: root.scrollWidth, clientWidth: width,
               outside: [], clipped: [], tables: {}};
  d.querySelectorAll("body *").forEach(function (e) {
    var box = e.getBoundingClientRect();
    if (box.left < -0.5 || box.right > width + 0.5) found.outside.push(e.tagName + " " + e.textContent.slice(0, 40));
    if (e.scrollWidth > e.clientWidth + 1 && e.clientWidth > 0) found.clipped.push(e.tagName + " " + e.textContent.slice(0, 40));
  });
  d.querySelectorAll("table").forEach(function (t) {
    var h = t.previousElementSibling;
    while (h && h.tagName != "H2") h = h.previousElementSibling;
    found.tables[h.textContent] = Array.from(t.tBodies[0].rows).map(function (r) {
      return Array.from(r.cells).map(function (c) { return c.textContent; });
    });
  });
  document.getElementById("measured").textContent = JSON.stringify(found);
});
</script>
</body></html>
"""


@pytest.mark.parametrize("width,height", [(360, 740), (1280, 800)], ids=["phone", "desktop"])
def test_names_and_ranks_fit_a_phone_and_a_desktop(board, tmp_path, width, height):
    probe = os.path.join(board, "measure-%d.html" % width)
    with open(probe, "w") as f:
        f.write(MEASURE % (width, height))
    dom = chromium(tmp_path, "--allow-file-access-from-files", "--virtual-time-budget=10000",
                   "--window-size=%d,%d" % (max(width, 800), height), "--dump-dom", "file://" + probe)
    start = dom.index('<pre id="measured">') + len('<pre id="measured">')
    found = json.loads(html.unescape(dom[start:dom.index("</pre>", start)]))
    assert found["viewport"] == width
    assert found["scrollWidth"] <= found["clientWidth"], "the page is wider than the screen"
    assert found["outside"] == [] and found["clipped"] == []
    assert found["tables"] == EXPECTED

    # What a visitor sees: the screen's picture, read back by OCR.
    shot = str(tmp_path / "shot.png")
    chromium(tmp_path, "--force-device-scale-factor=2", "--hide-scrollbars",
             "--window-size=%d,%d" % (width, height), "--screenshot=" + shot,
             "file://" + os.path.join(board, "standings.html"))
    w, h, _ = pixels(shot)
    assert (w, h) == (2 * width, 2 * height)
    seen = subprocess.run(["tesseract", shot, "-"], capture_output=True, check=True).stdout.decode()
    for text in ("Best on this board", "1 Bea 95 %", "5 Gus 10 %"):
        assert text in seen, "%r not on the screen:\n%s" % (text, seen)
