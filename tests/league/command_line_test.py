"""quorleague's command line as a sysop types it: --help and --version,
options in either form and on either side of the command, getopt's own
messages for what is wrong with an option, and counts that read right
for one."""
import os
import struct
import subprocess

import pytest

QUORLEAGUE = os.environ["QUORLEAGUE"]
VERSION = os.environ["QB_VERSION"]


def record(name, score):
    return name.encode("cp437").ljust(31, b"\0")[:31] + struct.pack("<f", score)


def run(args, cwd):
    return subprocess.run([QUORLEAGUE] + args, capture_output=True, timeout=30, cwd=cwd)


@pytest.fixture
def door(tmp_path):
    d = tmp_path / "door"
    d.mkdir()
    with open(d / "PLAYER.DAT", "wb") as f:
        f.write(b"".join(record("Player %02d" % i, float(i)) for i in range(20)))
    return str(d)


def test_help_and_version_answer_on_standard_output(door):
    done = run(["--help"], door)
    assert (done.returncode, done.stderr) == (0, b"")
    usage = done.stdout.decode()
    assert usage.startswith("usage: quorleague [-d DOORDIR] bulletin [--top=N]")
    for command in ("bulletin", "export", "import", "keygen", "--door=DOORDIR", "--top=N", "--help | --version"):
        assert command in usage, command
    assert "sysop-guide.md" in usage and "/docs/" not in usage
    done = run(["--version"], door)
    assert (done.returncode, done.stdout, done.stderr) == (0, ("quorleague %s\n" % VERSION).encode(), b"")
    assert not os.path.exists(os.path.join(door, "TRIVBULL.ANS"))


# What is wrong, and what standard error says about it; the usage follows
# each, and the exit status is 2.
WRONG = [
    ([], None),
    (["--bogus", "bulletin"], "unrecognized option '--bogus'"),
    (["-x", "bulletin"], "invalid option -- 'x'"),
    (["bulletin", "--top"], "option '--top' requires an argument"),
    (["-d"], "option requires an argument -- 'd'"),
    (["--help=yes"], "option '--help' doesn't allow an argument"),
    (["bulletin", "--top=0"], "--top takes 1 to 12"),
    (["bulletin", "--top", "13"], "--top takes 1 to 12"),
    (["bulletin", "--top", "3x"], "--top takes 1 to 12"),
    (["bulletin", "--top="], "--top takes 1 to 12"),
    (["bulletin", "--top=99999999999999999999"], "--top takes 1 to 12"),
    (["export", "--top=3"], "--top is an option of bulletin"),
    (["bulletins"], None),
    (["bulletin", "now"], None),
    (["keygen", "twice"], None),
    (["clean"], "clean needs --older-than=DAYS"),
    (["clean", "--older-than=-1"], "--older-than takes a number of days, 0 to 100000"),
    (["clean", "--older-than", "3d"], "--older-than takes a number of days"),
    (["export", "--older-than=3"], "--older-than is an option of clean and import"),
]


@pytest.mark.parametrize("args,message", WRONG, ids=[" ".join(a) or "nothing" for a, _ in WRONG])
def test_a_wrong_command_line_is_told_and_changes_nothing(door, args, message):
    done = run(args, door)
    assert done.returncode == 2
    assert done.stdout == b""
    err = done.stderr.decode()
    if message:
        assert message in err
    if " takes " not in err and "option of" not in err:
        assert "usage: quorleague" in err
    assert not os.path.exists(os.path.join(door, "TRIVBULL.ANS"))


def listed(door):
    with open(os.path.join(door, "TRIVBULL.ANS"), "rb") as f:
        data = f.read()
    return [i for i in range(20) if b"Player %02d" % i in data]


@pytest.mark.parametrize("args", [
    ["bulletin", "--top=3"],
    ["bulletin", "--top", "3"],
    ["--top", "3", "bulletin"],
    ["-d", "{door}", "bulletin", "--top", "3"],
    ["bulletin", "--door={door}", "--top=3"],
    ["bulletin", "-d{door}", "--top=3"],
])
def test_options_in_either_form_and_place(door, tmp_path, args):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    named = any("{door}" in a for a in args)
    done = run([a.format(door=door) for a in args], str(elsewhere) if named else door)
    assert done.returncode == 0, done.stderr.decode()
    assert done.stdout == b"quorleague: wrote TRIVBULL.ANS: 20 players\n"
    assert listed(door) == [17, 18, 19]


def key_pair():
    out = subprocess.run([QUORLEAGUE, "keygen"], capture_output=True, check=True).stdout.decode()
    words = dict(l.lstrip("# ").split(" = ") for l in out.splitlines() if " = " in l)
    return words["secret_key"], words["public_key"]


def write_config(door, outbound):
    secret, _ = key_pair()
    _, hub = key_pair()
    with open(os.path.join(door, "LEAGUE.CFG"), "w") as f:
        f.write("tag = TRIV\naddress = 21:1/101\nname = Board A\nhub = 21:1/100\nis_hub = no\n"
                "inbound = %s\noutbound = %s\nsecret_key = %s\nhub_key = %s\n" % (outbound, outbound, secret, hub))


@pytest.mark.parametrize("players,said,shown", [
    (1, "1 player", b"1 score by 1 player"),
    (2, "2 players", b"2 scores by 2 players"),
])
def test_counts_read_right_for_one(tmp_path, players, said, shown):
    door = tmp_path / "door"
    door.mkdir()
    with open(door / "PLAYER.DAT", "wb") as f:
        f.write(b"".join(record("Player %d" % i, 50.0) for i in range(players)))
    done = run(["bulletin"], str(door))
    assert done.stdout.decode() == "quorleague: wrote TRIVBULL.ANS: %s\n" % said
    assert shown in (door / "TRIVBULL.ANS").read_bytes()
    outbound = tmp_path / "out"
    outbound.mkdir()
    write_config(str(door), str(outbound))
    done = run(["export"], str(door))
    assert done.returncode == 0, done.stderr.decode()
    scores = said.replace("player", "score")
    assert done.stdout.decode().startswith("quorleague: exported %s as TRIV_21_1_101_1.qlp" % scores)
    done = run(["bulletin"], str(door))
    # This board alone: one board in the league.
    assert done.stdout.decode() == "quorleague: wrote TRIVBULL.ANS: %s, 1 board in the league\n" % said
