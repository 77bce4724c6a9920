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
import shutil
import signal
import socket
import subprocess
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import door_harness as h  # noqa: E402

QUORLEAGUE = os.environ["QUORLEAGUE"]
BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
HUB, A, B = "21:1/100", "21:1/101", "21:1/102"


def keygen():
    """A key pair from quorleague keygen: (secret key, public key)."""
    out = subprocess.run([QUORLEAGUE, "keygen"], capture_output=True, check=True).stdout.decode()
    secret = [l.split(" = ")[1] for l in out.splitlines() if l.startswith("secret_key = ")]
    public = [l.split(" = ")[1] for l in out.splitlines() if l.startswith("# public_key = ")]
    return secret[0], public[0]


KEYS = {address: keygen() for address in (HUB, A, B)}


def flow_name(address):
    net, node = address.split(":")[1].split("/")
    return "%04x%04x.flo" % (int(net), int(node))


class Board:
    def __init__(self, root, name, address, port, links):
        self.name, self.address, self.port = name, address, port
        self.root = os.path.join(root, name)
        self.door = h.install(os.path.join(self.root, "door"))
        self.inbound = os.path.join(self.root, "inbound")
        self.outbound = os.path.join(self.root, "outbound")
        for d in (self.inbound, self.outbound, os.path.join(self.root, "insecure"), os.path.join(self.root, "temp")):
            os.makedirs(d)
        self.log = os.path.join(self.root, "binkd.log")
        self.config = os.path.join(self.root, "binkd.cfg")
        zone = address.split(":")[0]
        lines = ["domain fidonet %s %s" % (self.outbound, zone),
                 "address %s@fidonet" % address,
                 'sysname "Board %s"' % name, 'sysop "Sam Sysop"', 'location "Loopback"',
                 "nodeinfo 115200,TCP,BINKP",
                 "iport %d" % port, "bindaddr 127.0.0.1",
                 "inbound %s" % self.inbound,
                 "inbound-nonsecure %s" % os.path.join(self.root, "insecure"),
                 "temp-inbound %s" % os.path.join(self.root, "temp"),
                 "log %s" % self.log, "loglevel 4", "conlog 0"]
        for other_address, other_port, password in links:
            lines.append("node %s@fidonet 127.0.0.1:%d %s" % (other_address, other_port, password))
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")
        league = ["# Board %s in the TRIV league" % name, "tag = TRIV", "address = " + address,
                  "name = Board " + name, "hub = " + HUB, "is_hub = " + ("yes" if address == HUB else "no"),
                  "inbound = " + self.inbound, "outbound = " + self.outbound,
                  "secret_key = " + KEYS[address][0]]
        if address == HUB:
            league += ["member = %s %s" % (m, KEYS[m][1]) for m in (A, B)]
        else:
            league += ["hub_key = " + KEYS[HUB][1]]
        with open(os.path.join(self.door, "LEAGUE.CFG"), "w") as f:
            f.write("\n".join(league) + "\n")
        self.server = None

    def start_binkd(self):
        self.server = subprocess.Popen([BINKD, "-s", self.config], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
        end = time.monotonic() + 10
        while True:
            assert self.server.poll() is None, "binkd of board %s ended:\n%s" % (self.name, self.binkd_log())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                assert time.monotonic() < end, "binkd of board %s never listened" % self.name
                time.sleep(0.05)

    def stop_binkd(self):
        if self.server is None:
            return
        try:
            os.killpg(self.server.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.server.pid, signal.SIGKILL)
            self.server.wait()
        self.server = None

    def binkd_log(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()[-3000:]
        except FileNotFoundError:
            return "(no log)"

    def poll(self, address):
        """One binkd session with the node, as a nightly event's poll."""
        done = subprocess.run([BINKD, "-p", "-P", address, self.config], capture_output=True, timeout=60)
        assert done.returncode == 0, "poll of %s from %s: %r\n%s" % (address, self.name, done, self.binkd_log())

    def league(self, *args):
        done = subprocess.run([QUORLEAGUE, "-d", self.door] + list(args), capture_output=True, timeout=60)
        assert done.returncode == 0, "quorleague %s on %s: %s" % (args, self.name, done.stderr.decode())
        return done.stdout.decode()

    def read(self, *parts):
        with open(os.path.join(self.door, *parts), "rb") as f:
            return f.read()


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
    assert os.path.exists(BINKD), "binkd is not installed (scripts/setup installs it)"
    ports = [h.free_port() for _ in range(3)]
    hub = Board(str(tmp_path), "hub", HUB, ports[0], [(A, ports[1], "pwA"), (B, ports[2], "pwB")])
    a = Board(str(tmp_path), "A", A, ports[1], [(HUB, ports[0], "pwA")])
    b = Board(str(tmp_path), "B", B, ports[2], [(HUB, ports[0], "pwB")])
    boards = (hub, a, b)
    try:
        for board in boards:
            board.start_binkd()
        yield boards
    finally:
        for board in boards:
            board.stop_binkd()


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
    mallory = Board(str(tmp_path), "mallory", A, h.free_port(), [])
    with open(os.path.join(mallory.door, "LEAGUE.CFG"), "rb") as f:
        config = f.read().replace(KEYS[A][0].encode(), keygen()[0].encode())
    with open(os.path.join(mallory.door, "LEAGUE.CFG"), "wb") as f:
        f.write(config)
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
