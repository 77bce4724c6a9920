"""A hub and four members, each with its own binkd on 127.0.0.1, that do
not trust each other, and the ways a night can go wrong: a member posting
in another's name, a board that left, a hub killed at every step of its
export, a busy flag left by a dead process, a huge file in an inbound on
another file system, and a full disk. Each ends with every genuine score
on every board exactly once."""
import os
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from league_boards import (HUB, Board, check_every_score_once, flow_name, league_of, night,  # noqa: E402
                           read_league, running)

A, B, C, D = "21:1/101", "21:1/102", "21:1/103", "21:1/104"
STRACE = "/usr/bin/strace"


@pytest.fixture
def league(tmp_path):
    with running(league_of(str(tmp_path), [A, B, C, D])) as boards:
        yield boards


def genuine(boards):
    return [s for board in boards for s in board.scores]


def test_a_member_cannot_post_for_another_and_a_board_that_left_posts_nothing(league, tmp_path):
    hub, a, b, c, d = league
    for board in league:
        board.play(2)
    night(league)
    check_every_score_once(league, genuine(league))

    # A's sysop writes a board of A's making with B's address, A's own key
    # and B's next sequence number, and A's binkd carries its packet.
    forger = os.path.join(str(tmp_path), "forger")
    os.makedirs(forger)
    with open(os.path.join(a.door, "LEAGUE.CFG")) as f:
        config = f.read().replace("address = " + A, "address = " + B)
    with open(os.path.join(forger, "LEAGUE.CFG"), "w") as f:
        f.write(config)
    with open(os.path.join(forger, "LEAGUE.STA"), "w") as f:
        f.write("records 0\nsequence 1\ncheck 00000000\n")
    with open(os.path.join(forger, "PLAYER.DAT"), "wb") as f:
        with open(os.path.join(b.door, "PLAYER.DAT"), "rb") as real:
            f.write(real.read()[:35])
    done = subprocess.run([os.environ["QUORLEAGUE"], "-d", forger, "export"], capture_output=True)
    assert done.returncode == 0, done.stderr
    a.poll(HUB)
    out = hub.league("import")
    assert "rejected TRIV_21_1_102_2.qlp: wrong signature: not signed by 21:1/102's key" in out
    assert "reason: wrong signature" in hub.why("TRIV_21_1_102_2.qlp")

    # D leaves: the hub takes its member line out, and nothing else.
    hub.trust = [line for line in hub.trust if not line.startswith("member = " + D)]
    hub.write_league_config()
    d_before = list(d.scores)
    d.play(3)
    d.league("export")
    d.poll(HUB)
    out = hub.league("import")
    assert "rejected TRIV_21_1_104_2.qlp: not a member: 21:1/104 has no member line in LEAGUE.CFG" in out
    d.scores = d_before

    # B's own second packet is no replay of the forged one.
    for board in (hub, a, b, c):
        board.play(1)
    night([hub, a, b, c])
    check_every_score_once([hub, a, b, c], genuine(league))
    for m in (a, b, c):
        assert m.bad() == [], m.name


def strace_run(board, syscall, nth, *args):
    """quorleague under strace, SIGKILLed on entering its nth call of
    `syscall`; True when it was killed there."""
    assert os.path.exists(STRACE), "strace is not installed (scripts/setup installs it)"
    done = subprocess.run([STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall,
                           "-e", "inject=%s:signal=SIGKILL:when=%d" % (syscall, nth),
                           os.environ["QUORLEAGUE"], "-d", board.door] + list(args),
                          capture_output=True, timeout=60,
                          env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))  # no leak check under ptrace
    if done.returncode in (-9, 137):
        return True
    assert done.returncode == 0, "quorleague %s: %s" % (args, done.stderr.decode())
    return False


# Every call of export that changes a file, and openat, which creates them.
KILLED_CALLS = ("openat", "write", "fsync", "rename", "link", "unlink")


def test_the_hub_killed_at_every_step_of_its_export_loses_nothing(league):
    hub, members = league[0], league[1:4]
    boards = [hub] + members
    hub.play(1)
    hub.league("export")
    steps = 0
    for syscall in KILLED_CALLS:
        nth = 1
        while True:
            hub.play(1)
            killed = strace_run(hub, syscall, nth, "export")
            # That night's import attaches whatever the spool holds, and
            # a member takes it; the next export goes on from there.
            hub.league("import")
            caller = members[steps % len(members)]
            caller.poll(HUB)
            caller.league("import")
            hub.league("export")
            steps += 1
            if not killed:
                break
            nth += 1
        assert nth > 1, "strace never killed quorleague on entering " + syscall
    for m in members:
        m.poll(HUB)
        m.league("import")
        assert m.bad() == [], "%s: %s" % (m.name, [m.why(n) for n in m.bad() if not n.endswith(".why")])
    check_every_score_once(boards, genuine(boards))
    assert os.listdir(os.path.join(hub.door, "leaguework", "export")) == []


def test_a_busy_flag_of_a_dead_process_is_taken_over(league):
    hub, a, b = league[0], league[1], league[2]
    gone = subprocess.Popen(["true"])
    gone.wait()
    # A quorleague killed while it held A's flag for the hub, and a binkd
    # that crashed in a session of the hub with B.
    with open(os.path.join(a.outbound, flow_name(HUB).replace(".flo", ".bsy")), "w") as f:
        f.write("%d\n" % gone.pid)
    with open(os.path.join(hub.outbound, flow_name(B).replace(".flo", ".bsy")), "w") as f:
        f.write(" %d\n" % gone.pid)
    a.play(2)
    out = a.league("export")
    assert "note: took over the stale busy flag %s/00010064.bsy: process %d that made it is gone" % (
        a.outbound, gone.pid) in out
    a.poll(HUB)
    out = hub.league("import")
    assert "note: took over the stale busy flag %s/00010066.bsy" % hub.outbound in out
    b.poll(HUB)
    b.league("import")
    check_every_score_once([hub, a, b], genuine([hub, a, b]))


def mount_tmpfs(path, size):
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", path], capture_output=True)
    assert done.returncode == 0, "cannot mount a tmpfs (the test runs as root): %s" % done.stderr.decode()


def umount(path):
    subprocess.run(["umount", "-l", path], capture_output=True)


def test_a_huge_file_in_an_inbound_on_another_file_system_goes_to_bad(league):
    hub, a, b = league[0], league[1], league[2]
    # binkd's inbounds on a file system of their own (binkd renames from
    # one to the other), the door directory not.
    hub.stop_binkd()
    spool = os.path.join(hub.root, "spoolfs")
    os.makedirs(spool)
    mount_tmpfs(spool, "80m")
    try:
        inbound = os.path.join(spool, "inbound")
        with open(hub.config) as f:
            text = f.read().replace("inbound %s\n" % hub.inbound, "inbound %s\n" % inbound)
        for folder in ("insecure", "temp"):
            os.makedirs(os.path.join(spool, folder))
            text = text.replace(os.path.join(hub.root, folder), os.path.join(spool, folder))
        os.makedirs(inbound)
        with open(hub.config, "w") as f:
            f.write(text)
        hub.inbound = inbound
        hub.write_league_config()
        hub.start_binkd()
        huge = os.path.join(hub.inbound, "TRIV_21_1_101_99.qlp")
        with open(huge, "wb") as f:
            f.truncate(65 << 20)  # larger than the old whole-file limit
        a.play(3)
        a.league("export")
        a.poll(HUB)
        out = hub.league("import")
        assert "rejected TRIV_21_1_101_99.qlp: malformed: larger than any league packet" in out
        assert "imported TRIV_21_1_101_1.qlp from 21:1/101 (Board A): 3 scores, forwarded" in out
        assert os.path.getsize(os.path.join(hub.door, "bad", "TRIV_21_1_101_99.qlp")) == 65 << 20
        assert os.listdir(hub.inbound) == []
        b.poll(HUB)
        b.league("import")
        check_every_score_once([hub, a, b], genuine([hub, a, b]))
    finally:
        hub.stop_binkd()
        umount(spool)


def fill(path, leave):
    """Fills the file system of `path` up to `leave` free bytes."""
    st = os.statvfs(path)
    free = st.f_bavail * st.f_frsize
    with open(os.path.join(path, "filler"), "wb") as f:
        try:
            f.write(b"\xff" * max(free - leave, 0))
        except OSError:
            pass


def test_a_full_disk_says_so_and_loses_nothing(league):
    hub, a, b = league[0], league[1], league[2]
    mount_tmpfs(b.door, "256k")
    try:
        b.write_league_config()
        # Packets of 300 scores: 10 KB each in the work folder, 27 KB of
        # LEAGUE.DAT; so much room is left each night.
        for leave in (0, 4096, 8192, 12288, 20480, 32768, 45056):
            a.play(300)
            a.league("export")
            a.poll(HUB)
            hub.league("import")
            b.poll(HUB)
            fill(b.door, leave)
            done = b.run("import")
            if done.returncode != 0:
                assert b"No space left on device" in done.stderr, done.stderr
            os.remove(os.path.join(b.door, "filler"))
            b.league("import")
            assert os.listdir(b.inbound) == []
        # B's own export meets a full disk too.
        b.play(5)
        fill(b.door, 0)
        done = b.run("export")
        assert done.returncode == 1 and b"No space left on device" in done.stderr, done.stderr
        os.remove(os.path.join(b.door, "filler"))
        b.league("export")
        b.poll(HUB)
        hub.league("import")
        a.poll(HUB)
        a.league("import")
        assert b.bad() == [] and hub.bad() == []
        check_every_score_once([hub, a, b], genuine([hub, a, b]))
    finally:
        umount(b.door)


def test_the_zone_trap_is_named_and_the_folder_it_names_works(tmp_path):
    """A member whose binkd has zone 2 as its default zone: the flow file
    for a zone-21 hub belongs in outbound.015."""
    hub, a = league_of(str(tmp_path), [A])
    trapped = Board(str(tmp_path), "Z", A, a.port, [(HUB, hub.port, "pw0")], a.keys, a.trust, default_zone=2)
    with open(trapped.config) as f:
        text = f.read().replace("address %s@fidonet" % A, "address 2:5020/52@fidonet %s@fidonet" % A)
    with open(trapped.config, "w") as f:
        f.write(text)
    try:
        hub.start_binkd()
        trapped.play(2)
        done = trapped.run("export")
        assert done.returncode == 1
        right = trapped.outbound + ".015"
        assert ("the outbound %s (outbound in LEAGUE.CFG) is where binkd reads the flow files of zone 2 (domain "
                "fidonet, %s line 1), but the league's boards are in zone 21, whose flow files binkd reads in %s: "
                "set outbound = %s" % (trapped.outbound, trapped.config, right, right)) in done.stderr.decode()
        assert not os.path.exists(os.path.join(trapped.outbound, flow_name(HUB)))
        trapped.outbound_setting = right
        trapped.write_league_config()
        trapped.league("export")
        trapped.poll(HUB)
        assert os.listdir(hub.inbound) == ["TRIV_21_1_101_1.qlp"], trapped.binkd_log()
        hub.league("import")
        assert [name for _, _, _, name in read_league(hub.door)] == [n for _, n in trapped.scores]
    finally:
        hub.stop_binkd()


def test_clean_removes_only_old_rejections(league):
    hub = league[0]
    bad = os.path.join(hub.door, "bad")
    for name in ("old.qlp", "new.qlp"):
        with open(os.path.join(hub.inbound, name), "wb") as f:
            f.write(b"not a packet")
    hub.league("import")
    old = os.path.join(bad, "old.qlp.why")
    os.utime(old, (os.path.getmtime(old) - 40 * 86400,) * 2)
    out = hub.league("clean", "--older-than", "30")
    assert "removed 2 files of bad/ older than 30 days" in out
    assert sorted(os.listdir(bad)) == ["new.qlp", "new.qlp.why"]
    # The same at the end of an import.
    new = os.path.join(bad, "new.qlp.why")
    os.utime(new, (os.path.getmtime(new) - 2 * 86400,) * 2)
    out = hub.league("import", "--older-than=1")
    assert "removed 2 files of bad/ older than 1 day\n" in out
    assert os.listdir(bad) == []


def nightly_event(board):
    """The guide's nightly event script, for this board's folders."""
    guide = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "sysop-guide.md")
    with open(guide) as f:
        text = f.read()
    part = text[text.index("### The nightly event"):]
    script = part[part.index("```sh\n") + 6:part.index("```\n", part.index("```sh\n"))]
    os.symlink(os.environ["QUORLEAGUE"], os.path.join(board.door, "quorleague"))
    path = os.path.join(board.root, "league-night.sh")
    with open(path, "w") as f:
        f.write(script.replace("/opt/quorbit", board.door).replace("/etc/binkd/binkd.cfg", board.config))
    return path


def test_the_guides_nightly_event_tells_when_the_call_carried_nothing(tmp_path):
    hub, a = league_of(str(tmp_path), [A])
    script = nightly_event(a)
    a.play(2)
    # The hub's binkd is not running: binkd ends with 0 all the same.
    done = subprocess.run(["sh", script], capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert b"league: the call to 21:1/100 carried nothing; binkd's log tells why" in done.stderr
    assert os.listdir(hub.inbound) == []
    with running([hub]):
        done = subprocess.run(["sh", script], capture_output=True, timeout=120)
        assert done.returncode == 0, done.stderr
        assert b"carried nothing" not in done.stderr, done.stderr
        assert os.listdir(hub.inbound) == ["TRIV_21_1_101_1.qlp"]
