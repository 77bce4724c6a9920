"""A league of three boards on this machine, each with its own door
directory, league configuration and binkd on a loopback port of its own:
two games on board A, A's export, binkd sessions, the hub's import that
forwards to B, B's import and bulletin, and the next game on B showing A's
players at its end. Then a forged, a truncated and a replayed packet in
B's inbound, each rejected into bad/ with its reason.

The binkd processes are started and stopped here; each poll is a binkd
client run that calls one node and ends when the session is done, so
nothing waits for a mailer's timer."""
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
import door_harness as h  # noqa: E402
from league_boards import HUB, Board, flow_name, keygen, league_of, running  # noqa: E402

A, B = "21:1/101", "21:1/102"


def play(board, answers, caller, right_of_20):
    """One scored game of 20 rolls by `caller` on the board; the page of the
    list of scores as the caller's terminal showed it."""
    drop = os.path.join(board.door, "node1")
    h.door_sys(drop, caller, 38400)
    h.write_config(board.door, "DOOR.CFG", "GAP", "node1")
    line = h.PtyLine()
    door = h.Door(board.door, line, env={"PC_CLOCK_SCALE": "5"}, sysop=False)
    try:
        player = h.Player(line.caller, answers, caller.split()[0])
        player.play(20, lambda i: i < right_of_20)
        mark = len(line.caller.raw)
        listed = player.quit_and_list()
        player.farewell()
        assert door.wait() == 0
        raw = bytes(line.caller.raw)
        prompt = b"Press any key to continue..."
        page = line.caller.replay(raw.find(prompt, mark) + len(prompt))
        return listed, page
    finally:
        door.close()
        line.close()


@pytest.fixture(scope="module")
def answers():
    return h.question_answers(h.SHIPPED)


@pytest.fixture
def league(tmp_path):
    boards = league_of(str(tmp_path), [A, B])
    for board in boards:
        h.install(board.door)
    with running(boards):
        yield boards


def test_scores_of_board_a_reach_board_b_through_the_hub(league, answers, tmp_path):
    hub, a, b = league
    play(a, answers, "Ann Arbor", 14)
    play(a, answers, "Bob Brown", 20)

    out = a.league("export")
    assert "exported 2 scores as TRIV_21_1_101_1.qlp for 21:1/100" in out
    spooled = os.path.join(a.door, "leagueout", "21.1.100", "TRIV_21_1_101_1.qlp")
    with open(spooled, "rb") as f:
        original = f.read()
    a.poll(HUB)
    # binkd sent the packet and removed it and its flow file.
    assert not os.path.exists(spooled)
    assert not os.path.exists(os.path.join(a.outbound, flow_name(HUB)))
    assert os.listdir(hub.inbound) == ["TRIV_21_1_101_1.qlp"]

    out = hub.league("import")
    assert "imported TRIV_21_1_101_1.qlp from 21:1/101 (Board A): 2 scores, forwarded" in out
    assert os.listdir(hub.inbound) == []
    assert os.path.exists(os.path.join(hub.outbound, flow_name(B)))
    assert not os.path.exists(os.path.join(hub.outbound, flow_name(A)))
    b.poll(HUB)
    assert os.listdir(b.inbound) == ["TRIV_21_1_101_1.qlp"]
    with open(os.path.join(b.inbound, "TRIV_21_1_101_1.qlp"), "rb") as f:
        passed = f.read()

    out = b.league("import")
    assert "imported TRIV_21_1_101_1.qlp from 21:1/101 (Board A): 2 scores" in out
    b.league("bulletin")
    bulletin = b.read("TRIVBULL.ANS")
    assert b"Ann Arbor" in bulletin and b"Bob Brown" in bulletin

    # The next game on B ends on the bulletin, A's players among the
    # league's best and B's own caller in the door's list.
    listed, page = play(b, answers, "Cy Young", 10)
    assert listed == [("Cy Young", " 50 %")]
    rows = {r: page[r - 1] for r in range(1, 24)}
    assert rows[1].strip() == "Quorbit Trivia  *  Hall of Fame"
    assert rows[2].strip() == "League TRIV  -  Board B (21:1/102)"
    assert rows[4][41:].rstrip() == " 1 Bob Brown           Board A   100 %", "\n".join(page)
    assert rows[5][41:].rstrip() == " 2 Ann Arbor           Board A    70 %"
    assert rows[4][1:].startswith(" 1 Board A                    2    170")
    assert rows[9][6:44].rstrip() == "Cy Young                          50 %"

    # Packets nobody should accept: one signed with another key, a cut
    # one, and A's packet once more.
    mallory = Board(str(tmp_path), "mallory", A, h.free_port(), [], keygen(), a.trust)
    with open(os.path.join(mallory.door, "PLAYER.DAT"), "wb") as f:
        f.write(b"Mallory".ljust(31, b"\0") + b"\x00\x00\xc8\x42")
    mallory.league("export")
    with open(os.path.join(mallory.door, "leagueout", "21.1.100", "TRIV_21_1_101_1.qlp"), "rb") as f:
        forged = f.read()
    league_before = b.read("LEAGUE.DAT")
    drops = {"forged.qlp": (forged, "not passed on by the hub"),
             "truncated.qlp": (original[:-17], "truncated"),
             "TRIV_21_1_101_1.qlp": (passed, "replayed: sequence number 1 from 21:1/101")}
    for name, (data, _) in drops.items():
        with open(os.path.join(b.inbound, name), "wb") as f:
            f.write(data)
    out = b.league("import")
    for name, (data, reason) in drops.items():
        assert b.read("bad", name) == data
        assert ("reason: " + reason) in b.read("bad", name + ".why").decode()
        assert ("rejected %s: %s" % (name, reason)) in out
    assert os.listdir(b.inbound) == []
    assert b.read("LEAGUE.DAT") == league_before
