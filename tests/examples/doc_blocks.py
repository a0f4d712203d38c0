#!/usr/bin/env python3
"""Runs the code blocks of a page of docs/ through qor, one after the other as one program, in a copy
of examples/ (whose CSV files they may read).

- With EXPECTED (docs/tutorial.md): every fenced block must be ```qor or ```log; the qor blocks
  together are the worked example, so they must end with code 0 and print what EXPECTED holds
  after "--- print"; a log block is an excerpt of the run's log (with message ids): each of its
  lines must be a line of the log, "..." standing for any text; and the rows of the page's first
  table (the summary it shows before its first section) must be lines the run printed.
- Without it (docs/zozu-statements.md, docs/simulation.md): the blocks fenced ```qor example run; they must end with
  code 0 and log no error. A block fenced ```printed shows what the examples print: its lines
  must be lines the run printed, one after the other (runs of blanks count as one blank); a log
  block is an excerpt of the log, as above. The page's other blocks are grammar sketches and are
  not run.

Usage: doc_blocks.py QOR PAGE EXAMPLES_DIR [EXPECTED]"""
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
        fence = re.match(r"^\s*```([\w ]*?)\s*$", line)
        if fence and language is None:
            language, lines = fence.group(1) or "(none)", []
        elif line.strip().startswith("```") and language is not None:
            found.append((language, "".join(lines)))
            language = None
        elif language is not None:
            lines.append(line)
    if language is not None:
        found.append((language + " (not closed)", "".join(lines)))
    return found


def printed_in_order(shown, printed):
    """Whether the lines of a ```printed block are lines of the printed output, one after the
    other; blank lines and runs of blanks are not compared."""
    def lines(text):
        return [" ".join(line.split()) for line in text.splitlines() if line.strip()]
    want, got = lines(shown), lines(printed)
    return any(got[i:i + len(want)] == want for i in range(len(got) - len(want) + 1))


def summary_rows(path):
    """The body rows of the first table of a page, above its first section, as lists of cells."""
    rows = []
    for line in open(path):
        if line.startswith("## "):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else None
        if cells and not all(set(c) <= set("-:") for c in cells):
            rows.append(cells)
    return rows[1:]


def main():
    qor, page, examples = (os.path.abspath(a) for a in sys.argv[1:4])
    expected = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
    found = blocks(page)
    if expected:
        others = [language for language, _ in found if language not in ("qor", "log")]
        if others:
            print("blocks that no test runs: %s" % others)
            return 1
    printed_shown = []
    if not expected:
        printed_shown = [text for language, text in found if language == "printed"]
        found = [b for b in found if b[0] in ("qor example", "log")]
    excerpts = []
    if not found:
        print("no block to run in %s" % page)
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
        excerpts = [text for language, text in found if language == "log"]
        found = [b for b in found if b[0] != "log"]
        with open(os.path.join(run, "blocks.qor"), "w") as f:
            f.write("".join(text for _, text in found))
        env = dict(os.environ, QORUSER=os.path.join(work, "qoruser"))
        for var in ("RISKSAMP", "QORROOT", "DEZERIVO", "SEARCH_PATH", "AUDIT_FILE", "PWPATH"):
            env.pop(var, None)
        done = subprocess.run([qor, "--msgids", "--log", os.path.join(work, "log"), "blocks.qor"], cwd=run, env=env,
                              stdout=subprocess.PIPE, universal_newlines=True)
        log = open(os.path.join(work, "log")).read()
        if expected:
            want = open(expected).read().split("--- print\n", 1)[1]
            if done.returncode != 0 or done.stdout != want:
                print(log)
                print("exit code %d; printed:\n%s\nexpected:\n%s" % (done.returncode, done.stdout, want))
                return 1
            # The summary table the page shows before its first section is what the run printed.
            printed = [line.split() for line in done.stdout.splitlines()]
            for row in summary_rows(page):
                if row not in printed:
                    print("the page's summary row %s is not a line the run printed:\n%s" % (row, done.stdout))
                    return 1
        elif done.returncode != 0 or "ERROR" in log:
            print(log)
            print("exit code %d" % done.returncode)
            return 1
        lines = log.splitlines()
        for excerpt in excerpts:
            for line in excerpt.splitlines():
                pattern = re.compile(".*".join(re.escape(part) for part in line.split("...")) + r"\Z")
                if not any(pattern.match(l) for l in lines):
                    print(log)
                    print("the log excerpt's line is not in the log: %r" % line)
                    return 1
        for shown in printed_shown:
            if not printed_in_order(shown, done.stdout):
                print(done.stdout)
                print("the page shows lines the run did not print, in this order:\n%s" % shown)
                return 1
        print("%d blocks of %s ran, %d log excerpts found, %d printed blocks shown" %
              (len(found), os.path.basename(page), len(excerpts), len(printed_shown)))
        return 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
