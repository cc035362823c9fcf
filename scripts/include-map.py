#!/usr/bin/env python3
"""The include map of the game and the console-platform layer.

A room is a folder: each folder of game/ (game/elements with all its element
folders is one room) and each folder of platform/. A room's floor is its row in
the layer table of docs/developing.md, from platform/ (floor 0) up to game/flow.
An arrow goes from room A to room B when a file of A includes a header of B.

Prints the rooms with their floors, every arrow with the number of includes
behind it, the arrows that climb to a higher floor or run between two rooms of
one floor in both directions, and the circles: groups of files (a header and its
source are one file) that include each other round in a ring.

    scripts/include-map.py            the map
    scripts/include-map.py --check    exits 1 when an arrow climbs, two rooms
                                      of a floor include each other, or a
                                      circle spans more than one room
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Floors from the bottom up, as in the layer table of docs/developing.md.
FLOORS = [
    ["platform/crt", "platform/sys", "platform/gfx", "platform/audio", "platform/online"],
    ["game/core"],
    ["game/services", "game/render", "game/text", "game/sound"],
    ["game/display", "game/world", "game/elements", "game/frontend"],
    ["game/flow"],
]

# Arrows that climb on purpose. The flow hands the subsystems its element
# handlers through the registry's table, which includes no header upward.
ALLOWED_UP = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def room_of(path):
    parts = path.split("/")
    if len(parts) < 3 or parts[0] not in ("game", "platform"):
        return None
    return parts[0] + "/" + parts[1]


def floor_of():
    floors = {}
    for i, rooms in enumerate(FLOORS):
        for r in rooms:
            floors[r] = i
    return floors


def sources():
    for top in ("game", "platform"):
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith((".h", ".cpp")):
                    full = os.path.join(dirpath, f)
                    yield os.path.relpath(full, ROOT)


def unit_of(path):
    return os.path.splitext(path)[0]


def strongly_connected(nodes, edges):
    """Tarjan's algorithm, iterative."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    out = []
    counter = [0]
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]
                    counter[0] += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    n = stack.pop()
                    on_stack.discard(n)
                    group.append(n)
                    if n == node:
                        break
                if len(group) > 1:
                    out.append(sorted(group))
    return out


def main():
    check = "--check" in sys.argv[1:]
    floors = floor_of()
    files = sorted(sources())
    known = set(files)
    room_arrows = defaultdict(int)
    room_examples = defaultdict(list)
    unit_edges = defaultdict(set)
    units = set()
    for path in files:
        room = room_of(path)
        if room is None:
            continue
        units.add(unit_of(path))
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for inc in INCLUDE.findall(text):
            if inc not in known:
                continue
            target = room_of(inc)
            if target is None:
                continue
            if unit_of(inc) != unit_of(path):
                unit_edges[unit_of(path)].add(unit_of(inc))
            if target != room:
                room_arrows[(room, target)] += 1
                if len(room_examples[(room, target)]) < 3:
                    room_examples[(room, target)].append(f"{path} -> {inc}")

    rooms = sorted({r for pair in room_arrows for r in pair} | set(floors),
                   key=lambda r: (floors.get(r, -1), r))
    print(f"rooms ({len(rooms)}):")
    for r in rooms:
        print(f"  floor {floors.get(r, '?')}  {r}")
    print(f"arrows ({len(room_arrows)}):")
    for (a, b), n in sorted(room_arrows.items()):
        print(f"  {a} -> {b} ({n})")

    faults = []
    up = [(a, b) for (a, b) in room_arrows
          if floors.get(a, 99) < floors.get(b, 99) and (a, b) not in ALLOWED_UP]
    print(f"arrows up ({len(up)}):")
    for a, b in sorted(up):
        print(f"  {a} -> {b}: " + "; ".join(room_examples[(a, b)]))
        faults.append(f"{a} -> {b} climbs")

    sideways = [(a, b) for (a, b) in room_arrows
                if a < b and (b, a) in room_arrows and floors.get(a) == floors.get(b)]
    print(f"rooms of one floor that include each other ({len(sideways)}):")
    for a, b in sorted(sideways):
        print(f"  {a} <-> {b}: " + "; ".join(room_examples[(a, b)] + room_examples[(b, a)]))
        faults.append(f"{a} <-> {b}")

    circles = strongly_connected(sorted(units), unit_edges)
    print(f"circles ({len(circles)}):")
    for group in circles:
        spread = sorted({room_of(u + ".h") for u in group})
        where = "one room" if len(spread) == 1 else "rooms " + ", ".join(spread)
        print(f"  {where}: " + " ".join(group))
        if len(spread) > 1:
            faults.append("circle over " + ", ".join(spread))

    if check and faults:
        print("include map faults:\n  " + "\n  ".join(faults))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
