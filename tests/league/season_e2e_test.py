"""Twenty doors end their games while the board's seasons close: twenty
callers play a whole game each on nodes of one door directory, and all
of them quit (which writes the score) at once while `quorleague season
close` runs again and again. Every caller's score is in exactly one
season, and each season's hall of fame is the best of what it holds."""
import glob
import os
import struct
import subprocess
import sys
import threading

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import door_harness as h  # noqa: E402

QUORLEAGUE = os.environ["QUORLEAGUE"]
DOORS = 20


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) % 35 == 0, path
    return [(data[at:at + 31].split(b"\0")[0].decode("cp437"), struct.unpack("<f", data[at + 31:at + 35])[0])
            for at in range(0, len(data), 35)]


def test_twenty_doors_end_their_games_while_seasons_close(tmp_path):
    door = h.install(str(tmp_path / "door"))
    answers = h.question_answers(h.SHIPPED)
    callers = ["Caller %02d" % n for n in range(DOORS)]
    quit_now = threading.Barrier(DOORS + 1, timeout=600)
    failures = []

    def node(n):
        drop = os.path.join(door, "node%d" % (n + 1))
        h.door_sys(drop, callers[n], 38400, node=n + 1)
        h.write_config(door, "NODE%d.CFG" % (n + 1), "GAP", "node%d" % (n + 1))
        line = h.PtyLine()
        run = h.Door(door, line, config="NODE%d.CFG" % (n + 1), env={"PC_CLOCK_SCALE": "5"}, sysop=False)
        try:
            player = h.Player(line.caller, answers, "Caller", timeout=120)
            player.play(20, lambda i: i < n)  # n right of 20: a score of its own
            quit_now.wait()
            player.quit_and_list(show_list=False)
            player.farewell()
            assert run.wait(60) == 0
        except Exception as e:  # reported by the main thread
            failures.append("node %d: %r" % (n + 1, e))
            quit_now.abort()
        finally:
            run.close()
            line.close()

    threads = [threading.Thread(target=node, args=(n,)) for n in range(DOORS)]
    for t in threads:
        t.start()
    quit_now.wait()
    seasons = []
    while True:
        ended = not any(t.is_alive() for t in threads)  # then this close comes after every score
        name = "S%d" % (len(seasons) + 1)
        done = subprocess.run([QUORLEAGUE, "-d", door, "season", "close", name], capture_output=True, timeout=120)
        assert done.returncode == 0, done.stderr.decode()
        seasons.append(name)
        if ended:
            break
    for t in threads:
        t.join()
    assert failures == []

    held = {}
    with open(os.path.join(door, "HALLFAME.TXT")) as f:
        hall = [line.rstrip("\n").split("\t") for line in f]
    for name in seasons:
        got = records(os.path.join(door, "seasons", name + ".DAT"))
        for caller, score in got:
            held.setdefault(caller, []).append((name, score))
        best = sorted((score for _, score in got), reverse=True)[:3]
        named = [float(score) for season, place, score, _ in hall if season == name and place != "0"]
        assert named == pytest.approx(best), "the hall of fame of %s" % name
    assert records(os.path.join(door, "PLAYER.DAT")) == []
    assert sorted(glob.glob(os.path.join(door, "seasons", "*.DAT"))) == sorted(
        os.path.join(door, "seasons", s + ".DAT") for s in seasons)
    assert {c: [s for _, s in held.get(c, [])] for c in callers} == {
        c: [h.score_of(n, 20 - n)] for n, c in enumerate(callers)}
