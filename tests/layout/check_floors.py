#!/usr/bin/env python3
"""Checks the floors of the engine in a source tree: every #include of an engine folder from the
engine, procedure, catalog or component stays on its own floor or below it.

The floors are read from QOR_ENGINE_FLOORS in the tree's CMakeLists.txt, the list the build makes
its include views from, so the check and the build never disagree. The build already fails on a
climbing include in a file it compiles; this also covers headers no file includes yet and says in
one line what is wrong. Exit 0 when the floors hold, 1 with a line per fault otherwise.

usage: check_floors.py [TREE]
"""
import os
import re
import sys

MODULES = ("procedure", "catalog", "component")
INCLUDE = re.compile(r'^\s*#\s*include\s+"(engine/([^/"]+)/[^"]+)"')


def floors_of(tree):
    """Folder -> floor number, from QOR_ENGINE_FLOORS (bottom first, folders of a floor apart)."""
    text = open(os.path.join(tree, "CMakeLists.txt"), encoding="utf-8").read()
    m = re.search(r"set\(QOR_ENGINE_FLOORS((?:\s+\"[^\"]*\")+)\s*\)", text)
    if not m:
        sys.exit("check_floors: no QOR_ENGINE_FLOORS in CMakeLists.txt")
    floors = {}
    for number, floor in enumerate(re.findall(r'"([^"]*)"', m.group(1))):
        for folder in floor.split():
            floors[folder] = number
    return floors


def sources(tree, top):
    for folder, _, files in os.walk(os.path.join(tree, top)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")) and not name.endswith("_test.cpp"):
                yield os.path.join(folder, name)


def faults(tree):
    floors = floors_of(tree)
    found = []
    engine = os.path.join(tree, "engine")
    for folder in sorted(os.listdir(engine)) if os.path.isdir(engine) else []:
        if os.path.isdir(os.path.join(engine, folder)) and folder not in floors:
            found.append(f"engine/{folder}: has no floor in QOR_ENGINE_FLOORS")
    for top in ("engine",) + MODULES:
        for path in sources(tree, top):
            rel = os.path.relpath(path, tree)
            parts = rel.split(os.sep)
            own = parts[1] if top == "engine" else None
            with open(path, encoding="utf-8", errors="replace") as f:
                for line_number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header, target = m.group(1), m.group(2)
                    if own is None:
                        if target != "tables":
                            found.append(f"{rel}:{line_number}: includes {header}; a module sees engine/tables only")
                    elif target != own and (target not in floors or own not in floors
                                            or floors[target] >= floors[own]):
                        found.append(f"{rel}:{line_number}: includes {header}, which is not on a floor "
                                     f"below engine/{own}")
    return found


def main():
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = faults(os.path.abspath(tree))
    for fault in found:
        print(fault)
    print(f"floors: {len(found)} climbing includes")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
