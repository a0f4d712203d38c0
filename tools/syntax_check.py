#!/usr/bin/env python3
"""Runs the compiler's front end alone (-fsyntax-only) over every source of the product and the
benchmarks, as the configured build would compile it, and fails on the first source that does not
pass: with warnings as errors that is the whole warning check of a second compiler, without the
cost of generating and linking its code (its warnings come from the front end).

usage: syntax_check.py BUILD_DIR [JOBS]   (BUILD_DIR configured with CMAKE_EXPORT_COMPILE_COMMANDS=ON)"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

# What the product and the benchmarks are: every source of the tree but the tests' own and the
# small trees the layout checks are fed.
LEFT_OUT = ("tests/",)


def front_end_command(entry):
    """The entry's compile command with its object output dropped and -fsyntax-only added."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    command = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word == "-o":
            skip = True
            continue
        if word in ("-MD", "-MMD") or word.startswith("-MF") or word.startswith("-MT"):
            if word in ("-MF", "-MT"):
                skip = True
            continue
        command.append(word)
    return command + ["-fsyntax-only"]


def check(entry):
    done = subprocess.run(front_end_command(entry), cwd=entry["directory"], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    return entry["file"], done.returncode, done.stdout


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    source_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    chosen = {}
    for entry in entries:
        path = os.path.relpath(os.path.abspath(os.path.join(entry["directory"], entry["file"])), source_root)
        if path.startswith("..") or path.startswith(LEFT_OUT):
            continue
        # A source compiled alike into several targets (an object library and the module made of it)
        # is checked once; compiled with other flags, once for each.
        chosen.setdefault(tuple(front_end_command(entry)), entry)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, output in pool.map(check, chosen.values()):
            if code != 0 or output.strip():
                failed += 1
                sys.stdout.write(output)
    print(f"syntax check: {len(chosen)} sources, {failed} with warnings or errors")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
