"""Boards of a league on this machine for the end-to-end tests: each with
its own door directory, LEAGUE.CFG and key pair, and a binkd of its own on
a loopback port. Scores are written into PLAYER.DAT as the door appends
them; LEAGUE.DAT is read as docs/league-packet.md lays it out."""
import contextlib
import os
import shutil
import signal
import socket
import struct
import subprocess
import time
import zlib

QUORLEAGUE = os.environ["QUORLEAGUE"]
BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
HUB = "21:1/100"


def keygen():
    """A key pair from quorleague keygen: (secret key, public key)."""
    out = subprocess.run([QUORLEAGUE, "keygen"], capture_output=True, check=True).stdout.decode()
    secret = [l.split(" = ")[1] for l in out.splitlines() if l.startswith("secret_key = ")]
    public = [l.split(" = ")[1] for l in out.splitlines() if l.startswith("# public_key = ")]
    return secret[0], public[0]


def flow_name(address):
    net, node = address.split(":")[1].split("/")
    return "%04x%04x.flo" % (int(net), int(node))


def spool_name(address):
    return address.replace(":", ".").replace("/", ".")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def record(name, score):
    """A PLAYER.DAT record: the name in 31 bytes, the score as a float."""
    return name.encode("cp437").ljust(31, b"\0")[:31] + struct.pack("<f", score)


def read_league(door, name="LEAGUE.DAT"):
    """LEAGUE.DAT's (or a closed season's copy's) sound records as
    (origin, sequence, index, name)."""
    out = []
    try:
        with open(os.path.join(door, name), "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return out
    for at in range(0, len(data) - len(data) % 92, 92):
        r = data[at:at + 92]
        if struct.unpack("<I", r[88:92])[0] != zlib.crc32(r[:88]):
            continue
        zone, net, node, index, sequence = struct.unpack("<HHHHI", r[:12])
        name = r[12:43].split(b"\0")[0].decode("cp437")
        out.append(("%d:%d/%d" % (zone, net, node), sequence, index, name))
    return out


class Board:
    """One board. `links` are (address, port, password) of the nodes its
    binkd knows; `trust` is the hub's member lines or a member's hub_key
    line; `default_zone` is binkd's (its domain line's)."""

    def __init__(self, root, name, address, port, links, keys, trust, default_zone=21, outbound_dir=None):
        self.name, self.address, self.port, self.keys = name, address, port, keys
        self.root = os.path.join(root, name)
        self.door = os.path.join(self.root, "door")
        self.inbound = os.path.join(self.root, "inbound")
        self.outbound = os.path.join(self.root, "outbound")
        for d in (self.door, self.inbound, self.outbound, os.path.join(self.root, "insecure"),
                  os.path.join(self.root, "temp")):
            os.makedirs(d, exist_ok=True)
        self.log = os.path.join(self.root, "binkd.log")
        self.config = os.path.join(self.root, "binkd.cfg")
        lines = ["domain fidonet %s %d" % (self.outbound, default_zone),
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
        self.trust = trust
        self.outbound_setting = outbound_dir or self.outbound
        self.write_league_config()
        self.server = None
        self.scores = []

    def write_league_config(self):
        league = ["# Board %s in the TRIV league" % self.name, "tag = TRIV", "address = " + self.address,
                  "name = Board " + self.name, "hub = " + HUB,
                  "is_hub = " + ("yes" if self.address == HUB else "no"),
                  "inbound = " + self.inbound, "outbound = " + self.outbound_setting, "binkd = " + self.config,
                  "secret_key = " + self.keys[0]] + self.trust
        with open(os.path.join(self.door, "LEAGUE.CFG"), "w") as f:
            f.write("\n".join(league) + "\n")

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

    def poll(self, *addresses):
        """One binkd session with each node, as a nightly event's poll."""
        args = [BINKD, "-p"]
        for address in addresses:
            args += ["-P", address]
        done = subprocess.run(args + [self.config], capture_output=True, timeout=60)
        assert done.returncode == 0, "poll of %s from %s: %r\n%s" % (addresses, self.name, done, self.binkd_log())

    def run(self, *args):
        return subprocess.run([QUORLEAGUE, "-d", self.door] + list(args), capture_output=True, timeout=60)

    def league(self, *args):
        done = self.run(*args)
        assert done.returncode == 0, "quorleague %s on %s: %s" % (args, self.name, done.stderr.decode())
        return done.stdout.decode()

    def read(self, *parts):
        with open(os.path.join(self.door, *parts), "rb") as f:
            return f.read()

    def play(self, count):
        """`count` new scores, each a player's name of its own."""
        names = ["%s%04d" % (self.name, len(self.scores) + i) for i in range(count)]
        with open(os.path.join(self.door, "PLAYER.DAT"), "ab") as f:
            f.write(b"".join(record(n, 50.0) for n in names))
        self.scores += [(self.address, n) for n in names]
        return names

    def bad(self):
        try:
            return sorted(os.listdir(os.path.join(self.door, "bad")))
        except FileNotFoundError:
            return []

    def why(self, name):
        with open(os.path.join(self.door, "bad", name + ".why")) as f:
            return f.read()


def league_of(root, members):
    """A hub and a member board for each of `members` (addresses), each
    with a key pair and a binkd, the hub linked to all of them."""
    addresses = [HUB] + list(members)
    ports = {a: free_port() for a in addresses}
    keys = {a: keygen() for a in addresses}
    passwords = {a: "pw%d" % i for i, a in enumerate(members)}
    hub = Board(root, "hub", HUB, ports[HUB], [(m, ports[m], passwords[m]) for m in members], keys[HUB],
                ["member = %s %s" % (m, keys[m][1]) for m in members])
    boards = [hub]
    for i, m in enumerate(members):
        boards.append(Board(root, chr(ord("A") + i), m, ports[m], [(HUB, ports[HUB], passwords[m])], keys[m],
                            ["hub_key = " + keys[HUB][1]]))
    return boards


@contextlib.contextmanager
def running(boards):
    """Each board's binkd listening for the time of the block."""
    assert os.path.exists(BINKD), "binkd is not installed (scripts/setup installs it)"
    try:
        for board in boards:
            board.start_binkd()
        yield boards
    finally:
        for board in boards:
            board.stop_binkd()


def check_every_score_once(boards, genuine):
    """Every board holds every genuine score of every other board exactly
    once, and nothing else."""
    for board in boards:
        held = sorted((origin, name) for origin, _, _, name in read_league(board.door))
        wanted = sorted(s for s in genuine if s[0] != board.address)
        assert held == wanted, "board %s: %d held, %d wanted; missing %s, extra %s" % (
            board.name, len(held), len(wanted), sorted(set(wanted) - set(held))[:5],
            sorted(set(held) - set(wanted))[:5])


def night(boards):
    """Every board exports, every member calls the hub, the hub imports
    and exports (passing on what came), every member calls again and
    imports."""
    hub, members = boards[0], boards[1:]
    for board in boards:
        board.league("export")
    for m in members:
        m.poll(HUB)
    hub.league("import")
    for m in members:
        m.poll(HUB)
        m.league("import")
