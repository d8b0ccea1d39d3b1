#!/usr/bin/env python3
"""Fills $XDG_DATA_HOME/velmora/history.sqlite3 with two hours of made-up
probes at one a second (a quiet line, a stretch of congestion with losses,
and a pause while Velmora was not running), for the README's screenshot.
The file is written in the history's first layout; Velmora brings it up to
date (roles, summaries) when it opens it."""
import os
import random
import sqlite3
import time

data_home = os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share")
path = os.path.join(data_home, "velmora", "history.sqlite3")
os.makedirs(os.path.dirname(path), exist_ok=True)
if os.path.exists(path):
    raise SystemExit(f"{path} exists; not touching it")

db = sqlite3.connect(path)
db.executescript(
    "CREATE TABLE source(id INTEGER PRIMARY KEY, target TEXT NOT NULL, address TEXT NOT NULL,"
    " method TEXT NOT NULL, UNIQUE(target, address, method));"
    "CREATE TABLE probe(id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL,"
    " source INTEGER NOT NULL REFERENCES source(id), status INTEGER NOT NULL, rtt_ms INTEGER);"
    "CREATE INDEX probe_by_time ON probe(at_ms);"
    "INSERT INTO source(id, target, address, method) VALUES(1, 'example.net', '192.0.2.80', 'icmp');"
    "PRAGMA user_version = 1;")
random.seed(4)
now = int(time.time() * 1000)
rows = []
for second in range(2 * 3600, 0, -1):
    at = now - second * 1000
    minutes_ago = second / 60
    if 28 <= minutes_ago < 40:  # Velmora was not running
        continue
    rtt = 24 + random.gauss(0, 4)
    if 10 <= minutes_ago < 16:  # congestion: slow and lossy
        rtt = 170 + 90 * random.random() + (120 if random.random() < 0.1 else 0)
        if random.random() < 0.06:
            rows.append((at, 11010, None))
            continue
    if random.random() < 0.003:
        rows.append((at, 11010, None))
        continue
    rows.append((at, 0, max(1, int(rtt))))
db.executemany("INSERT INTO probe(at_ms, source, status, rtt_ms) VALUES(?, 1, ?, ?)", rows)
db.commit()
print(f"{path}: {len(rows)} probes")
