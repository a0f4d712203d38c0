#!/usr/bin/env python3
"""Runs the keyword conformance table (keywords.tsv): each row names a statement's keyword, the
small book it runs on, the statement without the keyword and with it, and what must differ.

Rows of one book and group share two runs of qor: the book with every row's line "without" in
place of its @ROWS@ line, and the book with every row's line "with". A line may hold " || ": what
follows goes in place of the book's @AFTER@ line (after the ZOZU step: printing its results). A
line may begin with system options and " <| ": they go in place of the book's @OPTIONS@ line,
which is "options generic;" when no line of the run gives any. The files of books/<book>.files/
(the programs a book's reports run) are copied into the run's directory. A row then holds when:
  log:REGEX     a line of the run with the keyword matches REGEX, and no line of the run without it;
  gone:REGEX    a line of the run without the keyword matches REGEX, and no line of the run with it;
  differ:REGEX  the lines matching REGEX differ between the two runs (and the run with it has some).
  block:REGEX   the run with the keyword has consecutive lines that REGEX matches whole, one line
                after another (the REGEX's \n separates them: a listing's heading and the lines
                under it, in their order), and the run without it has none.
The output compared is the log followed by the print file, as qor --msgids writes them, and a
line "CATALOG env name.type" for each entry of each environment catalog the run leaves.

Within a group no two rows may share a check: each row's line must come from its own keyword, so
that the row fails when that keyword's effect is gone. The table is refused when they do.

The table runs as several ctest entries: --only BOOK --part I/N takes the I-th of the N runs of
the book's sorted groups that hold ROWS_PER_PART rows or a few more each; --plan prints each book
with the number of its parts (the build reads it to add the entries).

Usage: run_table.py QOR [TABLE] [--jobs N] [--only BOOK] [--part I/N]
       run_table.py --plan [TABLE]
"""
import concurrent.futures
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# Rows of one ctest entry. A row costs about a project run: 24 rows took 60 to 75 s with the
# whole table under ctest -j 2 on two cores of a machine loaded 4 times over, well inside the
# entries' limit of 240 s.
ROWS_PER_PART = 24
COLUMNS = ["statement", "keyword", "book", "group", "without", "with", "check", "page"]


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != len(COLUMNS):
                sys.exit(f"{path}:{number}: {len(fields)} columns, expected {len(COLUMNS)}")
            row = dict(zip(COLUMNS, fields))
            row["line"] = number
            kind, _, pattern = row["check"].partition(":")
            if kind not in ("log", "gone", "differ", "block") or not pattern:
                sys.exit(f"{path}:{number}: the check must be log:, gone:, differ: or block: and a REGEX")
            row["kind"], row["pattern"] = kind, re.compile(pattern, re.M)
            rows.append(row)
    shared = {}
    for r in rows:
        key = (r["book"], r["group"], r["check"])
        if key in shared:
            sys.exit(f"{path}:{r['line']}: group {r['book']}/{r['group']} already has the check of line "
                     f"{shared[key]['line']} ({shared[key]['keyword']}): a row must fail on its own keyword")
        shared[key] = r
    return rows


def groups_of(rows):
    """The rows by (book, group), in the order of the sorted keys."""
    groups = {}
    for r in rows:
        groups.setdefault((r["book"], r["group"]), []).append(r)
    return dict(sorted(groups.items()))


def parts_of(groups):
    """The book's sorted groups cut into runs of at least ROWS_PER_PART rows (the last may hold
    fewer): the ctest entries of the book."""
    parts = [[]]
    for key, rows in groups.items():
        if sum(len(r) for _, r in parts[-1]) >= ROWS_PER_PART:
            parts.append([])
        parts[-1].append((key, rows))
    return [dict(part) for part in parts]


def plan(rows):
    """Each book and the number of ctest entries its groups make."""
    books = {}
    for (book, group), rows_ in groups_of(rows).items():
        books.setdefault(book, {})[(book, group)] = rows_
    return {book: len(parts_of(groups)) for book, groups in sorted(books.items())}


def run_book(qor, book, lines, work):
    """Runs the book with `lines` in place of @ROWS@ in a fresh directory: (status, output)."""
    with open(os.path.join(HERE, "books", book + ".qor"), encoding="utf-8") as f:
        text = f.read()
    if "@ROWS@" not in text or "@AFTER@" not in text:
        sys.exit(f"book {book} has no @ROWS@ or no @AFTER@ line")
    options = [l.split(" <| ")[0] for l in lines if " <| " in l]
    lines = [l.split(" <| ", 1)[-1] for l in lines]
    inside = [l.split(" || ")[0] for l in lines]
    after = [l.split(" || ")[1] for l in lines if " || " in l]
    os.makedirs(os.path.join(work, "scratch"))
    companions = os.path.join(HERE, "books", book + ".files")
    if os.path.isdir(companions):
        for name in sorted(os.listdir(companions)):
            shutil.copy(os.path.join(companions, name), work)
    program = os.path.join(work, "book.qor")
    with open(program, "w", encoding="utf-8") as f:
        text = text.replace("@OPTIONS@", "\n".join(options) if options else "options generic;")
        f.write(text.replace("@ROWS@", "\n".join(inside)).replace("@AFTER@", "\n".join(after)))
    log, prints = os.path.join(work, "log"), os.path.join(work, "print")
    env = dict(os.environ, QORUSER=os.path.join(work, "qoruser"))
    for name in ("RISKSAMP", "QORROOT", "SEARCH_PATH", "AUDIT_FILE", "PWPATH"):
        env.pop(name, None)
    done = subprocess.run([qor, "--msgids", "--log", log, "--print", prints, "book.qor"], cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    output = []
    for path in (log, prints):
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                output += f.read().splitlines()
    output += done.stdout.decode("utf-8", "replace").splitlines()
    return done.returncode, output + catalog_entries(work)


def catalog_entries(work):
    """A line "CATALOG env name.type" for each entry of each environment catalog the run left in
    its directory: the only place where some marks (an environment's sample mark) show."""
    lines = []
    for top, dirs, files in sorted(os.walk(work)):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".qor7bcat"):
                continue
            path = os.path.join(top, name)
            try:
                with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as db:
                    entries = db.execute("SELECT name, type FROM entries ORDER BY name, type").fetchall()
            except sqlite3.Error as e:
                entries = [("unreadable", str(e))]
            env = name[: -len(".qor7bcat")]
            lines += [f"CATALOG {env} {entry}.{kind}" for entry, kind in entries]
    return lines


def block_hits(pattern, lines):
    """The runs of whole consecutive lines that a block: pattern matches, each as one text."""
    text = "\n".join(lines)
    return [m.group(0) for m in pattern.finditer(text)
            if (m.start() == 0 or text[m.start() - 1] == "\n")
            and (m.end() == len(text) or text[m.end()] == "\n")]


def check_group(qor, book, rows, root):
    work = tempfile.mkdtemp(dir=root)
    without = run_book(qor, book, [r["without"] for r in rows if r["without"]], os.path.join(work, "without"))
    with_ = run_book(qor, book, [r["with"] for r in rows], os.path.join(work, "with"))
    failures = []
    for r in rows:
        if r["kind"] == "block":
            hits_with = block_hits(r["pattern"], with_[1])
            hits_without = block_hits(r["pattern"], without[1])
        else:
            hits_with = [l for l in with_[1] if r["pattern"].search(l)]
            hits_without = [l for l in without[1] if r["pattern"].search(l)]
        if r["kind"] in ("log", "block"):
            ok = bool(hits_with) and not hits_without
        elif r["kind"] == "gone":
            ok = bool(hits_without) and not hits_with
        else:
            ok = bool(hits_with) and hits_with != hits_without
        if not ok:
            failures.append((r, hits_with, hits_without))
    report = []
    for r, hits_with, hits_without in failures:
        report.append(f"FAIL line {r['line']}: {r['statement']} {r['keyword']} ({book}/{r['group']}): {r['check']}")
        report.append(f"  with:    {r['with']}  -> {len(hits_with)} matching lines {hits_with[:3]}")
        report.append(f"  without: {r['without']}  -> {len(hits_without)} matching lines {hits_without[:3]}")
    if failures:
        report.append(f"  --- run with (status {with_[0]}), first 60 lines:")
        report += ["  " + l for l in with_[1][:60]]
    return len(rows), failures, report


def main():
    args = sys.argv[1:]
    if args and args[0] == "--plan":
        table = args[1] if len(args) > 1 else os.path.join(HERE, "keywords.tsv")
        for book, parts in plan(read_table(table)).items():
            print(f"{book} {parts}")
        return 0
    jobs, only, part = 2, None, None
    if "--jobs" in args:
        i = args.index("--jobs")
        jobs = int(args[i + 1])
        del args[i:i + 2]
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1]
        del args[i:i + 2]
    if "--part" in args:
        i = args.index("--part")
        index, _, count = args[i + 1].partition("/")
        part = (int(index), int(count))
        del args[i:i + 2]
    if not args:
        sys.exit(__doc__)
    qor = os.path.abspath(args[0])
    table = args[1] if len(args) > 1 else os.path.join(HERE, "keywords.tsv")
    groups = {}
    for (book, group), rows in groups_of(read_table(table)).items():
        if only is None or book == only:
            groups[(book, group)] = rows
    if part is not None:
        parts = parts_of(groups)
        if len(parts) != part[1]:
            sys.exit(f"the table makes {len(parts)} parts, not {part[1]}: configure the build again")
        groups = parts[part[0] - 1]
    if not groups:
        sys.exit("no group of the table is to run")
    root = tempfile.mkdtemp(prefix="qor-conformance-")
    checked, failed = 0, 0
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            futures = [pool.submit(check_group, qor, book, rows, root) for (book, _), rows in sorted(groups.items())]
            for future in futures:
                count, failures, report = future.result()
                checked += count
                failed += len(failures)
                for line in report:
                    print(line)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"{checked - failed} of {checked} rows hold ({len(groups)} groups, {2 * len(groups)} runs)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
