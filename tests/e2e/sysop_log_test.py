"""The sysop's log file (PC_LOG) under a BBS that runs the door on a
pseudo-terminal as its standard input, output and error: everything the
door writes there is the caller's, so a message for the sysop reaches him
only as a dated line in the file. Each start-up fault, the door's own and
the virtual PC's, is one such line with the node, and the caller sees
nothing of it; a message while the session runs is one too."""
import os
import re
import select
import subprocess
import time

import pytest

import door_harness as h

STAMP = rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"


def caller_bytes(master):
    """What has reached the caller's side of the pty so far."""
    got = b""
    while select.select([master], [], [], 0.2)[0]:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return got


def run_on_a_pty(door_dir, config, env):
    """The door as a pty BBS starts it, headless, standard error on the
    caller's line as well; its exit code and what the caller got."""
    master, slave = os.openpty()
    try:
        run = subprocess.run(["./quordoor", config], cwd=door_dir, stdin=slave, stdout=slave, stderr=slave,
                             timeout=20, env=h.base_env(dict({"PC_COM1": "stdio", "PC_DISPLAY": "none"}, **env)))
        return run.returncode, caller_bytes(master)
    finally:
        os.close(slave)
        os.close(master)


def log_lines(path):
    with open(path, "rb") as f:
        return f.read().splitlines()


# what: line 6 of the configuration, the drop file's name and node, the
# extra settings, the configuration named; the log line after its stamp.
START_UP_FAULTS = {
    "no configuration file": (
        "0", "Jane Roe", 1, {}, "NOPE.CFG",
        rb"node 0: \xfe ERROR: Unable to open file: NOPE.CFG!"),
    "a drop file without the caller's name": (
        "0", "", 3, {}, "DOOR.CFG",
        rb"node 3: \xfe ERROR: No caller's name in NODE1\\DOOR.SYS!"),
    "an IRQ that the port is not on": (
        "5", "Jane Roe", 2, {}, "DOOR.CFG",
        rb"node 2: \xfe ERROR: Nonstandard IRQ 5, but COM1 is on IRQ 4: add ,irq=5 to PC_COM1!"),
    "a bad machine setting": (
        "0", "Jane Roe", 1, {"PC_MULTITASKER": "amiga"}, "DOOR.CFG",
        rb"node 0: Quorbit: bad machine setting PC_MULTITASKER=amiga: expected none, desqview, windows or os2"),
    "a line that cannot be opened": (
        "0", "Jane Roe", 1, {"PC_COM2": "fd:57"}, "DOOR.CFG",
        rb"node 0: Quorbit: PC_COM2=fd:57: .+"),
}


@pytest.mark.parametrize("what", list(START_UP_FAULTS))
def test_a_start_up_fault_is_one_dated_line_in_the_log_and_nothing_for_the_caller(what, tmp_path):
    line6, name, node, env, config, logged = START_UP_FAULTS[what]
    door_dir = h.install(str(tmp_path / "door"))
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1", line6=line6)
    h.door_sys(os.path.join(door_dir, "node1"), name, 2400, node=node)
    log = str(tmp_path / "logs" / "quorbit.log")
    os.makedirs(os.path.dirname(log))
    code, caller = run_on_a_pty(door_dir, config, dict(env, PC_LOG=log))
    assert code == 1
    assert caller == b"", "the caller got %r" % caller
    lines = log_lines(log)
    assert len(lines) == 1, lines
    assert re.fullmatch(STAMP + rb" " + logged, lines[0]), lines[0]


def test_a_relative_log_is_in_the_start_directory_and_lines_are_appended(tmp_path):
    door_dir = h.install(str(tmp_path / "door"))
    for _ in range(2):
        code, _ = run_on_a_pty(door_dir, "NOPE.CFG", {"PC_LOG": "quorbit.log"})
        assert code == 1
    lines = log_lines(os.path.join(door_dir, "quorbit.log"))
    assert len(lines) == 2 and all(l.endswith(b"ERROR: Unable to open file: NOPE.CFG!") for l in lines), lines


def test_a_message_while_the_session_runs_is_logged_with_the_node(tmp_path):
    door_dir = h.install(str(tmp_path / "door"))
    os.unlink(os.path.join(door_dir, "BROWN.DAT"))
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    h.door_sys(os.path.join(door_dir, "node1"), "Jane Roe", 38400, node=4)
    log = os.path.join(door_dir, "quorbit.log")
    line = h.PtyLine()
    door = h.Door(door_dir, line, sysop=False, env={"PC_LOG": log})
    try:
        end = time.monotonic() + 20
        while not (os.path.exists(log) and log_lines(log)):
            assert time.monotonic() < end, "nothing was logged"
            time.sleep(0.05)
        assert re.fullmatch(STAMP + rb" node 4: Category file BROWN.DAT is missing", log_lines(log)[0])
        assert b"BROWN.DAT" not in bytes(line.caller.raw)
        line.hang_up()
        assert door.wait() == 0
    finally:
        door.close()
        line.close()


@pytest.mark.parametrize("where,why", [("a directory", b"Is a directory"),
                                       ("a folder that is not there", b"No such file or directory")])
def test_a_log_that_cannot_be_appended_to_stops_the_door_on_standard_error(where, why, tmp_path):
    door_dir = h.install(str(tmp_path / "door"))
    log = str(tmp_path) if where == "a directory" else str(tmp_path / "none" / "quorbit.log")
    run = subprocess.run(["./quordoor", "DOOR.CFG"], cwd=door_dir, stdin=subprocess.DEVNULL, capture_output=True,
                         timeout=20, env=h.base_env({"PC_LOG": log, "PC_DISPLAY": "none"}))
    assert run.returncode == 1
    assert run.stderr == b"Quorbit: bad machine setting PC_LOG=" + log.encode() + b": cannot append to it: " + why + b"\n"
