"""quordoor run the way a BBS runs it: installed in a fresh door directory
with the shipped content, a DOOR.CFG and a drop file, the caller on a line
(a pty as standard I/O, a telnet connection, a serial device) and the
sysop's screen on a pty of its own. Both screens are read through pyte."""
import codecs
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import termios
import threading
import time

import pexpect
import pyte

QUORDOOR = os.environ["QUORDOOR"]
SHIPPED = os.environ["QB_DOOR_DIR"]

BBS_NAME = "Quorbit Test BBS"
SYSOP_NAME = "Sam Sysop"
CATEGORY_FILES = ("BLUE.DAT", "LMAGENTA.DAT", "YELLOW.DAT", "BROWN.DAT", "GREEN.DAT", "LRED.DAT")
QUESTION_RECORD = 167
PLAYER_RECORD = 35

# xterm's function keys, as the sysop's terminal sends them.
KEY_F6 = b"\x1b[17~"
KEY_F7 = b"\x1b[18~"
KEY_F9 = b"\x1b[20~"
KEY_F10 = b"\x1b[21~"
KEY_HOME = b"\x1b[H"
KEY_ALT_D = b"\x1bd"


# ------------------------------------------------------------ screens ----

class _Screen(pyte.Screen):
    """pyte's screen with the ECMA-48 scrolls SU and SD, which ncurses uses
    on an xterm and pyte lacks. With `answer`, it answers a device status
    report (the cursor-position request ESC [ 6 n) as a terminal does."""

    answer = None

    def write_process_input(self, data):
        if self.answer:
            self.answer(data)

    def scroll_up(self, count=1):
        saved = (self.cursor.x, self.cursor.y)
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        self.cursor.y = bottom
        for _ in range(max(count, 1)):
            self.index()
        self.cursor.x, self.cursor.y = saved

    def scroll_down(self, count=1):
        saved = (self.cursor.x, self.cursor.y)
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        self.cursor.y = top
        for _ in range(max(count, 1)):
            self.reverse_index()
        self.cursor.x, self.cursor.y = saved


class _Stream(pyte.Stream):
    csi = dict(pyte.Stream.csi, S="scroll_up", T="scroll_down")


class Screen:
    """One terminal showing what arrives on an fd: a thread drains the fd
    all the time (the door must never wait for the test to read) and feeds
    pyte; the test waits for what it expects to appear."""

    def __init__(self, name, fd, encoding, answers=False):
        self.name = name
        self.fd = fd
        self.screen = _Screen(80, 25)
        if answers:
            self.screen.answer = lambda data: os.write(fd, data.encode("ascii"))
        self.stream = _Stream(self.screen)
        self.raw = bytearray()
        self.encoding = encoding
        self.closed = False
        self._decode = codecs.getincrementaldecoder(encoding)(errors="replace").decode
        self._cond = threading.Condition()
        self._stop = False
        self._thread = threading.Thread(target=self._pump, daemon=True)
        self._thread.start()

    def _pump(self):
        import select
        while not self._stop:
            try:
                ready, _, _ = select.select([self.fd], [], [], 0.05)
                data = os.read(self.fd, 65536) if ready else None
            except OSError:
                data = b""  # EIO: the other side of the pty is gone
            if data is None:
                continue
            with self._cond:
                if not data:
                    self.closed = True
                    self._cond.notify_all()
                    return
                self.raw += data
                self.stream.feed(self._decode(data))
                self._cond.notify_all()

    def stop(self):
        """Stops reading, so that the fd can be closed."""
        self._stop = True
        self._thread.join()

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        os.write(self.fd, data)

    def row(self, n):
        """Row n (from 1) as shown."""
        with self._cond:
            return self.screen.display[n - 1]

    def rows(self):
        with self._cond:
            return list(self.screen.display)

    def cell(self, column, row):
        with self._cond:
            return self.screen.buffer[row - 1][column - 1]

    def text_at(self, column, row, length):
        return self.row(row)[column - 1:column - 1 + length]

    def replay(self, end):
        """The rows as they stood when the first `end` bytes had arrived."""
        screen = _Screen(80, 25)
        stream = _Stream(screen)
        decode = codecs.getincrementaldecoder(self.encoding)(errors="replace").decode
        with self._cond:
            stream.feed(decode(bytes(self.raw[:end])))
        return list(screen.display)

    def dump(self):
        return "\n".join("%2d|%s|" % (i + 1, r) for i, r in enumerate(self.rows()))

    def wait(self, condition, what, timeout=20):
        """Waits until condition(self) holds; fails with the screen shown."""
        end = time.monotonic() + timeout
        with self._cond:
            while True:
                if condition(self._unlocked_view()):
                    return
                left = end - time.monotonic()
                if left <= 0 or self.closed:
                    break
                self._cond.wait(min(left, 0.2))
        raise AssertionError("%s screen never showed %s:\n%s\nlast bytes: %r"
                             % (self.name, what, self.dump(), bytes(self.raw[-400:])))

    def wait_row(self, n, text, timeout=20, start=None):
        """Waits until row n holds text (at column `start`, if given)."""
        def holds(view):
            row = view.display[n - 1]
            return row.startswith(text, start - 1) if start else text in row
        self.wait(holds, "%r on row %d" % (text, n), timeout)

    def wait_bytes(self, data, timeout=20, since=0):
        """Waits until the bytes have arrived (after offset `since`), for
        what a later screen may already have covered."""
        self.wait(lambda v: self.raw.find(data, since) >= 0, repr(data), timeout)

    def wait_text(self, text, timeout=20):
        self.wait(lambda v: any(text in r for r in v.display), repr(text), timeout)

    def wait_closed(self, timeout=20):
        self.wait(lambda v: False if not self.closed else True, "the end of its line", timeout)

    def _unlocked_view(self):
        return self.screen

    def settle(self, quiet=0.3, timeout=10):
        """Waits until nothing has arrived for `quiet` seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            before = len(self.raw)
            time.sleep(quiet)
            if len(self.raw) == before:
                return
        raise AssertionError("%s screen never came to rest" % self.name)


# -------------------------------------------------------- door folder ----

def install(directory):
    """A fresh door directory: a copy of build/door/ and the program."""
    shutil.copytree(SHIPPED, directory, dirs_exist_ok=True)
    shutil.copy2(QUORDOOR, os.path.join(directory, "quordoor"))
    return directory


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(line.encode("cp437") + b"\r\n" for line in lines))


def write_config(directory, name, bbs_type, drop_dir, locked="0", line6="0", emulation="ANSI"):
    write_lines(os.path.join(directory, name),
                [bbs_type, drop_dir, BBS_NAME, SYSOP_NAME, locked, line6, emulation])


def _sample(kind, name):
    with open(os.path.join(SHIPPED, "samples", kind, name), "rb") as f:
        return f.read().decode("cp437").split("\r\n")


def _drop_file(kind, name, directory, values):
    """The shipped sample drop file with the given lines (numbered from 1)
    replaced."""
    lines = _sample(kind, name)
    while lines and lines[-1] == "":
        lines.pop()
    for number, value in values.items():
        lines[number - 1] = str(value)
    os.makedirs(directory, exist_ok=True)
    write_lines(os.path.join(directory, name), lines)


def door_sys(directory, name, speed, minutes=60, port="COM1:", security=20, node=1):
    _drop_file("gap", "DOOR.SYS", directory,
               {1: port, 2: speed, 4: node, 10: name, 15: security, 19: minutes, 20: "GR", 36: name})


def dorinfo1_def(directory, first, last, speed, minutes=60, port="COM1", security=20):
    _drop_file("rbbs", "DORINFO1.DEF", directory,
               {4: port, 5: "%d BAUD,N,8,1" % speed, 7: first, 8: last, 10: 1,
                11: security, 12: minutes})


def chain_txt(directory, name, speed, minutes=60, port=1, security=20):
    _drop_file("wwiv", "CHAIN.TXT", directory,
               {2: name.split()[0], 3: name, 11: security, 14: 1, 16: "%d.000" % (minutes * 60),
                20: speed, 21: port})


def sfdoors_dat(directory, name, speed, minutes=60, port=1, security=20):
    _drop_file("sf", "SFDOORS.DAT", directory,
               {2: name, 5: speed, 6: port, 7: minutes, 10: "TRUE", 11: security})


# ------------------------------------------------------------ content ----

def question_answers(directory):
    """Question text -> the answers stored for it, from the category files
    as the door reads them (each field up to its zero)."""
    answers = {}
    for name in CATEGORY_FILES:
        with open(os.path.join(directory, name), "rb") as f:
            data = f.read()
        for at in range(0, len(data) - QUESTION_RECORD + 1, QUESTION_RECORD):
            record = data[at:at + QUESTION_RECORD]
            quest = record[5:86].split(b"\0")[0].decode("cp437")
            answer = record[86:167].split(b"\0")[0].decode("cp437")
            answers.setdefault(quest, set()).add(answer)
    return answers


def clue(answer):
    shown = "".join(c if c in " ,.&$-" else "#" if c.isdigit() and c.isascii() else "*"
                    for c in answer)
    return shown + " "


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def score_of(right, wrong):
    """The score as the door computes it, rounded to single precision at
    each step."""
    return f32(f32(f32(right) / f32(f32(right) + f32(wrong))) * f32(100.0))


def read_players(directory):
    """PLAYER.DAT as whole records: (name, score); also the byte count."""
    path = os.path.join(directory, "PLAYER.DAT")
    if not os.path.exists(path):
        return [], 0
    with open(path, "rb") as f:
        data = f.read()
    records = []
    for at in range(0, len(data) - PLAYER_RECORD + 1, PLAYER_RECORD):
        name = data[at:at + 31].split(b"\0")[0].decode("cp437")
        score = struct.unpack("<f", data[at + 31:at + 35])[0]
        records.append((name, score))
    return records, len(data)


# -------------------------------------------------------------- lines ----

def base_env(extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PC_")}
    env["TERM"] = "xterm-256color"
    env.update(extra)
    return env


class PtyLine:
    """The caller on a pty that the BBS hands the door as standard input
    and output (PC_COM1=stdio). The BBS keeps the line open itself."""

    def __init__(self, encoding="cp437", answers=False):
        """The caller's terminal takes `encoding` and, with `answers`, tells
        its cursor position when asked."""
        self.master, self.bbs_end = os.openpty()
        self.path = os.ttyname(self.bbs_end)
        self.termios_before = termios.tcgetattr(self.bbs_end)
        self.caller = Screen("caller", self.master, encoding, answers)

    def com1(self):
        return "stdio"

    def stdio(self):
        return self.path

    def connect(self, door):
        pass

    def hang_up(self):
        self.caller.stop()
        os.close(self.master)
        os.close(self.bbs_end)
        self.master = self.bbs_end = None

    def door_output_end(self):
        self.caller.settle()
        return len(self.caller.raw)

    def still_up(self):
        """The line is still the BBS's: bytes still pass both ways and the
        terminal settings are back as they were."""
        assert termios.tcgetattr(self.bbs_end) == self.termios_before
        os.write(self.bbs_end, b"back at the BBS\r\n")
        self.caller.wait_text("back at the BBS", timeout=5)

    def close(self):
        if self.master is not None:
            self.hang_up()


class TelnetLine:
    """The caller running the real telnet client against the door's own
    listening socket. The door listens on a port the system picks
    (PC_COM1=listen:127.0.0.1:0) and names it, so no other program can
    take the port between choosing it and listening on it."""

    CLOSED = b"Connection closed by foreign host."

    def __init__(self, encoding="cp437", answers=False):
        """The telnet client runs in a terminal that takes `encoding` and,
        with `answers`, tells its cursor position when asked."""
        self.port = None
        self.client = None
        self.caller = None
        self.encoding = encoding
        self.answers = answers

    def com1(self):
        return "listen:127.0.0.1:0"

    def stdio(self):
        return None

    def connect(self, door):
        self.port = door.listening_port()
        wait_listening(self.port, door)
        self.client = pexpect.spawn("telnet", ["127.0.0.1", str(self.port)],
                                    env=base_env({}), dimensions=(25, 80))
        self.caller = Screen("caller", self.client.child_fd, self.encoding, self.answers)

    def hang_up(self):
        self.client.kill(signal.SIGKILL)
        self.client.wait()

    def door_output_end(self):
        """Where the door's bytes end and the telnet client's own notice
        of the closed connection begins."""
        self.caller.wait_bytes(self.CLOSED, timeout=5)
        return self.caller.raw.rfind(self.CLOSED)

    def still_up(self):
        # The door owned the connection: what it sent must all have
        # arrived before the close.
        self.caller.wait_bytes(self.CLOSED, timeout=5)

    def close(self):
        if self.client is not None and self.client.isalive():
            self.client.kill(signal.SIGKILL)
            self.client.wait()


class SerialLine:
    """The caller on a serial device: a socat pty pair, the door on one end
    (PC_COM1=/dev/pts/N), the caller's terminal on the other. The test
    holds the door's end open as the BBS holds its port."""

    def __init__(self, workdir):
        door_link = os.path.join(workdir, "door-tty")
        caller_link = os.path.join(workdir, "caller-tty")
        self.socat = subprocess.Popen(
            ["socat", "pty,raw,echo=0,link=" + door_link, "pty,raw,echo=0,link=" + caller_link],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 10
        while not (os.path.exists(door_link) and os.path.exists(caller_link)):
            assert time.monotonic() < end, "socat made no pty pair"
            time.sleep(0.02)
        self.path = os.path.realpath(door_link)
        self.bbs_end = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.caller_fd = os.open(os.path.realpath(caller_link), os.O_RDWR | os.O_NOCTTY)
        self.caller = Screen("caller", self.caller_fd, "cp437")

    def com1(self):
        return self.path

    def stdio(self):
        return None

    def connect(self, door):
        pass

    def speed(self):
        """The line speed programmed on the door's end."""
        attrs = termios.tcgetattr(self.bbs_end)
        return attrs[4], attrs[5]

    def hang_up(self):
        self.socat.kill()
        self.socat.wait()

    def door_output_end(self):
        self.caller.settle()
        return len(self.caller.raw)

    def still_up(self):
        assert self.socat.poll() is None, "the pty pair went away with the door"
        os.write(self.bbs_end, b"back at the BBS\r\n")
        self.caller.wait_text("back at the BBS", timeout=5)

    def close(self):
        if self.socat.poll() is None:
            self.socat.kill()
            self.socat.wait()
        self.caller.stop()
        os.close(self.caller_fd)
        os.close(self.bbs_end)


def free_port():
    """A port free at this moment, for programs that cannot report the port
    they listen on (binkd); the door does (see TelnetLine)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


LISTENING = re.compile(rb"Quorbit: waiting for a telnet caller on [^\r\n]*:(\d+)\r?\n")


def reported_port(read, door, timeout=20):
    """The port a door with a listen: line names in its waiting message;
    read() gives what the door has written to standard error so far."""
    end = time.monotonic() + timeout
    while True:
        found = LISTENING.search(read())
        if found:
            return int(found.group(1))
        assert door.running(), "the door ended before it listened"
        assert time.monotonic() < end, "the door never said where it listens"
        time.sleep(0.02)


def listening(port):
    """True while a socket listens on the loopback port (from /proc, so
    that looking does not take the door's one caller)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if int(fields[1].split(":")[1], 16) == port and fields[3] == "0A":
                        return True
        except FileNotFoundError:
            pass
    return False


def wait_listening(port, door, timeout=20):
    end = time.monotonic() + timeout
    while not listening(port):
        assert door.running(), "the door ended before it listened"
        assert time.monotonic() < end, "the door never listened on %d" % port
        time.sleep(0.02)


# --------------------------------------------------------------- door ----

class Door:
    """One run of the installed quordoor. With a sysop, its controlling
    terminal is a pty read as the sysop's screen; the caller's line is
    given by `line`."""

    def __init__(self, directory, line, config="DOOR.CFG", env=None, sysop=True, log=None, program=None):
        self.directory = directory
        self.line = line
        self.log = log
        # The program in the door directory, as install() puts it there, or
        # one given (the door of an unpacked package).
        program = program or os.path.join(directory, "quordoor")
        extra = {"PC_COM1": line.com1() if line else "none"}
        extra.update(env or {})
        stdio = line.stdio() if line else None
        self.sysop = None
        self.child = None
        self.process = None
        if sysop:
            def take_the_line():
                if stdio:
                    fd = os.open(stdio, os.O_RDWR | os.O_NOCTTY)
                    os.dup2(fd, 0)
                    os.dup2(fd, 1)
                    os.close(fd)
            self.child = pexpect.spawn(program, [config], cwd=directory, env=base_env(extra),
                                       dimensions=(25, 80), preexec_fn=take_the_line)
            self.pid = self.child.pid
            self.sysop = Screen("sysop", self.child.child_fd, "utf-8")
        else:
            fd = os.open(stdio, os.O_RDWR | os.O_NOCTTY) if stdio else subprocess.DEVNULL
            err = open(log, "wb") if log else subprocess.DEVNULL
            self.process = subprocess.Popen([program, config], cwd=directory,
                                            env=base_env(dict(extra, PC_DISPLAY="none")),
                                            stdin=fd, stdout=fd, stderr=err, start_new_session=True)
            self.pid = self.process.pid
            if stdio:
                os.close(fd)
            if log:
                err.close()
        if line:
            line.connect(self)
        self.caller = line.caller if line else None

    def listening_port(self):
        """The port a listen: line waits on, from the door's standard error:
        the sysop's pty, or the log."""
        if self.sysop is not None:
            return reported_port(lambda: bytes(self.sysop.raw), self)
        assert self.log, "a listening door without a sysop needs a log to name its port"

        def read():
            with open(self.log, "rb") as f:
                return f.read()
        return reported_port(read, self)

    def running(self):
        if self.child is not None:
            return self.child.isalive()
        return self.process.poll() is None

    def wait(self, timeout=30):
        """The exit code; fails when the door does not end in time."""
        end = time.monotonic() + timeout
        while self.running():
            if time.monotonic() > end:
                self.kill()
                raise AssertionError("the door did not end within %d s" % timeout)
            time.sleep(0.02)
        if self.child is not None:
            if self.child.signalstatus is not None:
                return -self.child.signalstatus
            return self.child.exitstatus
        return self.process.returncode

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.child is not None:
            self.child.wait()
        else:
            self.process.wait()

    def close(self):
        if self.running():
            self.kill()
        if self.sysop is not None:
            self.sysop.stop()
            self.child.close(force=True)


def processes_in(directory):
    """Processes whose working directory is the door directory."""
    found = []
    real = os.path.realpath(directory)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if os.path.realpath(os.readlink("/proc/%s/cwd" % pid)) == real:
                found.append(int(pid))
        except OSError:
            pass
    return found


# ------------------------------------------------------------- caller ----

ROLL_PROMPT = "(R)oll or (Q)uit? "
# The door's last bytes to an ANSI caller however the session ends: the
# screen cleared, the door's last colour, then the terminal's own colours
# back for whatever the BBS sends next.
LAST_BYTES = b"\x1b[2J\x1b[H\x1b[0;37;40m\x1b[0m"


def door_output(line):
    """What the door sent the caller, up to its end (without the telnet
    client's own line break before its notice of the close)."""
    end = line.door_output_end()
    return bytes(line.caller.raw[:end]).rstrip(b"\r\n")
FAREWELL = b"We now return you to..."


class Player:
    """A caller who plays the game by what the screen shows: rolls, reads
    the question, answers it right or wrong as told, and checks what the
    door says back."""

    def __init__(self, screen, answers, first_name, timeout=30):
        self.screen = screen
        self.answers = answers
        self.first = first_name
        self.right = 0
        self.wrong = 0
        self.timeout = timeout

    def wait_roll_prompt(self):
        self.screen.wait_row(22, ROLL_PROMPT, self.timeout, start=1)
        # The score line stands before the prompt is sent.
        assert self.screen.text_at(6, 9, len(self.first)) == self.first
        assert self.screen.text_at(22, 9, 4) == "%3.0f " % self.right
        assert self.screen.text_at(29, 9, 4) == "%3.0f " % self.wrong

    def question(self):
        """The question on rows 20 and 21, and the answer it has."""
        text = (self.screen.row(20)[len("Question: "):] + self.screen.row(21)).rstrip()
        found = self.answers.get(text)
        assert found, "no category file holds the question %r:\n%s" % (text, self.screen.dump())
        return text, sorted(found)[0]

    def turn(self, answer_right, typed=None):
        """One turn; `typed(answer)`, if given, is what the caller types
        for the reply (without the Enter) and `answer_right` whether that
        is right."""
        self.wait_roll_prompt()
        self.screen.send(b"R")
        self.screen.wait_row(22, "Answer: ", self.timeout, start=1)
        self.screen.wait_row(20, "Question: ", self.timeout, start=1)
        question, answer = self.question()
        assert self.screen.text_at(6, 16, 5) == "CLUE:"
        shown = self.screen.text_at(6, 17, len(answer) + 1)
        assert shown == clue(answer), "clue %r for %r" % (shown, answer)
        # Letter case does not count.
        if typed:
            reply = typed(answer)
        else:
            reply = (answer.swapcase() if answer_right else "no such answer " + answer).encode("cp437")
        mark = len(self.screen.raw)
        self.screen.send(reply + b"\r")
        # The verdict stands for two seconds only: it is looked for in what
        # arrived, which a busy machine may read later than that.
        verdicts = {True: "Good guess, %s, that is CORRECT!!", False: "Sorry, %s, that's INCORRECT!!"}
        self.screen.wait(lambda v: any(self.screen.raw.find((t % self.first).encode(), mark) >= 0
                                       for t in verdicts.values()), "a verdict", self.timeout)
        said = self.screen.raw.find((verdicts[answer_right] % self.first).encode(), mark) >= 0
        assert said, "%r answered to %r got the other verdict" % (reply, question)
        if answer_right:
            self.right += 1
        else:
            self.wrong += 1
        return question

    def play(self, rolls, is_right):
        """`rolls` turns, turn i (from 0) answered right when is_right(i)."""
        for i in range(rolls):
            self.turn(is_right(i))
        self.wait_roll_prompt()

    def quit_and_list(self, show_list=True):
        """Quits at the roll prompt, answers the list question and pages
        through the list; returns the (name, shown score) rows listed."""
        self.screen.send(b"Q")
        self.screen.wait_row(12, "Would you like to see the high scores? Y/N", self.timeout)
        if not show_list:
            self.screen.send(b"n")
            return []
        # The mark is taken before the key goes: a quick door may have sent
        # the whole first page by the time this thread runs again.
        listed = []
        mark = len(self.screen.raw)
        self.screen.send(b"Y")
        prompt = b"Press any key to continue..."
        while True:
            raw = self.screen.raw
            self.screen.wait(lambda v: raw.find(prompt, mark) >= 0 or raw.find(FAREWELL, mark) >= 0,
                             "a page of the list or the farewell", self.timeout)
            if raw.find(FAREWELL, mark) >= 0:
                return listed
            self.screen.wait_row(22, "Press any key to continue...", self.timeout, start=3)
            for row in range(9, 22):
                name = self.screen.text_at(7, row, 31).rstrip()
                score = self.screen.text_at(40, row, 5)
                if name or score.strip():
                    listed.append((name, score))
            mark = len(raw)
            self.screen.send(b" ")

    def farewell(self):
        """Waits for the farewell; returns the screen as it stood before
        the door's shutdown cleared it."""
        self.screen.wait_bytes(FAREWELL, self.timeout)
        at = self.screen.raw.find(FAREWELL)
        self.screen.wait_bytes(BBS_NAME.encode() + b"!\n\r", self.timeout, since=at)
        end = self.screen.raw.find(BBS_NAME.encode() + b"!\n\r", at) + len(BBS_NAME) + 3
        return self.screen.replay(end)
