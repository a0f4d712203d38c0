#!/usr/bin/env python3
"""Every file under docs/ is reachable from docs/README.md, the index, by links between pages.

A page refers to a file by a markdown link ([text](results.md), ![](picture.png)) or by naming
its path in the text (`docs/results.md`, `results.md`). The script lists the files under docs/
that no other page refers to, those the index does not reach and the markdown links of docs/ that
lead nowhere, and fails on any; it also fails when the project's README.md does not refer to the
index.

    check_doc_links.py ROOT"""
import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s#]+)(?:#[^)]*)?\)")
NAMED = re.compile(r"(?<![\w./-])((?:\.\./)?(?:docs/)?[\w./-]+\.(?:md|png|svg))\b")


def referred(root, page, broken=None):
    """The files (relative to ROOT) that a page refers to and that exist; a markdown link to a
    file that does not exist is added to `broken`."""
    text = open(page, encoding="utf-8").read()
    here = os.path.dirname(page)
    found, links = set(), set(LINK.findall(text))
    for target in sorted(links | set(NAMED.findall(text))):
        if "://" in target or target.startswith("mailto:"):
            continue
        for base in (here, os.path.join(root, "docs"), root):
            path = os.path.normpath(os.path.join(base, target))
            if os.path.exists(path):
                if os.path.isfile(path):
                    found.add(os.path.relpath(path, root))
                break
        else:
            if broken is not None and target in links:
                broken.append("%s: the link to %s leads nowhere" % (os.path.relpath(page, root), target))
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    root = os.path.abspath(argv[1])
    docs = sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, files in os.walk(os.path.join(root, "docs")) for f in files)
    index = os.path.join("docs", "README.md")
    if index not in docs:
        print("docs/README.md, the index, is missing")
        return 1
    problems = []
    links = {page: referred(root, os.path.join(root, page), problems) for page in docs if page.endswith(".md")}
    if index not in referred(root, os.path.join(root, "README.md")):
        problems.append("README.md does not refer to docs/README.md")
    linked_by_others = set()
    for page, targets in links.items():
        linked_by_others |= targets - {page}
    linked_by_others |= referred(root, os.path.join(root, "README.md"))
    for page in docs:
        if page not in linked_by_others:
            problems.append("%s: no other page links to it" % page)
    reached, todo = {index}, [index]
    while todo:
        for target in links.get(todo.pop(), ()):
            if target in docs and target not in reached:
                reached.add(target)
                todo.append(target)
    for page in docs:
        if page not in reached:
            problems.append("%s: not reachable from docs/README.md" % page)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("%d files under docs/, every one reachable from docs/README.md" % len(docs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
