"""TRIVBULL.ANS as quorleague writes it, read through the two terminal
models the shipped screens are checked with (tests/content): the door's
local emulator and pyte as the caller's terminal. The bulletin must show
the ranking, and as the door's backdrop it must keep to the rules of a
shipped TRIVBULL.ANS: no scroll, no page prompt, the same look on both
screens, and blank where the door writes its own list."""
import os
import shutil
import struct
import subprocess
import sys
import zlib

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "content"))
from ansi_screens import (PAGE_LINES, TEXT_ROWS, COLS, WHITE_TERMINAL, unsupported, show,  # noqa: E402
                          local_cell, caller_cell, same_look, default_background_cells)
from check_screens import GAME_PLACES, JUNK  # noqa: E402

QUORLEAGUE = os.environ["QUORLEAGUE"]


def record(name, score):
    return name.encode("cp437").ljust(31, b"\0")[:31] + struct.pack("<f", score)


def run(door, *args, expect=0):
    done = subprocess.run([QUORLEAGUE, "-d", door] + list(args), capture_output=True, timeout=30)
    assert done.returncode == expect, done.stderr.decode()
    return done


def bulletin(door, *args):
    run(door, "bulletin", *args)
    with open(os.path.join(door, "TRIVBULL.ANS"), "rb") as f:
        return f.read()


def text(local, row, first, last):
    return "".join(local_cell(local, row, c)[0] for c in range(first, last + 1))


def check_backdrop_rules(data):
    assert unsupported(data) == []
    local, caller, line_feeds = show(data, JUNK)
    assert line_feeds < PAGE_LINES
    assert b"\x1a" not in data
    assert local.scrolls == []
    differ = [(r, c) for r in range(1, TEXT_ROWS + 1) for c in range(1, COLS + 1)
              if not same_look(local_cell(local, r, c), caller_cell(caller, r, c))]
    assert differ[:5] == []
    # The same on a terminal whose own colours are black on white.
    assert default_background_cells(caller)[:5] == []
    differ = [(r, c) for r in range(1, TEXT_ROWS + 1) for c in range(1, COLS + 1)
              if not same_look(local_cell(local, r, c), caller_cell(caller, r, c, WHITE_TERMINAL))]
    assert differ[:5] == []
    assert {caller_cell(caller, r, c)[0] for r in (24, 25) for c in range(1, COLS + 1)} == {" "}
    left = [(r, c) for r in range(1, TEXT_ROWS + 1) for c in range(1, COLS + 1)
            if local_cell(local, r, c)[0] == "X"]
    assert left[:5] == [], "the screen before shows through"
    for row, first, last, what in GAME_PLACES["TRIVBULL.ANS"]:
        taken = [c for c in range(first, last + 1)
                 if local_cell(local, row, c)[0] != " " or local_cell(local, row, c)[1] & 0x70]
        assert taken == [], "%s on row %d" % (what, row)
    return local


def panel_rows(local, count):
    return [text(local, 10 + i, 46, 79).rstrip() for i in range(count)]


def line(rank, name, score):
    return ("%2d " % rank + name[:25].ljust(25) + " " + "%3.0f %%" % score).rstrip()


@pytest.fixture
def door(tmp_path):
    d = tmp_path / "door"
    d.mkdir()
    return str(d)


def test_each_player_once_at_the_best_score_the_most_recent_first_at_a_tie(door):
    scores = [("Ann Arbor", 70.0), ("Bob Brown", 85.0), ("ann arbor", 90.0), ("Cy Young", 85.0),
              ("Dee \x1b[2J", 40.0), ("E" * 30, 100.0), ("", 99.0), ("Nan", float("nan")),
              ("Bob Brown", 20.0), ("F\u00e9lix", 66.666672)]
    with open(os.path.join(door, "PLAYER.DAT"), "wb") as f:
        f.write(b"".join(record(n, s) for n, s in scores) + record("Torn", 100.0)[:20])
    local = check_backdrop_rules(bulletin(door))
    assert text(local, 1, 1, 79).strip() == "Quorbit Trivia  *  Hall of Fame"
    assert text(local, 9, 46, 79) == "Best on this board           Score"
    assert panel_rows(local, 7) == [
        line(1, "E" * 30, 100), line(2, "ann arbor", 90), line(3, "Cy Young", 85), line(4, "Bob Brown", 85),
        line(5, "F\u00e9lix", 67), line(6, "Dee  [2J", 40), ""]
    assert "8 scores by 6 players" in text(local, 7, 1, 79)


def test_top_n_and_its_limits(door):
    with open(os.path.join(door, "PLAYER.DAT"), "wb") as f:
        f.write(b"".join(record("Player %02d" % i, float(i)) for i in range(20)))
    local = check_backdrop_rules(bulletin(door, "--top", "3"))
    assert panel_rows(local, 4) == [line(1, "Player 19", 19), line(2, "Player 18", 18), line(3, "Player 17", 17), ""]
    local = check_backdrop_rules(bulletin(door, "--top", "12"))
    assert panel_rows(local, 12)[11] == line(12, "Player 08", 8)
    for bad in ("0", "13", "x", ""):
        done = run(door, "bulletin", "--top", bad, expect=2)
        assert b"--top takes 1 to 12" in done.stderr


def test_an_empty_board_says_so(door):
    local = check_backdrop_rules(bulletin(door))
    assert panel_rows(local, 1) == ["No scores yet."]


def keygen():
    """A key pair from quorleague keygen: (secret key, public key)."""
    out = subprocess.run([QUORLEAGUE, "keygen"], capture_output=True, check=True).stdout.decode()
    secret = [l.split(" = ")[1] for l in out.splitlines() if l.startswith("secret_key = ")]
    public = [l.split(" = ")[1] for l in out.splitlines() if l.startswith("# public_key = ")]
    return secret[0], public[0]


def write_config(door, name, address, hub, inbound, outbound, secret, trust):
    with open(os.path.join(door, "LEAGUE.CFG"), "w") as f:
        f.write("# test league\ntag = TRIV\naddress = %s\nname = %s\nhub = %s\nis_hub = %s\n"
                "inbound = %s\noutbound = %s\nsecret_key = %s\n%s" % (
                    address, name, hub, "yes" if address == hub else "no", inbound, outbound, secret, trust))


def league_of_three(tmp_path, plays, names=None):
    """Boards A, B and C of a league and its hub, each with the runs of
    `plays` (board -> [(player, score)]) in its PLAYER.DAT; A's and C's
    exports reach B through the hub, and B imports them. `names` gives a
    board another name than "Board X". The door directories by board."""
    boards = {}
    members = {"A": "21:1/101", "B": "21:1/102", "C": "21:1/103"}
    keys = {name: keygen() for name in list(members) + ["hub"]}
    for name, address in list(members.items()) + [("hub", "21:1/100")]:
        d = tmp_path / name
        for sub in ("door", "in", "out"):
            (d / sub).mkdir(parents=True)
        if name == "hub":
            trust = "".join("member = %s %s\n" % (members[m], keys[m][1]) for m in members)
        else:
            trust = "hub_key = %s\n" % keys["hub"][1]
        write_config(str(d / "door"), (names or {}).get(name, "Board " + name), address, "21:1/100",
                     str(d / "in"), str(d / "out"), keys[name][0], trust)
        boards[name] = d
    for name, scores in plays.items():
        with open(boards[name] / "door" / "PLAYER.DAT", "wb") as f:
            f.write(b"".join(record(n, s) for n, s in scores))
        run(str(boards[name] / "door"), "export")
    # The mailers bring A's and C's packets to the hub, and what the hub
    # passes on to B (the hub's own scores are left out here).
    for name in ("A", "C"):
        spool = boards[name] / "door" / "leagueout" / "21.1.100"
        for packet in os.listdir(spool):
            shutil.copy(spool / packet, boards["hub"] / "in" / packet)
    run(str(boards["hub"] / "door"), "import")
    spool = boards["hub"] / "door" / "leagueout" / "21.1.102"
    for packet in os.listdir(spool):
        shutil.copy(spool / packet, boards["B"] / "in" / packet)
    run(str(boards["B"] / "door"), "import")
    return {name: str(d / "door") for name, d in boards.items()}


def test_with_a_league_the_standings_and_the_leagues_best(tmp_path):
    plays = {"A": [("Ann", 90.0), ("Al", 80.0)], "B": [("Bea", 95.0)],
             "C": [("Cy %d" % i, 50.0) for i in range(6)]}
    boards = league_of_three(tmp_path, plays)
    local = check_backdrop_rules(bulletin(boards["B"]))
    assert text(local, 2, 1, 79).strip() == "League TRIV  -  Board B (21:1/102)"
    assert text(local, 3, 2, 39).rstrip() == "League standings       Players Points"
    # Points: the sum of the five best players' best scores.
    assert [text(local, r, 2, 39).rstrip() for r in range(4, 8)] == [
        " 1 Board C                    6    250",
        " 2 Board A                    2    170",
        " 3 Board B                    1     95",
        ""]
    assert text(local, 3, 42, 79) == "Best in the league     Board     Score"
    assert [text(local, r, 42, 79).rstrip() for r in range(4, 9)] == [
        " 1 Bea                 Board B    95 %",
        " 2 Ann                 Board A    90 %",
        " 3 Al                  Board A    80 %",
        " 4 Cy 5                Board C    50 %",
        " 5 Cy 4                Board C    50 %"]
    assert panel_rows(local, 2) == [line(1, "Bea", 95), ""]


def league_record(address, sequence, index, name, score, board):
    """One record of LEAGUE.DAT as docs/league-packet.md lays it out."""
    zone, rest = address.split(":")
    net, node = rest.split("/")
    head = struct.pack("<HHHHI", int(zone), int(net), int(node), index, sequence)
    body = head + record(name, score) + board.encode().ljust(40, b"\0") + b"\0"
    return body + struct.pack("<I", zlib.crc32(body))


# Eight boards, Board N with N players of 10 points each; this board, B,
# has one player with `own` points: where it stands, and the rows it sees.
@pytest.mark.parametrize("own, rows", [
    (95.0, [" 1 Board B                    1     95", " 2 Board 8                    8     50",
            " 3 Board 7                    7     50", " 4 Board 6                    6     50",
            " 5 Board 5                    5     50"]),
    (45.0, [" 1 Board 8                    8     50", " 2 Board 7                    7     50",
            " 3 Board 6                    6     50", " 4 Board 5                    5     50",
            " 5 Board B                    1     45"]),
    (35.0, [" 1 Board 8                    8     50", " 2 Board 7                    7     50",
            " 3 Board 6                    6     50", " 4 Board 5                    5     50",
            " 6 Board B                    1     35"]),
    (5.0, [" 1 Board 8                    8     50", " 2 Board 7                    7     50",
           " 3 Board 6                    6     50", " 4 Board 5                    5     50",
           " 9 Board B                    1      5"]),
])
def test_a_board_below_the_first_five_sees_its_own_rank(tmp_path, own, rows):
    door = tmp_path / "door"
    for sub in ("door", "in", "out"):
        (tmp_path / sub).mkdir(exist_ok=True)
    write_config(str(door), "Board B", "21:1/102", "21:1/100", str(tmp_path / "in"), str(tmp_path / "out"),
                 keygen()[0], "hub_key = %s\n" % keygen()[1])
    with open(door / "LEAGUE.DAT", "wb") as f:
        for n in range(1, 9):
            address = "21:1/%d" % (110 + n)
            f.write(b"".join(league_record(address, 1, i, "P%d-%d" % (n, i), 10.0, "Board %d" % n)
                             for i in range(n)))
    with open(door / "PLAYER.DAT", "wb") as f:
        f.write(record("Bea", own))
    local = check_backdrop_rules(bulletin(str(door)))
    assert [text(local, r, 2, 39).rstrip() for r in range(4, 9)] == rows


def test_closed_seasons_leave_a_fresh_list_and_their_winners_on_the_last_row(door):
    seasons = [("2026-11", [("Ann", 70.0), ("Bob", 90.0), ("Cy", 80.0), ("Dee", 60.0)]),
               ("2026-12", [("Eve \x1b[5m", 95.0)]),
               ("2027-01", [])]
    for name, scores in seasons:
        with open(os.path.join(door, "PLAYER.DAT"), "ab") as f:
            f.write(b"".join(record(n, s) for n, s in scores))
        done = run(door, "season", "close", name)
        assert done.stdout.decode().splitlines()[0] == "quorleague: closed season %s: %d score%s by %d player%s kept in %s" % (
            name, len(scores), "" if len(scores) == 1 else "s", len(scores), "" if len(scores) == 1 else "s",
            os.path.join(door, "seasons", name + ".DAT"))
        assert os.path.getsize(os.path.join(door, "PLAYER.DAT")) == 0
    with open(os.path.join(door, "seasons", "2026-11.DAT"), "rb") as f:
        assert f.read() == b"".join(record(n, s) for n, s in seasons[0][1])
    with open(os.path.join(door, "HALLFAME.TXT")) as f:
        assert f.read() == ("2026-11\t1\t90\tBob\n2026-11\t2\t80\tCy\n2026-11\t3\t70\tAnn\n"
                            "2026-12\t1\t95\tEve  [5m\n2027-01\t0\t0\t\n")
    done = run(door, "season", "close", "2026-12", expect=1)
    assert b"season 2026-12 is closed already" in done.stderr
    with open(os.path.join(door, "PLAYER.DAT"), "ab") as f:
        f.write(record("Fay", 50.0))
    local = check_backdrop_rules(bulletin(door))
    assert panel_rows(local, 2) == [line(1, "Fay", 50), ""]
    assert text(local, 23, 1, 79).rstrip() == "Hall of fame: 2026-12 Eve  [5m 95 %  2026-11 Bob 90 %"
