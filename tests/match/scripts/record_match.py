#!/usr/bin/env python3
"""Plays one whole match through the headless console and writes it down as a script.

    record_match.py GAME MODE SEED OUT.script

The person seats press their dice button; with a choice they tap the token furthest along.
Every die value comes from one queued list (drawn here from SEED), so the script replays the
same match whatever the game's own random source does. After each turn of a person the script
expects the seat to move next and the new index of every token that moved (or was captured)
since the last check, so a replay that drifts from the recorded match fails at once. Rerun it when the rules change on purpose.
"""
import json
import os
import random
import subprocess
import sys
import tempfile

game, mode, seed, out_path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
rng = random.Random(seed)
dice = [rng.randint(1, 6) for _ in range(2000)]
env = dict(os.environ)
proc = subprocess.Popen(["stdbuf", "-oL", game, "--headless", "--data-dir", tempfile.mkdtemp(), "--script", "-"],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
lines = [f"# A whole {mode} match, recorded by tests/match/scripts/record_match.py {mode} {seed}.",
         f"match {mode}", "dice " + " ".join(map(str, dice[:1000]))]


def send(cmd):
    proc.stdin.write(cmd + "\n")
    proc.stdin.flush()


def state():
    send("print NoSuchNode")
    while True:
        line = proc.stdout.readline()
        if not line:
            raise SystemExit("the game stopped")
        if line.startswith("{"):
            return json.loads(line)["match"]


for cmd in lines[1:]:
    send(cmd)
m = state()
seen = {(s, t): v["index"] for s, tokens in m["tokens"].items() for t, v in tokens.items()}
people = [s for s in ("Player1", "Player2", "Player3", "Player4") if not m["Is" + s + "AsBoat"]]
for step in range(5000):
    if m["IsGameOver"]:
        break
    seat = m["PlayerTurn"]
    if seat in people and m["dice"][seat]["interactable"]:
        act = ["roll"]
    elif seat in people and m["Dice1"] and len(m["MovableKookari"]) > 1 and not m["IsDice1IsMovable"]:
        best = max(m["MovableKookari"], key=lambda t: m["tokens"][seat][t]["index"])
        act = [f"tap {seat} {best}"]
    else:
        act = ["wait 1"]
    for cmd in act:
        send(cmd)
        lines.append(cmd)
    m = state()
    if act[0].startswith("tap") or (act[0] == "roll" and m["PlayerTurn"] != seat):
        send("wait 1")
        lines.append("wait 1")
        m = state()
        lines.append(f"expect match.PlayerTurn {m['PlayerTurn']}")
        for s, tokens in m["tokens"].items():
            for t, v in tokens.items():
                if seen[(s, t)] != v["index"]:
                    lines.append(f"expect match.tokens.{s}.{t}.index {v['index']}")
                    seen[(s, t)] = v["index"]
winner = [s for s in ("Player1", "Player2", "Player3", "Player4") if m["finished"][s] == 4]
lines.append("wait 1")
lines.append("expect match.IsGameOver true")
lines.append("expect stack.1 WinningScreen")
for s in winner:
    lines.append(f"expect match.Is{s}Win true")
    lines.append(f"expect match.finished.{s} 4")
proc.stdin.close()
proc.wait()
if not m["IsGameOver"] or len(winner) == 0:
    raise SystemExit("the match did not end")
# Runs of waits while the computer plays read as one wait.
merged = []
for line in lines:
    if line.startswith("wait ") and merged and merged[-1].startswith("wait "):
        merged[-1] = "wait " + str(float(merged[-1][5:]) + float(line[5:])).removesuffix(".0")
    else:
        merged.append(line)
lines = merged
with open(out_path, "w") as f:
    f.write("\n".join(lines) + "\n")
print(f"{out_path}: {len(lines)} lines, won by {', '.join(winner)}")
