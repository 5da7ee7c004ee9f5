#!/usr/bin/env python3
"""Fails when an #include climbs the layers of cmake/layers.txt.

A file may include files of its own layer and of the layers below it, never of
one above. Tests and benchmarks sit above everything and are not checked.
Usage: scripts/check_layers.py [root]
"""
import os
import re
import sys

def read_layers(root):
    layers = []
    with open(os.path.join(root, "cmake", "layers.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                layers.append(line.split())
    return layers

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def area_of(path):
    return path.split("/", 1)[0]


def violations(root):
    level_of = {area: level for level, areas in enumerate(read_layers(root)) for area in areas}
    found = []
    for top in sorted(os.listdir(root)):
        if top not in level_of or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".c")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                level = level_of[area_of(rel)]
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for match in INCLUDE.finditer(text):
                    target = match.group(1)
                    if "/" not in target:
                        continue
                    other = level_of.get(area_of(target))
                    if other is not None and other > level:
                        line = text.count("\n", 0, match.start()) + 1
                        found.append(f"{rel}:{line}: includes {target} ({area_of(target)} is above {area_of(rel)})")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    found = violations(os.path.abspath(root))
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} include(s) climb the layers (see scripts/check_layers.py)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
