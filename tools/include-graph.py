#!/usr/bin/env python3
"""Prints how the engine's folders include each other.

Usage: tools/include-graph.py [ROOT]

One line per folder pair that has an include (FROM -> TO: how many includes), then every include that runs
from a lower layer to a higher one, then a count of both. The layers, low to high, are the ones the build
enforces (cmake/Layers.cmake): base (core, time), the subsystems (render, ui, audio, io, web), the top
(engine/host: Engine, Platform), the back ends. A folder of a layer may include its own layer and those beneath.
Exits with 1 when an include runs upward or two folders include each other (the folders are then no longer
layered one over the other, even inside one layer), else 0.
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


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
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
    for (source, target), count in sorted(edges.items()):
        print(f"{source:>8} -> {target:<8} {count}")
    print("upward includes:")
    for line in upward:
        print("  " + line)
    pairs = list(itertools.combinations(sorted(folders), 2))
    linked = sum(1 for a, b in pairs if (a, b) in edges or (b, a) in edges)
    mutual = [f"{a}<->{b}" for a, b in pairs if (a, b) in edges and (b, a) in edges]
    print("folders that include each other: " + (" ".join(mutual) or "none"))
    print(f"{linked} of {len(pairs)} folder pairs linked by an include, {len(mutual)} both ways; "
          f"{len(upward)} includes run upward")
    return 1 if mutual or upward else 0


if __name__ == "__main__":
    sys.exit(main())
