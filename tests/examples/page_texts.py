#!/usr/bin/env python3
"""The visible texts of a graph page: those of the BY group the page opens on (the one group
not hidden), its by-line and every text of its SVG graph, one per line, in page order. The
tutorial's picture (docs/tutorial-report.png) keeps the texts of the page it was taken from beside
it (docs/tutorial-report.texts), so that a page that draws other texts than the picture shows is
found by the example test.

    page_texts.py PAGE               prints the texts
    page_texts.py PAGE TEXTS         compares them with the file TEXTS: 0 when equal, else 1
    page_texts.py PAGE --write TEXTS writes them to TEXTS"""
import html
import re
import sys


def visible_texts(page):
    document = open(page, encoding="utf-8").read()
    shown = None
    for match in re.finditer(r'<div class="group"[^>]*>', document):
        if "hidden" not in match.group(0):
            shown = match.end()
            break
    if shown is None:
        raise ValueError("%s: no group of the page is shown" % page)
    end = document.find('<div class="group"', shown)
    part = document[shown:end if end >= 0 else len(document)]
    texts = []
    for match in re.finditer(r'<div class="byline">(.*?)</div>|<text\b[^>]*>(.*?)</text>', part, re.S):
        raw = match.group(1) if match.group(1) is not None else match.group(2)
        text = " ".join(html.unescape(re.sub(r"<[^>]+>", " ", raw)).split())
        if text:
            texts.append(text)
    return texts


def main(argv):
    if len(argv) == 2:
        print("\n".join(visible_texts(argv[1])))
        return 0
    if len(argv) == 4 and argv[2] == "--write":
        with open(argv[3], "w", encoding="utf-8") as f:
            f.write("\n".join(visible_texts(argv[1])) + "\n")
        return 0
    if len(argv) == 3:
        drawn = visible_texts(argv[1])
        kept = open(argv[2], encoding="utf-8").read().splitlines()
        if drawn == kept:
            return 0
        print("the page %s draws other texts than the picture shows (%s); retake it with make graph-picture"
              % (argv[1], argv[2]))
        for text in kept:
            if text not in drawn:
                print("  only in the picture: %s" % text)
        for text in drawn:
            if text not in kept:
                print("  only on the page:    %s" % text)
        return 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
