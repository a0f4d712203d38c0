#!/usr/bin/env python3
"""Runs the code blocks of docs/tutorial.md: its ```qor blocks, put one after the other, are the
worked example. They run through qor in a copy of examples/ and must end with code 0 and print
what tests/examples/book_risk.expected holds after "--- print". A fenced block of another language
fails the test, since nothing would run it.

Usage: tutorial_blocks.py QOR TUTORIAL EXAMPLES_DIR EXPECTED"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def blocks(path):
    """The (language, text) of every fenced block of a markdown file, in order."""
    found, language, lines = [], None, []
    for line in open(path):
        fence = re.match(r"^```(\w*)\s*$", line)
        if fence and language is None:
            language, lines = fence.group(1) or "(none)", []
        elif line.startswith("```") and language is not None:
            found.append((language, "".join(lines)))
            language = None
        elif language is not None:
            lines.append(line)
    if language is not None:
        found.append((language + " (not closed)", "".join(lines)))
    return found


def main():
    qor, tutorial, examples, expected = (os.path.abspath(a) for a in sys.argv[1:5])
    found = blocks(tutorial)
    others = [language for language, _ in found if language != "qor"]
    if others or not found:
        print("blocks that no test runs: %s" % (others or "none found"))
        return 1
    work = tempfile.mkdtemp()
    try:
        run = os.path.join(work, "examples")
        shutil.copytree(examples, run)
        results = os.path.join(run, "results")
        for name in os.listdir(results):
            if name != ".gitignore":
                path = os.path.join(results, name)
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        with open(os.path.join(run, "tutorial.qor"), "w") as f:
            f.write("".join(text for _, text in found))
        env = dict(os.environ, QORUSER=os.path.join(work, "qoruser"))
        for var in ("RISKSAMP", "QORROOT", "DEZERIVO", "SEARCH_PATH", "AUDIT_FILE", "PWPATH"):
            env.pop(var, None)
        done = subprocess.run([qor, "--log", os.path.join(work, "log"), "tutorial.qor"], cwd=run, env=env,
                              stdout=subprocess.PIPE, universal_newlines=True)
        want = open(expected).read().split("--- print\n", 1)[1]
        if done.returncode != 0 or done.stdout != want:
            print(open(os.path.join(work, "log")).read())
            print("exit code %d; printed:\n%s\nexpected:\n%s" % (done.returncode, done.stdout, want))
            return 1
        print("%d blocks ran and printed the worked example's summary" % len(found))
        return 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
