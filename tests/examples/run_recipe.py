#!/usr/bin/env python3
"""Runs one recipe of examples/recipes/ as its README says, in a copy of its folder as a fresh clone
holds it (nothing made that the folder does not ship), and compares what it writes with the
recipe's expected/ folder.

- `qor recipe.qor` must end with code 0 and log no WARNING or ERROR line;
- then `check.py`, when the recipe has one, runs with /usr/bin/python3 in the same folder (the
  recipe's own Python step, or an independent check of its numbers) and must end with code 0;
- every file of expected/ must have its twin under out/: CSV files are compared cell by cell,
  numbers within the tolerance the README states ("Tolerance: 1e-10 relative"), other cells and
  other files exactly.

    run_recipe.py QOR RECIPE_DIR"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def same_csv(got_path, want_path, tolerance):
    """The differences between two CSV files, one line each (none: the same)."""
    got = list(csv.reader(open(got_path, newline="")))
    want = list(csv.reader(open(want_path, newline="")))
    name = os.path.basename(want_path)
    if len(got) != len(want):
        return ["%s: %d rows, expected %d" % (name, len(got), len(want))]
    problems = []
    for r, (g_row, w_row) in enumerate(zip(got, want), start=1):
        if len(g_row) != len(w_row):
            problems.append("%s row %d: %d fields, expected %d" % (name, r, len(g_row), len(w_row)))
            continue
        for c, (g, w) in enumerate(zip(g_row, w_row), start=1):
            gn, wn = number(g), number(w)
            if gn is not None and wn is not None:
                if abs(gn - wn) > tolerance * max(1.0, abs(wn)):
                    problems.append("%s row %d field %d: %s, expected %s" % (name, r, c, g, w))
            elif g != w:
                problems.append("%s row %d field %d: %r, expected %r" % (name, r, c, g, w))
    return problems


def same_text(got_path, want_path, tolerance):
    """Text files: line by line, the numbers in a line within the tolerance, the rest exact."""
    token = re.compile(r"-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?")
    got = open(got_path).read().splitlines()
    want = open(want_path).read().splitlines()
    name = os.path.basename(want_path)
    if len(got) != len(want):
        return ["%s: %d lines, expected %d" % (name, len(got), len(want))]
    problems = []
    for n, (g, w) in enumerate(zip(got, want), start=1):
        gn, wn = token.findall(g), token.findall(w)
        if token.sub("#", g) != token.sub("#", w) or len(gn) != len(wn) or any(
                abs(float(a) - float(b)) > tolerance * max(1.0, abs(float(b))) for a, b in zip(gn, wn)):
            problems.append("%s line %d: %r, expected %r" % (name, n, g, w))
    return problems


def shipped_files(folder):
    """The files of a folder as a fresh clone holds them, relative to it: those git keeps or would
    keep (what an earlier run wrote into out/ is ignored and left behind); every file when the
    folder is not in a git work tree (an unpacked release)."""
    listed = subprocess.run(["git", "-C", folder, "ls-files", "-z", "--cached", "--others", "--exclude-standard",
                             "--", "."], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0") if name and os.path.isfile(os.path.join(folder, name))]
    return [os.path.relpath(os.path.join(top, name), folder) for top, _, names in os.walk(folder) for name in names]


def copy_as_shipped(folder, to):
    """A copy of the recipe's folder as shipped: the run makes nothing the recipe does not (no out/
    when the folder ships none), so a recipe that needs a directory it lacks fails here as it
    fails for a user."""
    os.mkdir(to)
    for name in shipped_files(folder):
        target = os.path.join(to, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(folder, name), target)


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    qor, recipe = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    readme = open(os.path.join(recipe, "README.md")).read()
    stated = re.search(r"Tolerance: ([0-9.eE+-]+) relative", readme)
    if not stated:
        print("%s/README.md states no tolerance (\"Tolerance: 1e-10 relative\")" % recipe)
        return 1
    tolerance = float(stated.group(1))
    work = tempfile.mkdtemp()
    try:
        run = os.path.join(work, "recipe")
        copy_as_shipped(recipe, run)
        env = dict(os.environ, QORUSER=os.path.join(work, "qoruser"))
        for var in ("RISKSAMP", "QORROOT", "DEZERIVO", "SEARCH_PATH", "AUDIT_FILE", "PWPATH"):
            env.pop(var, None)
        log_path = os.path.join(work, "log")
        done = subprocess.run([qor, "--log", log_path, "recipe.qor"], cwd=run, env=env,
                              stdout=subprocess.PIPE, universal_newlines=True)
        log = open(log_path).read()
        flagged = [line for line in log.splitlines() if re.search(r"\b(WARNING|ERROR)\b", line)]
        if done.returncode != 0 or flagged:
            print(log)
            print("qor ended with code %d; %d warning or error lines" % (done.returncode, len(flagged)))
            return 1
        if os.path.exists(os.path.join(run, "check.py")):
            checked = subprocess.run(["/usr/bin/python3", "check.py"], cwd=run, env=env)
            if checked.returncode != 0:
                print("check.py ended with code %d" % checked.returncode)
                return 1
        problems = []
        expected = os.path.join(recipe, "expected")
        for name in sorted(os.listdir(expected)):
            got = os.path.join(run, "out", name)
            if not os.path.exists(got):
                problems.append("out/%s was not written" % name)
                continue
            compare = same_csv if name.endswith(".csv") else same_text
            problems += compare(got, os.path.join(expected, name), tolerance)
        for problem in problems:
            print(problem)
        if problems:
            return 1
        print("%s: ran, and its %d expected files match within %g" %
              (os.path.basename(recipe), len(os.listdir(expected)), tolerance))
        return 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
