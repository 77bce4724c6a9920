"""The sysop's guide's own recipes, run as it gives them: the telnet
try-out without a BBS, and a node laid out as the guide says (the
template copied to a door directory, one configuration per node) started
by each launch script of the guide the way its BBS starts it, with a
caller on the line that BBS hands over. Each caller logs on, sees the
roll prompt with the name of the drop file, quits, and the door ends with
code 0. The scripts are the guide's text, with only the places of this
machine put in (the door directory, the DOS drive, the serial device)."""
import os
import re
import shlex
import socket
import stat
import subprocess

import pytest

import door_harness as h

GUIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "sysop-guide.md")
CALLER = "Jane Roe"
# The BBS's environment, which the scripts pass on: the welcome's pauses
# go by ten times faster.
FAST = {"PC_CLOCK_SCALE": "10"}


def guide():
    with open(GUIDE, encoding="utf-8") as f:
        return f.read()


def launch_scripts():
    """The guide's launch scripts by file name: each ```sh block that
    starts with #!/bin/sh and names its file in the door directory, as
    its second line, with the arguments the BBS gives it."""
    scripts = {}
    for block in re.findall(r"```sh\n(#!/bin/sh\n.*?)```", guide(), re.S):
        name = re.match(r"#!/bin/sh\n# /opt/quorbit/(\S+\.sh) NODE", block)
        if name:
            scripts[name.group(1)] = block
    return scripts


def caller_ends(screen, first_name=CALLER.split()[0]):
    """The caller at the roll prompt, named on the board, quits before a
    run counts and is said farewell."""
    screen.wait_row(22, h.ROLL_PROMPT, 30, start=1)
    assert screen.text_at(6, 9, len(first_name)) == first_name
    screen.send(b"Q")
    screen.wait_bytes(h.FAREWELL, timeout=30)


def door32_sys(directory, comm_type, handle):
    os.makedirs(directory, exist_ok=True)
    h.write_lines(os.path.join(directory, "DOOR32.SYS"),
                  [str(comm_type), str(handle), "38400", "The Keep", "1", CALLER, "Jane", "20", "60", "1", "1"])


class SocketCaller:
    """A caller on one end of a socket pair whose other end the BBS leaves
    open for the door, by number."""

    def __init__(self):
        self.bbs_end, self.caller_end = socket.socketpair()
        self.caller = h.Screen("caller", self.caller_end.fileno(), "cp437")

    def close(self):
        self.caller.stop()
        self.bbs_end.close()
        self.caller_end.close()


class Node:
    """The guide's layout: the template in a door directory (standing in
    for /opt/quorbit), one configuration per node."""

    def __init__(self, tmp_path):
        self.dir = h.install(str(tmp_path / "opt-quorbit"))
        self.tmp = tmp_path
        self.processes = []

    def script(self, name, text, places):
        for guide_place, here in dict(places, **{"/opt/quorbit": self.dir}).items():
            text = text.replace(guide_place, here)
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def config(self, bbs_type, drop_dir):
        h.write_config(self.dir, "NODE1.CFG", bbs_type, drop_dir)

    def start(self, path, args, stdio=None, pass_fds=()):
        fd = os.open(stdio, os.O_RDWR | os.O_NOCTTY) if stdio else subprocess.DEVNULL
        process = subprocess.Popen([path] + [str(a) for a in args], stdin=fd, stdout=fd,
                                   stderr=subprocess.DEVNULL, pass_fds=pass_fds, start_new_session=True,
                                   env=h.base_env(FAST))
        if stdio:
            os.close(fd)
        self.processes.append(process)
        return process

    def close(self):
        for p in self.processes:
            if p.poll() is None:
                p.kill()
            p.wait()


def run_door32(node, path):
    """DOOR32.SYS naming the socket the BBS keeps open."""
    line = SocketCaller()
    try:
        door32_sys(os.path.join(node.dir, "node1"), 2, line.bbs_end.fileno())
        node.config("DOOR32", "node1")
        door = node.start(path, [1], pass_fds=[line.bbs_end.fileno()])
        caller_ends(line.caller)
        return door.wait(30)
    finally:
        line.close()


def on_a_pty(node, path, bbs_type):
    """The caller on the door's standard input and output."""
    line = h.PtyLine()
    try:
        node.config(bbs_type, "node1")
        door = node.start(path, [1], stdio=line.path)
        caller_ends(line.caller)
        return door.wait(30)
    finally:
        line.close()


def run_doorsys(node, path):
    """DOOR.SYS, the caller on standard I/O."""
    h.door_sys(os.path.join(node.dir, "node1"), CALLER, 38400)
    return on_a_pty(node, path, "GAP")


def run_chain(node, path):
    """CHAIN.TXT, the socket passed by number as the second argument."""
    line = SocketCaller()
    try:
        h.chain_txt(os.path.join(node.dir, "node1"), CALLER, 38400)
        node.config("WWIV", "node1")
        door = node.start(path, [1, line.bbs_end.fileno()], pass_fds=[line.bbs_end.fileno()])
        caller_ends(line.caller)
        return door.wait(30)
    finally:
        line.close()


def run_dosboard(node, path):
    """A DOS board's CALLINFO.BBS on drive D:, the caller behind a serial
    line (a pty pair standing in for the modem's port)."""
    dos_c = str(node.tmp / "dos_c")
    line = h.SerialLine(str(node.tmp))
    try:
        path = node.script("dosboard.sh", launch_scripts()["dosboard.sh"],
                           {"/home/bbs/dos_c": dos_c, "/dev/ttyS0": line.path})
        h._drop_file("wc", "CALLINFO.BBS", os.path.join(dos_c, "WC", "NODE1"), {1: CALLER, 29: "COM1"})
        node.config("WC", "D:\\WC\\NODE1")
        door = node.start(path, [1])
        caller_ends(line.caller)
        return door.wait(30)
    finally:
        line.close()


def run_enigma_socket(node, path):
    """ENiGMA½'s socket mode: DOOR32.SYS with handle -1, and the door
    connecting to the port the board waits on."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(20)
    door32_sys(os.path.join(node.dir, "node1"), 2, -1)
    node.config("DOOR32", "node1")
    door = node.start(path, [1, listener.getsockname()[1]])
    connection, _ = listener.accept()
    screen = h.Screen("caller", connection.fileno(), "cp437")
    try:
        caller_ends(screen)
        return door.wait(30)
    finally:
        screen.stop()
        connection.close()
        listener.close()


def run_enigma_stdio(node, path):
    """ENiGMA½'s pseudo-terminal mode: DOOR32.SYS with handle -1, the
    caller on standard I/O."""
    door32_sys(os.path.join(node.dir, "node1"), 2, -1)
    return on_a_pty(node, path, "DOOR32")


# Each launch script of the guide, by its name: how its BBS runs it.
RUNS = {
    "door32.sh": run_door32,
    "doorsys.sh": run_doorsys,
    "chain.sh": run_chain,
    "dosboard.sh": run_dosboard,
    "enigma-socket.sh": run_enigma_socket,
    "enigma-stdio.sh": run_enigma_stdio,
}


def test_every_launch_script_of_the_guide_has_its_run():
    assert set(launch_scripts()) == set(RUNS)


@pytest.mark.parametrize("name", list(RUNS))
def test_a_launch_script_of_the_guide_plays_under_its_bbs(name, tmp_path):
    node = Node(tmp_path)
    try:
        path = node.script(name, launch_scripts()[name], {})
        assert RUNS[name](node, path) == 0
        # The script's log holds no start-up error.
        log = os.path.join(node.dir, "quorbit.log")
        assert not os.path.exists(log) or b"ERROR" not in open(log, "rb").read()
    finally:
        node.close()


def test_the_telnet_try_out(tmp_path):
    """The guide's try-out: the configuration its printf writes, the door
    listening as its line says (on a port the system picks rather than
    2323, which another test may hold), the real telnet client."""
    block = re.search(r"### Trying it out.*?```sh\n(.*?)```", guide(), re.S).group(1)
    lines = [l for l in block.splitlines() if l and not l.startswith("#")]
    assert lines[0] == "cd /opt/quorbit"
    door_dir = h.install(str(tmp_path / "opt-quorbit"))
    subprocess.run(lines[1], shell=True, cwd=door_dir, check=True)
    words = shlex.split(lines[2])
    settings = dict(w.split("=", 1) for w in words if "=" in w and not w.startswith("./"))
    program = [w for w in words if w.startswith("./")]
    assert program == ["./quordoor"] and words[-1] == "TRY.CFG"
    assert lines[3] == "telnet 127.0.0.1 2323" and settings["PC_COM1"] == "listen:127.0.0.1:2323"
    line = h.TelnetLine()
    door = h.Door(door_dir, line, config="TRY.CFG",
                  env=dict(settings, PC_COM1=settings["PC_COM1"].replace(":2323", ":0"), **FAST))
    try:
        name = h._sample("gap", "DOOR.SYS")[9]
        # The session shows on the first terminal, the sysop's.
        door.sysop.wait_text(name)
        caller_ends(line.caller, name.split()[0])
        assert door.wait() == 0
    finally:
        door.close()
        line.close()
