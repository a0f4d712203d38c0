#!/usr/bin/env python3
"""Checks, in a source tree, that every #include of every source and header of the host, the
common library, the runtime and each module names a folder that file may see.

What a file may see is read from the tree's CMakeLists.txt, the rules the build makes its include
views from, so the check and the build never disagree:
- a module (qor_module): the folders of its VIEW; when it has FLOORS, a folder of those sees only
  the floors below its own and itself;
- the engine: host and common, its own folder and the folders of the floors below it
  (QOR_ENGINE_FLOORS); a family of the model (engine/model/<family>) also sees engine/tables and
  only the families of the floors below its own (QOR_MODEL_FLOORS);
- the runtime and the common library: the folders of qor_include_view(qorhost ...) and
  qor_include_view(common ...); host/ sees itself.
The build fails on a climbing include in a file it compiles; this also covers headers that only
files allowed to see the climb include, and headers nothing includes yet, and it runs at build
time (target floors). Exit 0 when the floors hold, 1 with a line per fault otherwise.

usage: check_floors.py [TREE]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def cmake_calls(text, command):
    """The argument words of every call of `command` in a CMake text (comments dropped)."""
    text = re.sub(r"#[^\n]*", "", text)
    calls = []
    for m in re.finditer(r"\b" + command + r"\(([^)]*)\)", text):
        calls.append(re.findall(r'"[^"]*"|[^\s"]+', m.group(1)))
    return calls


def floor_list(text, name):
    """The floors of set(name ...): a list of lists of folders, bottom first; None when unset."""
    for words in cmake_calls(text, "set"):
        if words and words[0] == name:
            return [w.strip('"').split() for w in words[1:]]
    return None


def keyword_args(words, keywords):
    args, key = {}, None
    for w in words:
        if w in keywords:
            key = w
            args[key] = []
        elif key:
            args[key].append(w)
    return args


def floor_rules(floors, prefix, base):
    """(folder, what it may see) for each folder of a list of floors."""
    rules, below = [], list(base)
    for floor in floors:
        for folder in floor:
            rules.append((prefix + folder, below + [prefix + folder]))
        below += [prefix + folder for folder in floor]
    return rules


def rules_of(tree):
    """(folder, [folders it may include]) for every folder the build compiles, and faults of the
    rules themselves (a folder of the engine or the model with no floor)."""
    text = open(os.path.join(tree, "CMakeLists.txt"), encoding="utf-8").read()
    rules, faults = [("host", ["host"])], []
    for words in cmake_calls(text, "qor_include_view"):
        if words and words[0] == "qorhost":
            rules.append(("runtime", words[1:]))
        elif words and words[0] == "common":
            rules.append(("common", words[1:]))
    for words in cmake_calls(text, "qor_module"):
        args = keyword_args(words[1:], ("ENTRY", "DIRS", "VIEW", "FLOORS"))
        view, floors = args.get("VIEW", []), args.get("FLOORS", [])
        base = [v for v in view if v not in floors]
        for folder in args.get("DIRS", []):
            rules.append((folder, view if folder not in floors else None))
        rules += floor_rules([[f] for f in floors], "", base)
    rules = [(folder, sees) for folder, sees in rules if sees is not None]
    engine = floor_list(text, "QOR_ENGINE_FLOORS")
    model = floor_list(text, "QOR_MODEL_FLOORS")
    if engine is None:
        sys.exit("check_floors: no QOR_ENGINE_FLOORS in CMakeLists.txt")
    engine_view = next((sees for folder, sees in rules if folder == "engine"), ["host", "common"])
    rules += floor_rules(engine, "engine/", engine_view)
    if model is not None:
        rules += floor_rules(model, "engine/model/", engine_view + ["engine/tables"])
    for parent, floors in (("engine", engine), ("engine/model", model)):
        if floors is None or not os.path.isdir(os.path.join(tree, parent)):
            continue
        placed = {folder for floor in floors for folder in floor}
        for folder in sorted(os.listdir(os.path.join(tree, parent))):
            if os.path.isdir(os.path.join(tree, parent, folder)) and folder not in placed:
                list_name = "QOR_ENGINE_FLOORS" if parent == "engine" else "QOR_MODEL_FLOORS"
                faults.append(f"{parent}/{folder}: has no floor in {list_name}")
    return rules, faults


def within(path, folder):
    return path == folder or path.startswith(folder + "/")


def sources(tree, top):
    for folder, folders, files in os.walk(os.path.join(tree, top)):
        folders.sort()
        for name in sorted(files):
            if name.endswith((".h", ".cpp")) and not name.endswith("_test.cpp"):
                yield os.path.relpath(os.path.join(folder, name), tree).replace(os.sep, "/")


def faults(tree):
    rules, found = rules_of(tree)
    tops = sorted({folder.split("/")[0] for folder, _ in rules})
    for top in tops:
        for rel in sources(tree, top):
            # The rule of the deepest folder that holds the file: a family of the model before
            # the model, the model before the engine.
            owner = max((r for r in rules if within(rel, r[0])), key=lambda r: len(r[0]), default=None)
            if owner is None:
                continue
            folder, sees = owner
            with open(os.path.join(tree, rel), encoding="utf-8", errors="replace") as f:
                for line_number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or any(within(m.group(1), seen) for seen in sees):
                        continue
                    found.append(f"{rel}:{line_number}: includes {m.group(1)}, which {folder}/ may not see")
    return found


def main():
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = faults(os.path.abspath(tree))
    for fault in found:
        print(fault)
    print(f"floors: {len(found)} faults")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
