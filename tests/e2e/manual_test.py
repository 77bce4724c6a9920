"""What the manual pages and the guide's message tables say, held against
the programs: every option, command and machine setting a page names is
one the program takes (and the one it shows in its usage), and every
start-up message the guide lists is what the door prints in the
situation the guide gives for it. Each table here has one row per
documented name or message, and the test fails when a page names one the
table lacks, so a claim can neither stop being true nor go untested."""
import os
import re
import subprocess

import pytest

import door_harness as h

QUOREDIT = os.environ["QUOREDIT"]
QUORLEAGUE = os.environ["QUORLEAGUE"]
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")


def page(name):
    """A manual page as man shows it, without its emphasis."""
    done = subprocess.run(["man", "-l", os.path.join(DOCS, "man", name + ".6")], capture_output=True,
                          env=dict(os.environ, MANWIDTH="200", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8"),
                          timeout=60)
    assert done.returncode == 0, done.stderr.decode()
    return re.sub(r".\x08", "", done.stdout.decode())


def section(text, title):
    found = re.search(r"^%s\n(.*?)(?=^[A-Z][A-Z ]+$)" % title, text, re.S | re.M)
    assert found, "no %s section" % title
    return found.group(1)


def run(program, args, cwd, env=None, stdin=subprocess.DEVNULL):
    return subprocess.run([program] + args, cwd=cwd, capture_output=True, timeout=30, stdin=stdin,
                          env=h.base_env(dict({"PC_DISPLAY": "none"}, **(env or {}))))


# ------------------------------------------------------------ quoredit ----

QUESTIONS = "".join("Q: Question %d?\nA: Answer %d\n\n" % (n, n) for n in range(1, 103))

# Each option quoredit(6) names: a command line that uses it, in a
# directory holding q.txt, F.DAT and R.DAT; it must end with status 0.
QUOREDIT_OPTIONS = {
    "--export": ["--export", "F.DAT"],
    "--import": ["--import", "q.txt", "NEW.DAT"],
    "--force": ["--import", "--force", "q.txt", "F.DAT"],
    "--check": ["--check", "F.DAT"],
    "--shuffle": ["--shuffle", "F.DAT"],
    "--seed": ["--shuffle", "F.DAT", "--seed", "7"],
    "--from": ["--shuffle", "F.DAT", "--from=R.DAT"],
    "--help": ["--help"],
    "--version": ["--version"],
}


def test_every_option_quoredit_6_names_is_taken_and_in_the_usage(tmp_path):
    named = set(re.findall(r"(?<![\w-])--[a-z]+", page("quoredit")))
    assert named == set(QUOREDIT_OPTIONS), "quoredit(6) and this table differ: %s" % (named ^ set(QUOREDIT_OPTIONS))
    usage = run(QUOREDIT, ["--help"], tmp_path).stdout.decode()
    (tmp_path / "q.txt").write_text(QUESTIONS)
    for option, args in QUOREDIT_OPTIONS.items():
        assert option in usage, "quoredit --help does not show " + option
        for name in ("F.DAT", "R.DAT"):
            assert run(QUOREDIT, ["--import", "--force", "q.txt", name], tmp_path).returncode == 0
        done = run(QUOREDIT, args, tmp_path)
        assert done.returncode == 0, "%s: %s" % (args, done.stderr.decode())


# ---------------------------------------------------------- quorleague ----

# Each command and option quorleague(6) names, in a door directory without
# a league: a command line that uses it, and the status it ends with (1
# for the league's commands, which need a LEAGUE.CFG; never 2, the usage).
QUORLEAGUE_WORDS = {
    "bulletin": (["bulletin"], 0),
    "--top": (["bulletin", "--top", "3"], 0),
    "-d": (["-d", ".", "bulletin"], 0),
    "export": (["export"], 1),
    "import": (["import"], 1),
    "keygen": (["keygen"], 0),
    "clean": (["clean", "--older-than=30"], 0),
    "season": (["season", "close"], 0),
    "close": (["season", "close", "SPRING"], 0),
    "--next": (["season", "close", "--next=AUTUMN"], 1),
    "--older-than": (["clean", "--older-than", "0"], 0),
    "--png": (["bulletin", "--png=bulletin.png"], 0),
    "--html": (["bulletin", "--html=bulletin.html"], 0),
    "--help": (["--help"], 0),
    "--version": (["--version"], 0),
}


def test_every_command_and_option_quorleague_6_names_is_taken_and_in_the_usage(tmp_path):
    text = page("quorleague")
    synopsis = section(text, "SYNOPSIS")
    named = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*|[a-z]{4,})", synopsis)) - {"quorleague"}
    assert named == set(QUORLEAGUE_WORDS), "quorleague(6) and this table differ: %s" % (named ^ set(QUORLEAGUE_WORDS))
    usage = run(QUORLEAGUE, ["--help"], tmp_path).stdout.decode()
    for word, (args, status) in QUORLEAGUE_WORDS.items():
        assert re.search(r"(?<![\w-])%s\b" % re.escape(word), usage), "quorleague --help does not show " + word
        done = run(QUORLEAGUE, args, tmp_path)
        assert done.returncode == status, "%s: %s" % (args, done.stderr.decode())
        if status:
            assert b"usage" not in done.stderr, done.stderr


# ------------------------------------------------------------ quordoor ----

# Each machine setting quordoor(6) names: a value the door refuses, as
# "bad machine setting NAME=VALUE" shows it reads the setting, and one it
# takes. The door runs with a configuration that is not there, so that it
# ends at once, after the machine has read every setting.
SETTINGS = {
    "PC_COM1": ("modem", "none"),
    "PC_COM4": ("fd:x", "none,utf8"),
    "PC_FOSSIL": ("2", "1"),
    "PC_MULTITASKER": ("amiga", "desqview"),
    "PC_DRIVE_A": ("/nonexistent", "/tmp"),
    "PC_DRIVE_C": ("/nonexistent", "."),
    "PC_DRIVE_Z": ("/nonexistent", "/tmp"),
    "PC_DISPLAY": ("vga", "none"),
    "PC_CLOCK_SCALE": ("0", "5"),
    "PC_LOG": ("/nonexistent/q.log", "q.log"),
    # Any name is taken; one that cannot be written is said at the end.
    "PC_SNAPSHOT": ("/nonexistent/q.png", "q.png"),
}

# Each option of a line that quordoor(6) names, after "none", is taken.
LINE_OPTIONS = {",utf8": "none,utf8", ",auto": "none,auto", ",irq=": "none,irq=5"}


def test_every_machine_setting_quordoor_6_names_is_read(tmp_path):
    environment = section(page("quordoor"), "ENVIRONMENT")
    named = set(re.findall(r"PC_[A-Z_0-9]+", environment))
    assert named == set(SETTINGS), "quordoor(6) and this table differ: %s" % (named ^ set(SETTINGS))
    door_dir = h.install(str(tmp_path / "door"))
    for name, (bad, good) in SETTINGS.items():
        done = run("./quordoor", ["NOPE.CFG"], door_dir, {name: bad})
        said = done.stderr.decode("latin-1")
        if name == "PC_SNAPSHOT":
            assert "Quorbit: cannot write the snapshot " + bad in said, said
        else:
            assert said.startswith("Quorbit: bad machine setting %s=%s: " % (name, bad)), said
        done = run("./quordoor", ["NOPE.CFG"], door_dir, {name: good})
        assert (done.returncode, done.stderr) == (1, b""), "%s=%s: %r" % (name, good, done.stderr)
        assert done.stdout == b"\xfe ERROR: Unable to open file: NOPE.CFG!\x07\x07\n"
    options = set(re.findall(r"(,[a-z0-9]+=?)", environment))
    assert options == set(LINE_OPTIONS), "quordoor(6) and this table differ: %s" % (options ^ set(LINE_OPTIONS))
    for value in LINE_OPTIONS.values():
        done = run("./quordoor", ["NOPE.CFG"], door_dir, {"PC_COM1": value})
        assert done.stderr == b"", "%s: %r" % (value, done.stderr)


def test_the_options_quordoor_6_names_are_taken(tmp_path):
    door_dir = h.install(str(tmp_path / "door"))
    synopsis = section(page("quordoor"), "SYNOPSIS")
    assert set(re.findall(r"--[a-z]+", synopsis)) == {"--help", "--version"}
    for option in ("--help", "--version"):
        done = run("./quordoor", [option], door_dir)
        assert done.returncode == 0 and done.stdout.startswith(b"quordoor" if option == "--version" else b"usage: quordoor")
    assert "LOCAL" in synopsis
    done = run("./quordoor", ["samples/local/DOOR.CFG", "LOCAL"], door_dir)
    assert done.returncode == 1
    assert done.stdout.endswith(b"\xfe ERROR: End of input, no name for the local logon!\x07\x07\n")


# ----------------------------------------------------- the guide's messages

GUIDE = os.path.join(DOCS, "sysop-guide.md")


def guide_messages(heading):
    """The messages of the guide's table that follows `heading`."""
    with open(GUIDE, encoding="utf-8") as f:
        text = f.read()
    start = text.index(heading)
    table = text[start:text.index("\n\n", text.index("|---|", start))]
    return [m for m in re.findall(r"^\| `([^`]+)`", table, re.M)]


def pattern(documented):
    """The guide's text of a message as a pattern: its placeholders ("...",
    HOST, PORT, FILE) stand for anything."""
    parts = re.split(r"(\.\.\.|\bHOST\b|\bPORT\b|\bFILE\b)", documented)
    return "".join(".*" if i % 2 else re.escape(p) for i, p in enumerate(parts))


def door32_sys(comm_type, handle):
    return [comm_type, handle, "38400", "The Keep", "1", "Jane Roe", "Jane", "20", "60", "1", "1"]


# Each start-up message the guide lists: the files of a door directory (a
# DOOR.CFG of seven lines, a drop file in node1/) and the command line and
# settings that give it. "drop": the file DOOR.SYS or DOOR32.SYS as lines.
START_UP = {
    "ERROR: Config file name not specified on command line!": dict(args=[]),
    "ERROR: Unable to open file: NODE1.CFG!": dict(args=["NODE1.CFG"]),
    "Error reading file: NODE1.CFG!": dict(args=["NODE1.CFG"], config_name="NODE1.CFG", config_lines=6),
    "Invalid BBS type XYZ!": dict(config=["XYZ", "node1"]),
    "ERROR: FOSSIL driver not present!": dict(line6="FOSSIL"),
    "ERROR: Invalid Nonstandard IRQ!": dict(line6="16"),
    "ERROR: Nonstandard IRQ 5, but COM1 is on IRQ 4: add ,irq=5 to PC_COM1!": dict(line6="5", drop="caller"),
    "ERROR: No caller's name in ...\\DOOR.SYS!": dict(drop="nameless"),
    "ERROR: /HOME/BBS/NODE1\\DOOR.SYS not found!": dict(config=["GAP", "/home/bbs/node1"]),
    "ERROR opening file: ...!": dict(drop="a directory"),
    "ERROR: Invalid comm type in ...DOOR32.SYS!": dict(config=["DOOR32", "node1"], door32=door32_sys("7", "5")),
    "ERROR: Invalid comm handle in ...DOOR32.SYS!": dict(config=["DOOR32", "node1"], door32=door32_sys("2", "x")),
    "ERROR: Comm handle 5 in ...DOOR32.SYS is not open; set PC_COM1 to name the line!":
        dict(config=["DOOR32", "node1"], door32=door32_sys("2", "5")),
    "ERROR: End of input, no name for the local logon!": dict(args=["DOOR.CFG", "LOCAL"]),
    # A listening socket that fails to take the caller who comes (out of
    # descriptors, say): nothing a test can bring about on purpose.
    "ERROR: No caller on COM1: ...!": None,
}

# Each message of the virtual PC the guide lists: the settings that give it
# to a door whose configuration is not there, or (with a caller) to one
# with a good configuration and drop file; and, where the guide's example
# needs what a test cannot make (a user without the right to a device: the
# tests may run as root), the same message with the reason this one gives.
MACHINE = {
    "Quorbit: bad machine setting PC_COM1=...: expected ...": ({"PC_COM1": "modem"}, None, False),
    "Quorbit: bad machine setting PC_LOG=/var/log/quorbit.log: cannot append to it: Permission denied":
        ({"PC_LOG": "/nonexistent/quorbit.log"},
         "Quorbit: bad machine setting PC_LOG=/nonexistent/quorbit.log: cannot append to it: No such file or directory",
         False),
    "Quorbit: PC_COM1=/dev/ttyS0: Permission denied":
        ({"PC_COM1": "/nonexistent/ttyS0"}, "Quorbit: PC_COM1=/nonexistent/ttyS0: No such file or directory", False),
    "Quorbit: waiting for a telnet caller on HOST:PORT": ({"PC_COM1": "listen:127.0.0.1:0"}, None, True),
    "Quorbit: cannot write the snapshot FILE": ({"PC_SNAPSHOT": "/nonexistent/node1.png"}, None, False),
}


def lay_out(door_dir, case):
    config = case.get("config", ["GAP", "node1"])
    lines = config + [h.BBS_NAME, h.SYSOP_NAME, "0", case.get("line6", "0"), "ANSI"][len(config) - 2:]
    h.write_lines(os.path.join(door_dir, case.get("config_name", "DOOR.CFG")), lines[:case.get("config_lines", 7)])
    node = os.path.join(door_dir, "node1")
    drop = case.get("drop")
    if drop == "caller":
        h.door_sys(node, "Jane Roe", 2400)
    elif drop == "nameless":
        h.door_sys(node, "", 2400)
    elif drop == "a directory":
        os.makedirs(os.path.join(node, "DOOR.SYS"))
    if "door32" in case:
        os.makedirs(node, exist_ok=True)
        h.write_lines(os.path.join(node, "DOOR32.SYS"), case["door32"])


def test_every_start_up_message_of_the_guide_is_what_the_door_says(tmp_path):
    documented = guide_messages("The door's start-up messages begin with")
    assert set(documented) == set(START_UP), "the guide and this table differ: %s" % (set(documented) ^ set(START_UP))
    for message, case in START_UP.items():
        if case is None:
            continue
        door_dir = h.install(str(tmp_path / ("door%d" % len(os.listdir(tmp_path)))))
        lay_out(door_dir, case)
        done = run("./quordoor", case.get("args", ["DOOR.CFG"]), door_dir, case.get("env"))
        said = done.stdout.decode("cp437")
        assert done.returncode == 1, message
        assert re.fullmatch(r"(?s).*■ " + pattern(message) + r"(?:\a\a\n|\n\a\a)", said), \
            "%s: the door said %r" % (message, said)


def test_every_message_of_the_virtual_pc_in_the_guide_is_what_it_says(tmp_path):
    documented = guide_messages("Messages of the virtual PC")
    assert set(documented) == set(MACHINE), "the guide and this table differ: %s" % (set(documented) ^ set(MACHINE))
    door_dir = h.install(str(tmp_path / "door"))
    lay_out(door_dir, dict(drop="caller"))
    for message, (settings, instead, with_caller) in MACHINE.items():
        process = subprocess.Popen(["./quordoor", "DOOR.CFG" if with_caller else "NOPE.CFG"], cwd=door_dir, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   env=h.base_env(dict({"PC_DISPLAY": "none"}, **settings)))
        first = process.stderr.readline().decode().rstrip("\n")
        process.kill()
        process.wait()
        process.stderr.close()
        wanted = re.escape(instead) if instead else pattern(message)
        assert re.fullmatch(wanted, first), "%s: the door said %r" % (message, first)
