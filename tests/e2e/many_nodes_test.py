"""Fifty nodes of a BBS running the door at once from one directory, each
caller on a line of their own playing a whole scored game: every run ends
with code 0 and the shared PLAYER.DAT holds one whole record per run.
The doors wait on their lines, not on the processor, so this holds on two
cores too. The clock runs five times faster (PC_CLOCK_SCALE=5) to shorten
the pauses."""
import os
import threading

import door_harness as h

NODES = 50


def node_name(n):
    return "Node%02d Caller" % n


def test_fifty_doors_at_once_share_one_score_file(door_dir, answers, tmp_path):
    lines, doors, results, errors = [], [], {}, []
    try:
        for n in range(1, NODES + 1):
            drop = "node%02d" % n
            h.door_sys(os.path.join(door_dir, drop), node_name(n), 38400, node=n)
            h.write_config(door_dir, "NODE%d.CFG" % n, "GAP", drop)
            line = h.PtyLine()
            lines.append(line)
            doors.append(h.Door(door_dir, line, config="NODE%d.CFG" % n, sysop=False,
                                env={"PC_CLOCK_SCALE": "5"},
                                log=str(tmp_path / ("node%02d.log" % n))))

        def play(n, door):
            try:
                player = h.Player(door.caller, answers, "Node%02d" % n, timeout=90)
                # Each node gets its own share of right answers.
                player.play(20, lambda i: i < n % 21)
                player.quit_and_list(show_list=n % 2 == 0)
                player.farewell()
                results[n] = (player.right, player.wrong, door.wait(60))
            except Exception as e:  # reported below with the node's number
                errors.append("node %d: %s" % (n, e))

        threads = [threading.Thread(target=play, args=(n, d)) for n, d in enumerate(doors, 1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(240)
        assert not errors, "\n".join(errors)
        assert sorted(results) == list(range(1, NODES + 1))
        assert all(code == 0 for _, _, code in results.values())

        records, size = h.read_players(door_dir)
        assert size == NODES * h.PLAYER_RECORD
        expected = sorted((node_name(n), h.score_of(r, w)) for n, (r, w, _) in results.items())
        assert sorted(records) == expected
        assert h.processes_in(door_dir) == []
    finally:
        for door in doors:
            door.close()
        for line in lines:
            line.close()
