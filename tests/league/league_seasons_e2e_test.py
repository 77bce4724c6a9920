"""A league's seasons between a hub and two members, each with its own binkd
on 127.0.0.1: the hub closes the season for every board, each member closes
its own when the hub's close arrives, a packet of a season already closed
and every close that is not the hub's own go to bad/ with their reason,
and the standings name the running season and the hall of fame."""
import os
import shutil
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from league_boards import HUB, check_every_score_once, league_of, night, read_league, record, running  # noqa: E402
from league_trust_e2e_test import strace_run  # noqa: E402

A, B = "21:1/101", "21:1/102"


@pytest.fixture
def league(tmp_path):
    with running(league_of(str(tmp_path), [A, B])) as boards:
        yield boards


def play(board, *scores):
    """Scores of named players, as the door appends them."""
    with open(os.path.join(board.door, "PLAYER.DAT"), "ab") as f:
        for name, score in scores:
            f.write(record(name, score))
    board.scores += [(board.address, name) for name, _ in scores]


def names_in(path):
    with open(path, "rb") as f:
        data = f.read()
    return sorted(data[at:at + 31].split(b"\0")[0].decode("cp437") for at in range(0, len(data), 35))


def state(board):
    return board.read("LEAGUE.STA").decode()


def hall(board):
    return [line.split("\t") for line in board.read("HALLFAME.TXT").decode().splitlines()]


def forger(tmp_path, board, lines, own_mailer=False):
    """A door directory of a sysop's own making: `board`'s LEAGUE.CFG with
    its address, hub and trust lines changed, and with `own_mailer` an
    outbound that no binkd reads."""
    door = os.path.join(str(tmp_path), "forger")
    os.makedirs(door)
    changed = ("address", "hub", "is_hub", "member", "hub_key", "secret_key")
    if own_mailer:
        outbound = os.path.join(door, "outbound")
        os.makedirs(outbound)
        with open(os.path.join(door, "binkd.cfg"), "w") as f:
            f.write("domain fidonet %s 21\n" % outbound)
        lines = lines + ["outbound = " + outbound, "binkd = " + os.path.join(door, "binkd.cfg")]
        changed += ("outbound", "binkd")
    with open(os.path.join(board.door, "LEAGUE.CFG")) as f:
        kept = [l for l in f.read().splitlines() if not l.startswith(changed)]
    with open(os.path.join(door, "LEAGUE.CFG"), "w") as f:
        f.write("\n".join(kept + lines) + "\n")
    return door


def quorleague(door, *args):
    done = subprocess.run([os.environ["QUORLEAGUE"], "-d", door] + list(args), capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout.decode()


def test_the_hub_closes_the_season_for_every_board(league, tmp_path):
    hub, a, b = league
    play(hub, ("Hal", 80.0))
    play(a, ("Ann", 90.0), ("Abe", 40.0))
    play(b, ("Bea", 70.0))
    night(league)
    check_every_score_once(league, [s for board in league for s in board.scores])

    # The league's first season has no name until the hub closes it; a
    # member cannot close it.
    done = a.run("season", "close", "2027-01")
    assert done.returncode == 1
    assert ("in a league the hub closes the season, for every board: this board closes its own when the hub "
            "21:1/100's close arrives, at an import") in done.stderr.decode()
    out = hub.league("season", "close", "2027-01", "--next=2027-02")
    assert "closed season 2027-01: 1 score by 1 player kept in %s/seasons/2027-01.DAT" % hub.door in out
    assert ("the league's season 2027-01 is closed: TRIV_21_1_100_2.qlp tells 2 members; season 2027-02 "
            "begins") in out
    assert state(hub).endswith("season 2027-02\n")
    assert names_in(os.path.join(hub.door, "seasons", "2027-01.DAT")) == ["Hal"]
    assert sorted(n for _, _, _, n in read_league(os.path.join(hub.door, "seasons"), "2027-01.LEA")) == [
        "Abe", "Ann", "Bea"]
    assert not os.path.exists(os.path.join(hub.door, "LEAGUE.DAT"))
    genuine_close = os.path.join(str(tmp_path), "close-copy.qlp")
    shutil.copy(os.path.join(hub.door, "leagueout", "21.1.102", "TRIV_21_1_100_2.qlp"), genuine_close)

    # A played on after the hub's close, before A heard of it: its packet
    # still names the first season and arrives too late.
    play(a, ("Ada", 99.0))
    a.scores.pop()  # it counts in A's own season only
    a.league("export")
    a.poll(HUB)
    out = hub.league("import")
    assert ("rejected TRIV_21_1_101_2.qlp: closed season the league's first (unnamed): its scores came after the "
            "hub closed it") in out
    assert "reason: closed season the league's first (unnamed)" in hub.why("TRIV_21_1_101_2.qlp")
    # The same call brought A the hub's close: A's season closes as the
    # hub's did, Ada's score in it.
    out = a.league("import")
    assert "the hub 21:1/100 closed season 2027-01; season 2027-02 begins" in out
    assert "closed season 2027-01: 3 scores by 3 players kept in %s/seasons/2027-01.DAT" % a.door in out
    assert names_in(os.path.join(a.door, "seasons", "2027-01.DAT")) == ["Abe", "Ada", "Ann"]
    assert [row[:2] + row[3:] for row in hall(a)] == [["2027-01", "1", "Ada"], ["2027-01", "2", "Ann"],
                                                      ["2027-01", "3", "Abe"]]
    assert a.read("PLAYER.DAT") == b""
    assert state(a) == "records 0\nsequence 2\ncheck 00000000\nseason 2027-02\n"
    b.poll(HUB)
    out = b.league("import")
    assert "closed season 2027-01: 1 score by 1 player" in out
    for board in (a, b):
        assert not os.path.exists(os.path.join(board.door, "LEAGUE.DAT")), board.name
    assert sorted(n for _, _, _, n in read_league(os.path.join(a.door, "seasons"), "2027-01.LEA")) == ["Bea", "Hal"]
    assert sorted(n for _, _, _, n in read_league(os.path.join(b.door, "seasons"), "2027-01.LEA")) == [
        "Abe", "Ann", "Hal"]

    # Season 2027-02: only its scores count, and the packets name it.
    for board in league:
        board.scores = []
    play(hub, ("Hank", 60.0))
    play(a, ("Ann", 50.0))
    play(b, ("Bob", 85.0), ("Bea", 30.0))
    night(league)
    check_every_score_once(league, [s for board in league for s in board.scores])
    for board in league:
        assert board.bad() == ([] if board is not hub else ["TRIV_21_1_101_2.qlp", "TRIV_21_1_101_2.qlp.why"])

    # The standings name the running season, and the hall of fame its past.
    for board in (hub, b):
        page = os.path.join(board.door, "standings.html")
        board.league("bulletin", "--html=" + page)
        screen = board.read("TRIVBULL.ANS").decode("cp437")
        assert "Quorbit Trivia  *  Hall of Fame  *  Season 2027-02" in screen
        with open(page, encoding="utf-8") as f:
            html = f.read()
        assert "<p class=\"note\">League TRIV, season 2027-02</p>" in html
        assert "<h2>Hall of fame</h2>" in html
    assert "Hall of fame: \x1b[0;1;33;40m2027-01 Hal 80 %" in hub.read("TRIVBULL.ANS").decode("cp437")
    assert "2027-01 Bea 70 %" in b.read("TRIVBULL.ANS").decode("cp437")
    with open(os.path.join(b.door, "standings.html"), encoding="utf-8") as f:
        html = f.read()
    assert ("<tr><td class=\"board\">2027-01</td><td class=\"rank\">1</td><td class=\"name\">Bea</td>"
            "<td class=\"number\">70 %</td></tr>") in html

    # Closes that are not the hub's own, and the hub's own once more.
    # A's sysop makes a board that calls itself a hub with A's key: its
    # close reaches the hub by A's binkd.
    own_hub = forger(tmp_path, a, ["address = " + A, "hub = " + A, "is_hub = yes", "secret_key = " + a.keys[0],
                                   "member = %s %s" % (HUB, hub.keys[1])])
    quorleague(own_hub, "season", "close", "2027-02", "--next=EVIL")
    a.poll(HUB)
    out = hub.league("import")
    assert ("rejected TRIV_21_1_101_1.qlp: not the hub's: 21:1/101 sent a season close, which only the hub "
            "21:1/100 may send") in out
    # A close in the hub's name with A's key, dropped into B's inbound, and
    # a copy of the hub's genuine close of 2027-01.
    shutil.rmtree(own_hub)
    as_hub = forger(tmp_path, a, ["address = " + HUB, "hub = " + HUB, "is_hub = yes",
                                  "secret_key = " + a.keys[0], "member = %s %s" % (B, b.keys[1])], own_mailer=True)
    with open(os.path.join(as_hub, "LEAGUE.STA"), "w") as f:
        f.write("records 0\nsequence 40\ncheck 00000000\nseason 2027-02\n")
    quorleague(as_hub, "season", "close", "--next=EVIL")
    shutil.copy(os.path.join(as_hub, "leagueout", "21.1.102", "TRIV_21_1_100_41.qlp"), b.inbound)
    shutil.copy(genuine_close, os.path.join(b.inbound, "TRIV_21_1_100_2.qlp"))
    out = b.league("import")
    assert "rejected TRIV_21_1_100_2.qlp: replayed: the close of season 2027-01, which is closed already" in out
    assert "rejected TRIV_21_1_100_41.qlp: wrong signature: not signed by 21:1/100's key" in out
    assert "reason: wrong signature" in b.why("TRIV_21_1_100_41.qlp")
    assert state(b).endswith("season 2027-02\n")
    assert not os.path.exists(os.path.join(b.door, "seasons", "2027-02.DAT"))

    # The second close: B's last scores of 2027-02 are late in turn.
    out = hub.league("season", "close", "--next=2027-03")  # under the running season's own name
    assert "the league's season 2027-02 is closed: TRIV_21_1_100_4.qlp tells 2 members" in out
    play(b, ("Bix", 77.0))
    b.scores.pop()
    b.league("export")
    b.poll(HUB)
    out = hub.league("import")
    assert "rejected TRIV_21_1_102_3.qlp: closed season 2027-02: its scores came after the hub closed it" in out
    out = b.league("import")
    assert names_in(os.path.join(b.door, "seasons", "2027-02.DAT")) == ["Bea", "Bix", "Bob"]
    a.poll(HUB)
    a.league("import")
    for board in league:
        assert [row[0] for row in hall(board) if row[1] == "1"] == ["2027-01", "2027-02"], board.name
        assert state(board).endswith("\nseason 2027-03\n"), board.name


def killed_at_every_step(board, args, calls, snapshot, after):
    """quorleague `args` on `board`, each run from the same start (`snapshot`,
    a copy of the board's folders) and killed on entering the next call of
    each of `calls` in turn, until a run ends by itself; after each,
    `after(killed, what)` runs what the next night would and checks it."""
    for syscall in calls:
        nth = 1
        while True:
            shutil.rmtree(board.root)
            shutil.copytree(snapshot, board.root, symlinks=True)
            killed = strace_run(board, syscall, nth, *args)
            after(killed, "killed on entering %s number %d" % (syscall, nth))
            if not killed:
                break
            nth += 1
        assert nth > 1, "strace never killed quorleague on entering " + syscall


def outcome(board):
    """What a member's door directory holds after its import: the seasons'
    scores, the league's of each, the hall of fame, the state, bad/."""
    seasons = os.path.join(board.door, "seasons")
    return {"archive": names_in(os.path.join(seasons, "2027-01.DAT")),
            "league archive": sorted(n for _, _, _, n in read_league(seasons, "2027-01.LEA")),
            "league": sorted(n for _, _, _, n in read_league(board.door)),
            "scores": names_in(os.path.join(board.door, "PLAYER.DAT")),
            "hall": hall(board), "state": state(board), "bad": board.bad(),
            "inbound": os.listdir(board.inbound), "work": sorted(os.listdir(os.path.join(board.door, "leaguework")))}


def test_a_members_close_cut_short_anywhere_ends_at_the_next_import(league, tmp_path):
    hub, a, b = league
    play(b, ("Bea", 70.0), ("Bob", 20.0))
    night(league)
    # B's inbound holds, by the next call, a score of the season that
    # ends, the hub's close, and a score of the season that begins.
    play(a, ("Ann", 90.0))
    a.league("export")
    a.poll(HUB)
    hub.league("import")
    hub.league("season", "close", "2027-01", "--next=2027-02")
    play(hub, ("Hank", 60.0))
    hub.league("export")
    b.poll(HUB)
    assert sorted(os.listdir(b.inbound)) == ["TRIV_21_1_100_1.qlp", "TRIV_21_1_100_2.qlp", "TRIV_21_1_101_1.qlp"]
    snapshot = os.path.join(str(tmp_path), "snapshot")
    shutil.copytree(b.root, snapshot, symlinks=True)
    b.league("import")
    wanted = outcome(b)
    assert wanted["archive"] == ["Bea", "Bob"] and wanted["league archive"] == ["Ann"]
    assert wanted["league"] == ["Hank"] and wanted["scores"] == [] and wanted["bad"] == []
    assert wanted["state"] == "records 0\nsequence 1\ncheck 00000000\nseason 2027-02\n"

    def next_import(killed, what):
        b.league("import")
        assert outcome(b) == wanted, what

    killed_at_every_step(b, ["import"], ("rename", "write", "fsync", "unlink"), snapshot, next_import)


def hub_outcome(hub):
    seasons = os.path.join(hub.door, "seasons")
    spool = {}
    for member in ("21.1.101", "21.1.102"):
        folder = os.path.join(hub.door, "leagueout", member)
        spool[member] = {n: open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))}
    flows = {}
    for name in sorted(os.listdir(hub.outbound)):
        with open(os.path.join(hub.outbound, name)) as f:
            flows[name] = sorted(f.read().splitlines())
    return {"archive": names_in(os.path.join(seasons, "2027-01.DAT")),
            "league archive": sorted(n for _, _, _, n in read_league(seasons, "2027-01.LEA")),
            "league": os.path.exists(os.path.join(hub.door, "LEAGUE.DAT")),
            "hall": hall(hub), "state": state(hub), "spool": spool, "flows": flows,
            "staged": os.listdir(os.path.join(hub.door, "leaguework", "export"))}


def test_the_hubs_close_cut_short_anywhere_ends_when_run_again(league, tmp_path):
    hub, a, b = league
    play(hub, ("Hal", 80.0))
    play(a, ("Ann", 90.0))
    night(league)
    snapshot = os.path.join(str(tmp_path), "snapshot")
    shutil.copytree(hub.root, snapshot, symlinks=True)
    close = ("season", "close", "2027-01", "--next=2027-02")
    hub.league(*close)
    wanted = hub_outcome(hub)
    assert wanted["archive"] == ["Hal"] and wanted["league archive"] == ["Ann"] and not wanted["league"]
    assert list(wanted["spool"]["21.1.101"]) == ["TRIV_21_1_100_2.qlp"] == list(wanted["spool"]["21.1.102"])

    def run_again(killed, what):
        again = hub.run(*close) if killed else None
        if again and again.returncode != 0:
            # Cut short once the close was done, in attaching its packets:
            # the next run of any kind attaches them.
            assert b"season 2027-01 is closed already" in again.stderr, again.stderr
            hub.league("export")
        assert hub_outcome(hub) == wanted, what

    hub.stop_binkd()  # its folders are copied back under it
    killed_at_every_step(hub, close, ("rename", "write", "fsync", "link", "unlink"), snapshot, run_again)
    # The last of them, sent: each member closes as the hub did.
    hub.start_binkd()
    for m in (a, b):
        m.poll(HUB)
        assert "closed season 2027-01" in m.league("import")
        assert state(m).endswith("season 2027-02\n")
