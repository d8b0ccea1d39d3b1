#!/usr/bin/env python3
"""Writes a history file of three targets probed side by side for an hour
at one probe a second each (a game server, the router and a reference
host, the game server congested for a few minutes), for the picture of the
history window comparing targets:

    python3 docs/make-demo-targets.py FILE
    xvfb-run build/tests/app/history/velmora-history-window-shot FILE docs/history-targets.png 1

The file is written in the history's first layout, which the window reads
as it is."""
import os
import random
import sqlite3
import sys
import time

if len(sys.argv) != 2:
    raise SystemExit("usage: make-demo-targets.py FILE")
path = sys.argv[1]
if os.path.exists(path):
    raise SystemExit(f"{path} exists; not touching it")

db = sqlite3.connect(path)
db.executescript(
    "CREATE TABLE source(id INTEGER PRIMARY KEY, target TEXT NOT NULL, address TEXT NOT NULL,"
    " method TEXT NOT NULL, UNIQUE(target, address, method));"
    "CREATE TABLE probe(id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL,"
    " source INTEGER NOT NULL REFERENCES source(id), status INTEGER NOT NULL, rtt_ms INTEGER);"
    "CREATE INDEX probe_by_time ON probe(at_ms);"
    "INSERT INTO source(id, target, address, method) VALUES"
    " (1, 'game.example', '192.0.2.80', 'icmp'),"
    " (2, 'router', '192.168.1.1', 'icmp'),"
    " (3, 'reference.example', '198.51.100.7', 'icmp');"
    "PRAGMA user_version = 1;")
random.seed(7)
now = int(time.time() * 1000)
rows = []
for second in range(3600, 0, -1):
    minutes_ago = second / 60
    for source, base, spread in ((1, 48, 6), (2, 2, 0.6), (3, 21, 3)):
        at = now - second * 1000 + (source - 1) * 333  # spread over the second
        rtt = base + random.gauss(0, spread)
        if source == 1 and 18 <= minutes_ago < 26:  # the game server congested
            rtt = 140 + 60 * random.random()
            if random.random() < 0.05:
                rows.append((at, source, 11010, None))
                continue
        if random.random() < 0.002:
            rows.append((at, source, 11010, None))
            continue
        rows.append((at, source, 0, max(1, int(rtt))))
db.executemany("INSERT INTO probe(at_ms, source, status, rtt_ms) VALUES(?, ?, ?, ?)", rows)
db.commit()
print(f"{path}: {len(rows)} probes")
