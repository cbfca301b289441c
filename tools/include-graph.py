#!/usr/bin/env python3
"""Prints how the engine's folders include each other.

Usage: tools/include-graph.py [--check] [ROOT]   (--check: print only what is wrong, as the build runs it)

One line per folder pair that has an include (FROM -> TO: how many includes), then every include that runs
from a lower layer to a higher one, then a count of both. The layers, low to high, are the ones the build
enforces (cmake/Layers.cmake): base (core, time), the subsystems (render, ui, audio, io, web), the top
(engine/host: Engine, Platform), the back ends. A folder of a layer may include its own layer and those beneath.
Exits with 1 when an include runs upward or the folders include each other in a ring (two folders both ways, or
render -> io -> ui -> render: they are then no longer layered one over the other, even inside one layer), else 0.
"""
import itertools
import os
import re
import sys

LAYERS = {
    "core": 0, "time": 0,
    "render": 1, "ui": 1, "audio": 1, "io": 1, "web": 1,
    "host": 2,
    "backends": 3,
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"engine/([A-Za-z_]+)/')


def folder_of(path):
    parts = path.split(os.sep)
    return parts[1] if len(parts) > 2 else None


def rings(edges, folders):
    """Every ring of folders, each once, from its smallest folder: a -> b -> ... -> a."""
    found = []

    def walk(path):
        for (source, target) in sorted(edges):
            if source != path[-1] or target < path[0]:
                continue
            if target == path[0]:
                found.append(path + [target])
            elif target not in path:
                walk(path + [target])

    for start in sorted(folders):
        walk([start])
    return found


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..")
    os.chdir(root)
    edges = {}
    upward = []
    folders = set()
    for dirpath, _, names in os.walk("engine"):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            source = folder_of(path)
            if source is None:
                continue
            folders.add(source)
            with open(path, encoding="utf-8") as file:
                for number, line in enumerate(file, 1):
                    match = INCLUDE.match(line)
                    if not match or match.group(1) == source:
                        continue
                    target = match.group(1)
                    folders.add(target)
                    edges[(source, target)] = edges.get((source, target), 0) + 1
                    if LAYERS.get(target, 99) > LAYERS.get(source, 99):
                        upward.append(f"{path}:{number}: {line.strip()}")
    pairs = list(itertools.combinations(sorted(folders), 2))
    linked = sum(1 for a, b in pairs if (a, b) in edges or (b, a) in edges)
    mutual = [f"{a}<->{b}" for a, b in pairs if (a, b) in edges and (b, a) in edges]
    longer = [ring for ring in rings(edges, folders) if len(ring) > 3]
    faulty = bool(mutual or longer or upward)
    if check:
        if faulty:
            print("the engine's folders are not layered (tools/include-graph.py prints the whole graph):")
        for line in upward:
            print("  upward: " + line)
        for pair in mutual:
            print("  both ways: " + pair)
        for ring in longer:
            print("  in a ring: " + " -> ".join(ring))
        return 1 if faulty else 0
    for (source, target), count in sorted(edges.items()):
        print(f"{source:>8} -> {target:<8} {count}")
    print("upward includes:")
    for line in upward:
        print("  " + line)
    print("folders that include each other: " + (" ".join(mutual) or "none"))
    print("rings of more folders: " + ("; ".join(" -> ".join(ring) for ring in longer) or "none"))
    print(f"{linked} of {len(pairs)} folder pairs linked by an include, {len(mutual)} both ways, "
          f"{len(longer)} longer rings; {len(upward)} includes run upward")
    return 1 if faulty else 0


if __name__ == "__main__":
    sys.exit(main())
