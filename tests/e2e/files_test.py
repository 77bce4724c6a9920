"""Files that are not what a BBS should hand the door, and disks that fill
up, on the real programs.

A FIFO, a link to one or a link to /dev/zero as any drop file or as the
configuration, or a first line of 100 KB, ends the door at once with the
message of that file and code 1, before it touches the line. PLAYER.DAT on
a tiny tmpfs that the test mounts and fills (as root; otherwise those
cases are skipped with a message), and with a torn record at its end,
stays whole records only. `quoredit --import --force` killed while it
writes, under a reader that reads the file all the while, leaves the old
file whole; a full disk does too."""
import os
import resource
import signal
import subprocess
import sys
import threading
import time

import pytest

import door_harness as h

QUOREDIT = os.environ["QUOREDIT"]
CALLER = "Jane Roe"

# BBS type: the shipped sample folder and the drop files it reads.
DROP_FILES = {
    "GAP": ("gap", ["DOOR.SYS"]),
    "PCB": ("pcb", ["PCBOARD.SYS", "USERS"]),
    "SF": ("sf", ["SFDOORS.DAT"]),
    "RBBS": ("rbbs", ["DORINFO1.DEF"]),
    "WC": ("wc", ["CALLINFO.BBS"]),
    "TRIBBS": ("tribbs", ["TRIBBS.SYS"]),
    "WWIV": ("wwiv", ["CHAIN.TXT"]),
    "DOOR32": ("door32", ["DOOR32.SYS"]),
}
BINARY = {"PCBOARD.SYS", "USERS"}


def make_odd(path, kind, workdir):
    """Puts something that is no regular file where `path` should be."""
    if os.path.lexists(path):
        os.unlink(path)
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "link to a fifo":
        target = os.path.join(workdir, "a-fifo")
        if not os.path.exists(target):
            os.mkfifo(target)
        os.symlink(target, path)
    elif kind == "link to /dev/zero":
        os.symlink("/dev/zero", path)
    elif kind == "a first line of 100 KB":
        with open(path, "wb") as f:
            f.write(b"COM1:" * 20480 + b"\r\n" + b"1\r\n" * 40)
    else:
        raise ValueError(kind)


def run_door(door_dir, what, line="none", stderr=None):
    """The door as a BBS starts it, headless, with no line (or the one
    given); its exit code and what it printed, and what it said on standard
    error into the list `stderr`. A door that hangs fails the test."""
    try:
        run = subprocess.run(["./quordoor", "DOOR.CFG"], cwd=door_dir, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=20,
                             env=h.base_env({"PC_COM1": line, "PC_DISPLAY": "none"}))
    except subprocess.TimeoutExpired:
        pytest.fail("the door hung on %s" % what)
    if stderr is not None:
        stderr.append(run.stderr)
    return run.returncode, run.stdout


ODD_KINDS = ["fifo", "link to a fifo", "link to /dev/zero", "a first line of 100 KB"]


@pytest.mark.parametrize("bbs", list(DROP_FILES))
def test_a_drop_file_that_is_no_file_ends_the_door_with_its_message(bbs, door_dir, tmp_path):
    folder, names = DROP_FILES[bbs]
    node = os.path.join(door_dir, "node1")
    for name in names:
        for kind in ODD_KINDS:
            if kind == "a first line of 100 KB" and name in BINARY:
                continue  # read as blocks, not as lines
            what = "%s as %s" % (name, kind)
            os.makedirs(node, exist_ok=True)
            for each in names:
                path = os.path.join(node, each)
                if os.path.lexists(path):
                    os.unlink(path)
                with open(os.path.join(h.SHIPPED, "samples", folder, each), "rb") as src, open(path, "wb") as dst:
                    dst.write(src.read())
            h.write_config(door_dir, "DOOR.CFG", bbs, "node1")
            make_odd(os.path.join(node, name), kind, str(tmp_path))
            code, said = run_door(door_dir, what)
            shown = b"NODE1\\" + name.encode()
            if kind == "a first line of 100 KB":
                expected = b"\xfe Error reading file: " + shown + b"!\n\x07\x07"
            else:
                expected = b"\xfe ERROR opening file: " + shown + b"!\x07\x07\n"
            assert (code, said) == (1, expected), what


@pytest.mark.parametrize("kind", ODD_KINDS)
def test_a_configuration_that_is_no_file_ends_the_door_with_its_message(kind, door_dir, tmp_path):
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400)
    make_odd(os.path.join(door_dir, "DOOR.CFG"), kind, str(tmp_path))
    code, said = run_door(door_dir, "DOOR.CFG as " + kind)
    if kind == "a first line of 100 KB":
        assert (code, said) == (1, b"\xfe Error reading file: DOOR.CFG!\n\x07\x07")
    else:
        assert (code, said) == (1, b"\xfe ERROR: Unable to open file: DOOR.CFG!\x07\x07\n")


def no_drop_file(door_dir):
    os.unlink(os.path.join(door_dir, "node1", "DOOR.SYS"))


def no_configuration(door_dir):
    os.unlink(os.path.join(door_dir, "DOOR.CFG"))


def unknown_bbs_type(door_dir):
    h.write_config(door_dir, "DOOR.CFG", "NOSUCHBBS", "node1")


def configuration_cut_short(door_dir):
    h.write_lines(os.path.join(door_dir, "DOOR.CFG"), ["GAP", "node1"])


@pytest.mark.parametrize("fault", [no_drop_file, no_configuration, unknown_bbs_type, configuration_cut_short])
def test_a_door_on_a_listening_line_reports_a_bad_start_before_it_waits(fault, door_dir):
    # The BBS that starts a door to listen for a telnet caller hears what
    # is wrong at once, as on any other line, and nobody has to call first.
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400)
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    fault(door_dir)
    code, said = run_door(door_dir, fault.__name__)
    assert code == 1 and said.startswith(b"\xfe "), said
    stderr = []
    assert run_door(door_dir, fault.__name__, line="listen:127.0.0.1:0", stderr=stderr) == (code, said)
    assert b"waiting for a telnet caller" not in stderr[0]


# ---------------------------------------------------------- PLAYER.DAT ----

def player_record(name, score):
    import struct
    return name.encode("cp437").ljust(31, b"\0") + struct.pack("<f", score)


def play_a_scored_game(door_dir, answers, tmp_path, show_list, file_size_limit=None):
    """Jane plays 20 turns, 14 of them right (70 %), and quits; returns the
    rows listed and what the sysop's screen received. With a file size
    limit, the door may write no file beyond that many bytes."""
    h.door_sys(os.path.join(door_dir, "node1"), CALLER, 38400)
    h.write_config(door_dir, "DOOR.CFG", "GAP", "node1")
    line = h.PtyLine()
    door = h.Door(door_dir, line, env={"PC_CLOCK_SCALE": "5"})
    try:
        if file_size_limit is not None:
            resource.prlimit(door.pid, resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        player = h.Player(door.caller, answers, "Jane")
        player.play(20, lambda i: i % 3 != 2)
        listed = player.quit_and_list(show_list)
        player.farewell()
        assert door.wait() == 0
        door.sysop.settle()
        return listed, bytes(door.sysop.raw)
    finally:
        door.close()
        line.close()


@pytest.fixture
def tiny_disk(tmp_path):
    """A tmpfs of four pages, mounted for the test and gone after it."""
    if os.geteuid() != 0:
        message = "mounting a tmpfs needs root: the full-disk cases are not run"
        print(message, file=sys.stderr)
        pytest.skip(message)
    mount = tmp_path / "tiny"
    mount.mkdir()
    run = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", str(mount)], capture_output=True)
    assert run.returncode == 0, "cannot mount a tmpfs: %r" % run.stderr
    try:
        yield str(mount)
    finally:
        subprocess.run(["umount", "-l", str(mount)])


def fill(disk):
    """Takes every byte left on the disk."""
    fd = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
    try:
        for chunk in (4096, 1):
            try:
                while True:
                    os.write(fd, b"\0" * chunk)
            except OSError:
                pass
    finally:
        os.close(fd)


# 117 records are 4095 bytes: the disk has room for one byte of the next.
FULL_DISK_CASES = {
    "room for one byte of the record": [player_record("Earlier %d" % i, i % 101) for i in range(117)],
    "no room at all": None,
}


@pytest.mark.parametrize("case", list(FULL_DISK_CASES))
def test_a_full_disk_leaves_the_score_file_whole(case, tiny_disk, door_dir, answers, tmp_path):
    before = FULL_DISK_CASES[case]
    path = os.path.join(tiny_disk, "PLAYER.DAT")
    if before is not None:
        with open(path, "wb") as f:
            f.write(b"".join(before))
    fill(tiny_disk)
    os.symlink(path, os.path.join(door_dir, "PLAYER.DAT"))
    _, sysop = play_a_scored_game(door_dir, answers, tmp_path, show_list=False)
    with open(path, "rb") as f:
        assert f.read() == b"".join(before or [])
    assert b"ERROR writing file!!! No space left on device; the score is not kept" in sysop


@pytest.mark.parametrize("room", [0, 1])
def test_a_score_file_at_the_size_limit_is_a_write_error(room, door_dir, answers, tmp_path):
    # Past the limit a write fails with EFBIG and the kernel sends SIGXFSZ,
    # whose default action would end the door with the terminals raw.
    before = b"".join(player_record("Earlier %d" % i, i) for i in range(3))
    path = os.path.join(door_dir, "PLAYER.DAT")
    with open(path, "wb") as f:
        f.write(before)
    _, sysop = play_a_scored_game(door_dir, answers, tmp_path, show_list=False,
                                  file_size_limit=len(before) + room)
    with open(path, "rb") as f:
        assert f.read() == before
    # A write cut short reads as a full disk, as it did on DOS.
    said = {0: b"File too large", 1: b"No space left on device"}[room]
    assert b"ERROR writing file!!! " + said + b"; the score is not kept" in sysop


def test_a_torn_score_file_goes_on_at_the_next_whole_record(door_dir, answers, tmp_path):
    whole = player_record("Ann Other", 50) + player_record("Bob Other", 75)
    torn = player_record("Cy Torn", 90)[:12]
    path = os.path.join(door_dir, "PLAYER.DAT")
    with open(path, "wb") as f:
        f.write(whole + torn)
    listed, sysop = play_a_scored_game(door_dir, answers, tmp_path, show_list=True)
    assert listed == [("Ann Other", " 50 %"), ("Bob Other", " 75 %"), (CALLER, " 70 %")]
    with open(path, "rb") as f:
        assert f.read() == whole + torn + b"\xff" * (h.PLAYER_RECORD - 12) + player_record(CALLER, h.score_of(14, 6))
    assert b"PLAYER.DAT ended in a torn record of 12 bytes; the scores go on at the next whole record" in sysop


# ---------------------------------------------------- quoredit --import ----

def question_record(num, question, answer):
    return num.ljust(5, b"\0") + question.ljust(81, b"\0") + answer.ljust(81, b"\0")


def question_text(count):
    return b"".join(b"[%d]\nQ: New question %d?\nA: New answer\n\n" % (i % 9999 + 1, i) for i in range(count))


# As many records as a question file can number: writing them takes a while.
NEW_COUNT = 9999


@pytest.fixture(scope="module")
def big_import():
    text = question_text(NEW_COUNT)
    new = b"".join(question_record(b"%d" % (i % 9999 + 1), b"New question %d?" % i, b"New answer")
                   for i in range(NEW_COUNT))
    return text, new


class Reader:
    """Another program reading the file over and over, as a game's node
    reads its category file: every read must give the old file or the new
    one, whole."""

    def __init__(self, path, allowed):
        self.path = path
        self.allowed = allowed
        self.reads = 0
        self.bad = []
        self.seen = set()
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop:
            try:
                with open(self.path, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                self.bad.append("the file was gone")
                continue
            self.reads += 1
            if data in self.allowed:
                self.seen.add(self.allowed.index(data))
            elif len(self.bad) < 5:
                self.bad.append("%d bytes" % len(data))

    def stop(self):
        self._stop = True
        self._thread.join()


def writing_fd(pid, directory, target):
    """The descriptor through which quoredit writes its new file (one in the
    target's directory that is not the target), or None."""
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except FileNotFoundError:
        return None
    for fd in fds:
        try:
            link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        # The old file, once the new one has taken its name, shows as the
        # target "(deleted)" while quoredit still holds it open: no new file.
        if link.startswith(directory + "/") and link not in (target, target + " (deleted)"):
            return fd
    return None


def stop(pid):
    """Stops the process and waits until it has stopped: the signal is only
    sent when kill() returns."""
    os.kill(pid, signal.SIGSTOP)
    end = time.monotonic() + 10
    while time.monotonic() < end:
        with open("/proc/%d/stat" % pid) as f:
            # The state follows the parenthesised name, which may hold blanks.
            if f.read().rsplit(")", 1)[1].split()[0] in ("T", "t"):
                return
    raise AssertionError("process %d did not stop" % pid)


def temporary_file(pid, fd, target):
    """"unnamed" or "named" while the descriptor is still the temporary
    file, else None (it is the target now). Told by the file itself: the
    link in /proc keeps the name the file was opened under."""
    try:
        st = os.stat("/proc/%d/fd/%s" % (pid, fd))
    except OSError:
        return None
    if st.st_ino == os.stat(target).st_ino:
        return None
    return "unnamed" if st.st_nlink == 0 else "named"


@pytest.mark.parametrize("sig", [signal.SIGKILL, signal.SIGINT, signal.SIGTERM], ids=lambda s: s.name)
def test_an_import_killed_while_writing_leaves_the_old_file(sig, big_import, tmp_path):
    text, new = big_import
    source = tmp_path / "src"
    source.mkdir()
    (source / "new.txt").write_bytes(text)
    door = str(tmp_path / "door")
    os.mkdir(door)
    target = os.path.join(door, "BLUE.DAT")
    old = b"".join(question_record(b"%d" % i, b"Old question %d?" % i, b"Old answer") for i in range(1, 201))
    with open(target, "wb") as f:
        f.write(old)
    reader = Reader(target, [old, new])
    caught = 0
    try:
        for attempt in range(10):
            run = subprocess.Popen([QUOREDIT, "--import", "--force", str(source / "new.txt"), "BLUE.DAT"],
                                   cwd=door, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            fd = None
            stage = None
            end = time.monotonic() + 60
            while fd is None and run.poll() is None and time.monotonic() < end:
                fd = writing_fd(run.pid, door, target)
            if fd is not None:
                stop(run.pid)
                # Stopped before its new file took the target's name: the
                # old one must be there, whole.
                stage = temporary_file(run.pid, fd, target)
                if stage is not None:
                    caught += 1
                    with open(target, "rb") as f:
                        assert f.read() == old, "the old file changed before the new one took its name"
                os.kill(run.pid, sig)
                os.kill(run.pid, signal.SIGCONT)
            run.communicate(timeout=60)
            with open(target, "rb") as f:
                assert f.read() in (old, new)
            left = [name for name in os.listdir(door) if name != "BLUE.DAT"]
            if sig == signal.SIGKILL and stage == "named":
                # Killed in the instant between naming the new file and the
                # rename: the name stays until the next write clears it.
                assert all(name.startswith(".quorbit-%d-" % run.pid) for name in left), left
            else:
                assert left == [], "a temporary file was left behind"
            if caught >= 3:
                break
            # Put back in one step too: the reader is reading.
            (tmp_path / "old.tmp").write_bytes(old)
            os.replace(tmp_path / "old.tmp", target)
        assert caught > 0, "quoredit was never caught while writing"
        # Left to finish, it replaces the file while the reader reads.
        done = subprocess.run([QUOREDIT, "--import", "--force", str(source / "new.txt"), "BLUE.DAT"],
                              cwd=door, capture_output=True, timeout=120)
        assert done.returncode == 0, done.stderr
        end = time.monotonic() + 10
        while 1 not in reader.seen and time.monotonic() < end:
            time.sleep(0.01)
    finally:
        reader.stop()
    with open(target, "rb") as f:
        assert f.read() == new
    assert reader.bad == []
    assert reader.seen == {0, 1}
    assert os.listdir(door) == ["BLUE.DAT"]


def test_an_import_on_a_full_disk_leaves_the_old_file(tiny_disk, tmp_path):
    (tmp_path / "new.txt").write_bytes(question_text(200))
    target = os.path.join(tiny_disk, "BLUE.DAT")
    old = b"".join(question_record(b"%d" % i, b"Old question %d?" % i, b"Old answer") for i in range(1, 21))
    with open(target, "wb") as f:
        f.write(old)
    run = subprocess.run([QUOREDIT, "--import", "--force", str(tmp_path / "new.txt"), "BLUE.DAT"],
                         cwd=tiny_disk, capture_output=True, timeout=60)
    assert run.returncode == 1
    assert run.stderr == b"quoredit: cannot write BLUE.DAT: No space left on device; it is as it was\n"
    with open(target, "rb") as f:
        assert f.read() == old
    assert sorted(os.listdir(tiny_disk)) == ["BLUE.DAT"]
    # Nothing of the attempt holds the disk: a file of the space it had
    # still fits.
    fill(tiny_disk)
    assert os.path.getsize(os.path.join(tiny_disk, "filler")) >= 8192
