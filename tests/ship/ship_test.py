"""What leaves the build: `cmake --install` into a staging root, the Debian
package CPack makes from the same rules, and the door unpacked from that
package playing a whole game with a caller, in a node directory laid out
with the one line the manual page gives."""
import gzip
import os
import re
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))

import door_harness as h  # noqa: E402

SOURCE = os.environ["QB_SOURCE_DIR"]
BINARY = os.environ["QB_BINARY_DIR"]
VERSION = os.environ["QB_VERSION"]
CMAKE = os.environ["CMAKE_COMMAND"]
CPACK = os.environ["CPACK_COMMAND"]

DOC = "usr/share/doc/quorbit"
TEMPLATE = "usr/share/quorbit/door"
CATEGORIES = ("BLUE", "LMAGENTA", "YELLOW", "BROWN", "GREEN", "LRED")
BBS_TYPES = ("door32", "gap", "pcb", "sf", "rbbs", "wc", "tribbs", "wwiv", "local")


def files_under(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def run(args, **kw):
    done = subprocess.run(args, capture_output=True, timeout=240, **kw)
    assert done.returncode == 0, "%s failed:\n%s%s" % (args[0], done.stdout.decode(), done.stderr.decode())
    return done.stdout.decode()


@pytest.fixture(scope="module")
def stage(tmp_path_factory):
    root = tmp_path_factory.mktemp("stage")
    run([CMAKE, "--install", BINARY, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=str(root)))
    return str(root)


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    out = tmp_path_factory.mktemp("package")
    run([CPACK, "-G", "DEB", "-B", str(out), "--config", os.path.join(BINARY, "CPackConfig.cmake")])
    debs = [n for n in os.listdir(out) if n.endswith(".deb")]
    assert len(debs) == 1, debs
    return os.path.join(out, debs[0])


def expected_files():
    """Every file the install puts down, relative to the root."""
    images = {os.path.join(DOC, "images", n) for n in os.listdir(os.path.join(SOURCE, "docs", "images"))}
    door = {os.path.join(TEMPLATE, f) for f in files_under(os.path.join(BINARY, "door"))}
    return {
        "usr/bin/quordoor", "usr/bin/quoredit", "usr/bin/quorleague",
        "usr/share/man/man6/quordoor.6.gz", "usr/share/man/man6/quoredit.6.gz", "usr/share/man/man6/quorleague.6.gz",
        DOC + "/sysop-guide.md", DOC + "/quoredit.md", DOC + "/league-packet.md", DOC + "/copyright", DOC + "/changelog.gz",
    } | images | door


# ------------------------------------------------------ install tree ----

def test_the_install_tree_holds_the_programs_documents_and_door_template(stage):
    assert files_under(stage) == expected_files()
    template = files_under(os.path.join(stage, TEMPLATE))
    needed = {c + ".DAT" for c in CATEGORIES} | {"ICONS/%s.ICN" % c for c in CATEGORIES} | {
        "WELCOME.ANS", "BOARD.ANS", "TRIVBULL.ANS", "QUORIP.FNT"} | {
        "samples/%s/DOOR.CFG" % t for t in BBS_TYPES}
    assert needed <= template, "missing from the template: %s" % sorted(needed - template)
    for program in ("quordoor", "quoredit", "quorleague"):
        assert os.stat(os.path.join(stage, "usr/bin", program)).st_mode & 0o777 == 0o755
    for f in template:
        assert os.stat(os.path.join(stage, TEMPLATE, f)).st_mode & 0o777 == 0o644, f


@pytest.mark.parametrize("program", ["quordoor", "quoredit", "quorleague"])
def test_version_and_help_answer_on_standard_output(stage, program):
    path = os.path.join(stage, "usr/bin", program)
    assert run([path, "--version"]) == "%s %s\n" % (program, VERSION)
    usage = run([path, "--help"])
    assert usage.startswith("usage: " + program)
    if program == "quoredit":
        for command in commands_of_quoredit():
            assert command in usage, command
    if program == "quorleague":
        # The guide it names is the installed one, here under the staging root.
        named = re.findall(r"\S*sysop-guide\.md", usage)
        assert named == [os.path.realpath(os.path.join(stage, DOC, "sysop-guide.md"))], usage


# What only tests may hold: the harness of pc/testing/ (fresh machines,
# scripted keys and callers, the recorded console, the machine's memory
# running out, the RIPscrip commands watched), GoogleTest, the resets of a
# fresh program between tests (tests/reset_program.h), which a program that
# starts once never needs: the serial driver's state is an object whose
# defaults are its start, not a port_open of its own, the session record
# and the game start at their definitions; hooks that only tests would set
# in the RIPscrip emulator, and the game's draws fixed in advance, which
# the tests link in place of the program's own (tests/program_seams.h).
HARNESS_SYMBOLS = re.compile(r"pc::testing::|\bCallerLine\b|\bCallerBackend\b|\bProgramExit\b|"
                             r"\bTestHarness\b|(^|[^:\w])testing::|"
                             r"\breset_program\b|\box_reset_serial\b|(^|[^:.\w])port_open\b|"
                             r"\brip_malloc\b|\brip_command_observer\b|"
                             r"\box_reset_session\b|\breset_game_state\b|\bfix_random_sequence\b|"
                             r"\bUIWinAlloc\b|\breset_program_seams\b")


@pytest.mark.parametrize("variable", ["QUORDOOR", "QUOREDIT", "QUORLEAGUE"])
def test_the_shipped_programs_carry_no_test_harness(variable):
    program = os.environ[variable]
    symbols = run(["nm", "-C", program]).splitlines()
    assert len(symbols) > 100, "%s has no symbol table to check" % program
    found = [s for s in symbols if HARNESS_SYMBOLS.search(s)]
    assert found == [], "%s carries test code:\n%s" % (program, "\n".join(found[:20]))


def man_text(stage, page):
    """The page as man shows it, and what groff warned about."""
    path = os.path.join(stage, "usr/share/man/man6", page + ".6.gz")
    with gzip.open(path) as f:
        source = f.read()
    done = subprocess.run(["man", "--warnings", "-l", "-"], input=source, capture_output=True,
                          env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8"),
                          timeout=60)
    assert done.returncode == 0, done.stderr.decode()
    text = re.sub(r".\x08", "", done.stdout.decode())
    return text, done.stderr.decode()


def settings_the_machine_reads():
    with open(os.path.join(SOURCE, "pc", "settings.cpp")) as f:
        names = set(re.findall(r'"(PC_[A-Z_0-9]*)', f.read()))
    assert names, "no settings found in pc/settings.cpp"
    return names


def bbs_types_the_door_reads():
    with open(os.path.join(SOURCE, "door", "config.cpp")) as f:
        types = set(re.findall(r'\{"([A-Z0-9]+)", load_', f.read()))
    assert types, "no BBS types found in door/config.cpp"
    return types


def commands_of_quoredit():
    with open(os.path.join(SOURCE, "editor", "command_line.cpp")) as f:
        commands = set("--" + o for o in re.findall(r'\{"([a-z]+)", (?:no|required)_argument', f.read()))
    assert commands, "no options found in editor/command_line.cpp"
    return commands


def test_the_manual_pages_render_cleanly_and_document_every_setting(stage):
    for page in ("quordoor", "quoredit", "quorleague"):
        text, warnings = man_text(stage, page)
        assert warnings == "", page + ": " + warnings
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES"):
            assert re.search(r"^%s$" % section, text, re.M), "%s(6) has no %s" % (page, section)
    door, _ = man_text(stage, "quordoor")
    for name in settings_the_machine_reads():
        # PC_COM and PC_DRIVE_ are the stems of PC_COM1 ... and PC_DRIVE_A ...
        assert re.search(re.escape(name) + r"[A-Z0-9]?\b", door), "quordoor(6) does not name " + name
    for bbs in bbs_types_the_door_reads():
        assert re.search(r"\b%s\b" % bbs, door), "quordoor(6) does not name the BBS type " + bbs
    for line in ("ANSI", "RIP", "FULLRIP", "FOSSIL", "LOCAL"):
        assert line in door
    edit, _ = man_text(stage, "quoredit")
    for command in commands_of_quoredit():
        assert command in edit, "quoredit(6) does not name " + command
    league, _ = man_text(stage, "quorleague")
    with open(os.path.join(SOURCE, "league", "main.cpp")) as f:
        commands = set(re.findall(r'command [!=]= "([a-z]+)"', f.read()))
    assert commands, "no commands found in league/main.cpp"
    for command in commands:
        assert re.search(r"^\s+%s\b" % command, league, re.M), "quorleague(6) does not describe " + command


def node_line(stage):
    """The one line that lays out a node directory, from quordoor(6)."""
    text, _ = man_text(stage, "quordoor")
    lines = [l.strip() for l in text.splitlines() if "/usr/share/quorbit/door" in l and l.strip().startswith("mkdir")]
    assert len(lines) == 1, lines
    with open(os.path.join(SOURCE, "docs", "sysop-guide.md")) as f:
        assert lines[0] in f.read(), "the guide and quordoor(6) give different lines"
    return lines[0]


# ----------------------------------------------------------- package ----

def field(deb, name):
    return run(["dpkg-deb", "-f", deb, name]).strip()


def test_the_package_declares_what_the_door_needs_and_holds_the_install_tree(package, stage):
    assert field(package, "Package") == "quorbit"
    assert field(package, "Version") == VERSION
    depends = [d.strip().split()[0] for d in field(package, "Depends").split(",")]
    for library in ("libtelnet2", "libpng16-16", "libncursesw6", "libsodium23", "libansilove1"):
        assert library in depends, depends
    assert not any(d.startswith("libsdl2") for d in depends), "SDL2 is opened only for the window"
    assert "libsdl2-2.0-0" in field(package, "Recommends")
    assert "binkd" in field(package, "Suggests")
    listed = set()
    for entry in run(["dpkg-deb", "-c", package]).splitlines():
        path = entry.split(None, 5)[5]
        if not path.endswith("/"):
            listed.add(os.path.normpath(path))
    assert listed == expected_files()
    lint = subprocess.run(["lintian", "--fail-on", "error", package], capture_output=True, timeout=240)
    assert lint.returncode == 0, lint.stdout.decode() + lint.stderr.decode()


def test_the_unpacked_door_plays_a_whole_game(package, stage, tmp_path):
    root = tmp_path / "root"
    run(["dpkg-deb", "-x", package, str(root)])
    node = str(tmp_path / "quorbit")
    line = node_line(stage)
    line = line.replace("/usr/share/quorbit", str(root) + "/usr/share/quorbit").replace("/opt/quorbit", node)
    run(["sh", "-c", line])
    assert files_under(node) == files_under(os.path.join(str(root), TEMPLATE))

    h.door_sys(os.path.join(node, "node1"), "John Doe", 38400, 45)
    h.write_config(node, "NODE1.CFG", "GAP", "node1")
    caller_line = h.PtyLine()
    door = h.Door(node, caller_line, config="NODE1.CFG", env={"PC_CLOCK_SCALE": "5"},
                  program=str(root / "usr/bin/quordoor"))
    try:
        player = h.Player(door.caller, h.question_answers(node), "John")
        door.caller.wait_bytes(("Quorbit %s\n\r" % VERSION).encode())
        player.play(20, lambda i: i % 4 != 3)
        assert (player.right, player.wrong) == (15, 5)
        assert player.quit_and_list() == [("John Doe", " 75 %")]
        player.farewell()
        assert door.wait() == 0
        records, _ = h.read_players(node)
        assert records == [("John Doe", h.score_of(15, 5))]
    finally:
        door.close()
        caller_line.close()
