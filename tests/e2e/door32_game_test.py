"""quordoor started as a BBS of today starts a native door: DOOR32.SYS
names the caller's socket, a descriptor the parent process (this test)
leaves open for the door. The caller plays a whole scored game through a
terminal emulator (pyte), once as a code page 437 terminal and once as a
UTF-8 terminal on a line with the utf8 option."""
import codecs
import os
import select
import shutil
import socket
import struct
import subprocess
import tempfile
import time

import pyte

QUORDOOR = os.environ["QUORDOOR"]
DOOR_DIR = os.environ["QB_DOOR_DIR"]
CATEGORY_FILES = ["BLUE.DAT", "LMAGENTA.DAT", "YELLOW.DAT", "BROWN.DAT", "GREEN.DAT", "LRED.DAT"]
# Every question has this answer: an accented letter, so the caller's
# typing has to reach the door as code page 437.
ANSWER = "Caf\u00e9"
NAME = "Zo\u00eb Roe"  # the BBS writes its drop file in code page 437
ROLLS = 20
# The machine's clock runs this much faster: the game's pauses (two
# seconds after every verdict) take no real time to speak of.
CLOCK_SCALE = "200"


def field(text, size):
    data = text.encode("cp437")
    return data + b"\0" * (size - len(data))


def category_bytes(stem):
    records = b""
    for i in range(120):
        records += field(str(i + 1), 5) + field(f"{stem} question {i}", 81) + field(ANSWER, 81)
    return records


class Caller(pyte.Screen):
    """The caller's terminal on the other end of the socket: what arrives
    is decoded as the terminal's character set and drawn by pyte, and the
    terminal answers the door's cursor-position query itself."""

    def __init__(self, sock, encoding):
        super().__init__(80, 25)
        self.sock = sock
        self.encoding = encoding
        self.stream = pyte.Stream(self)
        self.decoder = codecs.getincrementaldecoder(encoding)()
        self.raw = b""
        self.seen = 0  # how far the prompts have been read

    def write_process_input(self, data):
        self.sock.sendall(data.encode("ascii"))

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.sock], [], [], 0.02)
            if not ready:
                continue
            data = self.sock.recv(65536)
            if not data:
                return False
            self.raw += data
            self.stream.feed(self.decoder.decode(data))
        return True

    def wait_for(self, prompt, seconds=20):
        prompt = prompt.encode("ascii")
        end = time.time() + seconds
        alive = True
        while True:
            at = self.raw.find(prompt, self.seen)
            if at >= 0:
                self.seen = at + len(prompt)
                self.pump(0.05)  # whatever the door sends with the prompt
                return
            assert alive, f"the door hung up before {prompt!r}"
            assert time.time() < end, f"no {prompt!r}; the caller last saw:\n" + "\n".join(self.display)
            alive = self.pump(0.05)

    def type(self, text):
        self.sock.sendall(text.encode(self.encoding) if isinstance(text, str) else text)


def play(utf8):
    """One scored game; gives the board as the caller saw it, the die as
    the caller saw it, the caller's raw bytes and the score file."""
    work = tempfile.mkdtemp(prefix="qbdoor32-")
    try:
        shutil.copytree(DOOR_DIR, work, dirs_exist_ok=True)
        for name, stem in zip(CATEGORY_FILES, ["Blue", "Magenta", "Yellow", "Brown", "Green", "Red"]):
            with open(os.path.join(work, name), "wb") as f:
                f.write(category_bytes(stem))
        door_end, caller_end = socket.socketpair()
        os.makedirs(os.path.join(work, "node1"))
        lines = ["2", str(door_end.fileno()), "38400", "Mystic BBS", "12", NAME, "Zoe", "50", "300", "1", "1"]
        with open(os.path.join(work, "node1", "door32.sys"), "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode("cp437"))
        with open(os.path.join(work, "DOOR.CFG"), "wb") as f:
            f.write(b"door32\r\nnode1\r\nQuorbit Test BBS\r\nSam Sysop\r\n0\r\n0\r\nANSI\r\n")

        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        env.update(PC_DISPLAY="none", PC_CLOCK_SCALE=CLOCK_SCALE)
        if utf8:
            env["PC_COM1"] = "none,utf8"
        door = subprocess.Popen([QUORDOOR, "DOOR.CFG"], cwd=work, env=env, pass_fds=[door_end.fileno()],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        door_end.close()  # the door's now: the parent keeps no copy
        caller = Caller(caller_end, "utf-8" if utf8 else "cp437")
        try:
            caller.wait_for("uit? ")
            board = list(caller.display)
            die = None
            for roll in range(ROLLS):
                caller.type("R")
                caller.wait_for("Answer: ")
                if die is None:
                    die = [row[39:47] for row in caller.display[9:13]]
                # A telnet client ends the line with CR NUL or CR LF.
                caller.type(ANSWER + ("\r\0" if utf8 else "\r\n"))
                caller.wait_for("uit? ")
            caller.type("Q")
            caller.wait_for("Y/N ")
            caller.type("N")
            caller.wait_for("We now return you to...")
            while caller.pump(0.2):
                pass  # until the door closes its end
            output = door.communicate(timeout=20)[0]
        finally:
            if door.poll() is None:
                door.kill()
                door.wait()
            caller_end.close()
        with open(os.path.join(work, "PLAYER.DAT"), "rb") as f:
            scores = f.read()
        return {"board": board, "die": die, "raw": caller.raw, "scores": scores, "code": door.returncode,
                "output": output}
    finally:
        shutil.rmtree(work, ignore_errors=True)


def test_a_game_on_the_handed_socket_as_cp437_and_as_utf8():
    plain = play(utf8=False)
    utf8 = play(utf8=True)
    for run in (plain, utf8):
        assert run["code"] == 0, run["output"]
        # 20 right answers: a score of 100 for the caller named in the drop
        # file, in code page 437 as the BBS wrote it.
        assert run["scores"] == field(NAME, 31) + struct.pack("<f", 100.0)
        farewell = run["raw"].find(b"We now return you to...")
        assert farewell >= 0 and run["raw"].find(b"Quorbit Test BBS!", farewell) > 0

    # The board's frame and the die's shade, drawn as box characters by a
    # UTF-8 terminal, exactly as a code page 437 terminal shows them.
    assert utf8["board"][0].startswith("\u2554\u2550\u2550")
    assert utf8["board"][0].rstrip().endswith("\u2557")
    assert utf8["board"][1].startswith("\u2551")
    assert utf8["die"] == ["\u2593" * 8] * 4
    assert utf8["board"] == plain["board"]
    assert utf8["die"] == plain["die"]
    utf8["raw"].decode("utf-8")  # every byte the caller got is UTF-8
    assert b"\xcd" not in utf8["raw"] and b"\xcd" in plain["raw"]


def test_a_handle_that_is_not_open_is_refused_before_anything_is_sent():
    work = tempfile.mkdtemp(prefix="qbdoor32-")
    try:
        with open(os.path.join(work, "DOOR32.SYS"), "wb") as f:
            f.write(b"2\r\n-1\r\n38400\r\nBBS\r\n1\r\nA\r\nB\r\n1\r\n1\r\n1\r\n1\r\n")
        with open(os.path.join(work, "DOOR.CFG"), "wb") as f:
            f.write(b"DOOR32\r\n.\r\nQuorbit Test BBS\r\nSam Sysop\r\n0\r\n0\r\nANSI\r\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
        env["PC_DISPLAY"] = "none"
        run = subprocess.run([QUORDOOR, "DOOR.CFG"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=20)
        assert run.returncode == 1
        assert run.stdout == (b"\xfe ERROR: Comm handle -1 in .\\DOOR32.SYS is not open; "
                              b"set PC_COM1 to name the line!\a\a\n")
    finally:
        shutil.rmtree(work, ignore_errors=True)
