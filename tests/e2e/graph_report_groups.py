#!/usr/bin/env python3
"""PROC GRAPHREPORT over many groups: a book of 2,001 desks and one of 500, each classified by
desk, with a P/L curve and a P/L surface, so that every graph has one group per desk and the
whole book's group ("+", which sorts last here).

- With MAXGROUPS=3000 the page of 2,001 desks costs at most 1.2 times per group what the page of
  500 desks costs (each navigation value is written once per graph, not once per group).
- With MAXGROUPS=500 the 2,001-desk report draws 500 groups, the whole book's among them: the
  note names the groups left out and the kept whole book, the Total button leads to it, and its
  caption says it is the whole book.
- With a chromium at hand, the page of 2,001 desks is shown, the curve's colour in the first
  chart's plot box; the time it took is printed beside an empty page's.

    graph_report_groups.py QOR SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import graph_report_check as report  # noqa: E402

PROGRAM = """options generic;
proc import datafile="data/pos%(desks)d.csv" out=work.pos dbms=csv replace; run;
proc import datafile="data/sim_cov_mkt.csv" out=work.covmkt dbms=csv replace; run;
proc zozu;
  environment new=rep%(desks)d 'data/scratch' autosave;
  declare rfvars=(x1 x2) num var instvars=(qty) num var instvars=(desk) char var;
  method m1 kind=price; _value_ = qty * (x1 + x2 * x2); endmethod;
  instrument On1 variables=(qty desk) methods=(price m1);
  instdata pos file=work.pos type=On1 format=simple;  sources book pos;  read book out=bookfile;
  marketdata cur file=work.covmkt type=current;
  plcurves pc x1 (min=-0.2 max=0.2 n=5) abs;
  plsurface ps x1 (min=-0.1 max=0.1 n=2) x2 (min=-0.1 max=0.1 n=2) abs;
  crossclass byDesk desk;
  project p1 portfolio=bookfile analysis=(pc ps) crossclass=byDesk marketdata=(cur)
          rundate='15MAR2021'd out=res%(desks)d outpath='data/scratch';
  runproject p1;
run;
libname res 'data/scratch/res%(desks)d';
proc graphreport out='data/scratch/page%(desks)d_%(maxgroups)d.html' svgdir='data/scratch/svg%(desks)d_%(maxgroups)d'
                 title='Desks' maxgroups=%(maxgroups)d;
  graph data=res.plcurve; graph data=res.plsurf;
run;
"""

REPORT_ONLY = """options generic;
libname res 'data/scratch/res%(desks)d';
proc graphreport out='data/scratch/page%(desks)d_%(maxgroups)d.html' svgdir='data/scratch/svg%(desks)d_%(maxgroups)d'
                 title='Desks' maxgroups=%(maxgroups)d;
  graph data=res.plcurve; graph data=res.plsurf;
run;
"""


def run(qor, work, name, text):
    with open(os.path.join(work, name), "w") as f:
        f.write(text)
    env = {k: v for k, v in os.environ.items() if k not in ("RISKSAMP", "QORROOT", "AUDIT_FILE")}
    env["QORUSER"] = os.path.join(work, "user")
    status = subprocess.call([qor, "--msgids", "--log", name + ".log", "--print", name + ".lst", name],
                             cwd=work, env=env)
    return status, open(os.path.join(work, name + ".log"), encoding="utf-8", errors="replace").read()


def sections(page):
    """Per graph section of the page: its groups' captions in page order and its note."""
    text = open(page, encoding="utf-8").read()
    out = []
    for body in re.findall(r'<section class="graph".*?</section>', text, re.S):
        captions = re.findall(r'<div class="byline">(.*?)</div>', body)
        note = re.search(r'<p class="note">(.*?)</p>', body)
        out.append({"captions": captions, "note": note.group(1) if note else ""})
    return text, out


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    qor, source = argv[1], argv[2]
    work = tempfile.mkdtemp(prefix="graph_report_groups_")
    problems = []
    try:
        os.makedirs(os.path.join(work, "data/scratch"))
        shutil.copy(os.path.join(source, "tests/e2e/data/sim_cov_mkt.csv"), os.path.join(work, "data"))
        for desks in (500, 2001):
            with open(os.path.join(work, "data/pos%d.csv" % desks), "w") as f:
                f.write("InstID,qty,desk\n")
                for d in range(1, desks + 1):
                    f.write("I%d,%d,D%04d\n" % (d, d % 7 + 1, d))
        sizes = {}
        for desks in (500, 2001):
            status, log = run(qor, work, "run%d.qor" % desks, PROGRAM % {"desks": desks, "maxgroups": 3000})
            if status != 0:
                print(log[-3000:])
                print("FAIL: the run of %d desks ended with %d" % (desks, status))
                return 1
            page = os.path.join(work, "data/scratch/page%d_3000.html" % desks)
            text, found = sections(page)
            groups = sum(len(s["captions"]) for s in found)
            if groups != 2 * (desks + 1):
                problems.append("%d desks: %d groups on the page, %d expected" % (desks, groups, 2 * (desks + 1)))
            sizes[desks] = os.path.getsize(page) / max(groups, 1)
        ratio = sizes[2001] / sizes[500]
        print("page bytes per group: %.0f with 2,001 desks, %.0f with 500: ratio %.3f" % (sizes[2001], sizes[500], ratio))
        if ratio > 1.2:
            problems.append("the page of 2,001 desks costs %.2f times per group what 500 cost" % ratio)

        # MAXGROUPS=500: the whole book's group is kept.
        status, log = run(qor, work, "cut.qor", REPORT_ONLY % {"desks": 2001, "maxgroups": 500})
        if status != 0:
            problems.append("the report with MAXGROUPS=500 ended with %d" % status)
        else:
            page = os.path.join(work, "data/scratch/page2001_500.html")
            text, found = sections(page)
            for number, section in enumerate(found, 1):
                if len(section["captions"]) != 500:
                    problems.append("graph %d: %d groups drawn, 500 expected" % (number, len(section["captions"])))
                if not section["captions"] or not section["captions"][-1].startswith("Whole book"):
                    problems.append("graph %d: the last group drawn is %r, not the whole book"
                                    % (number, section["captions"][-1:]))
                if "groups 500 to 2002" not in section["note"] or "whole book" not in section["note"]:
                    problems.append("graph %d: the note %r does not say which groups are left out"
                                    % (number, section["note"]))
            # From the first group, Total leads to the whole book, the last group on the page.
            rows = [r for r in report.page_navigation(text) if r[0] == 1 and r[1] == 1 and r[2] == "BYTOTAL"]
            if len(rows) != 1 or rows[0][3] != 500:
                problems.append("Total from group 1 of the P/L curve leads to %r, not to group 500" % rows)
            if "7402" not in log:
                problems.append("no 598/7402 note in the log of MAXGROUPS=500")

        # The page of 2,001 desks in a browser.
        sys.path.insert(0, os.path.join(source, "tests/graphs"))
        import page_checks  # noqa: E402
        browser = page_checks.find_chromium()
        if browser is None:
            print("chromium not installed: the page of 2,001 desks is not shown")
        else:
            png = os.path.join(work, "p.png")
            command = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                       "--user-data-dir=" + os.path.join(work, "profile"), "--hide-scrollbars",
                       "--force-device-scale-factor=1", "--window-size=1280,1200", "--screenshot=" + png,
                       "file://" + os.path.join(work, "data/scratch/page2001_3000.html")]
            # The time is reported beside the browser's own start on an empty page, not judged:
            # a shared machine's load decides it (a speed target is a benchmark's business).
            empty = os.path.join(work, "empty.html")
            with open(empty, "w") as f:
                f.write("<!DOCTYPE html><html><body>empty</body></html>\n")
            seconds = {}
            for what, address in (("empty page", empty), ("page", os.path.join(work, "data/scratch/page2001_3000.html"))):
                t0 = time.monotonic()
                subprocess.run(command[:-1] + ["file://" + address], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=300)
                seconds[what] = time.monotonic() - t0
            print("chromium showed the page of 2,001 desks in %.1f s, an empty page in %.1f s (load %s)"
                  % (seconds["page"], seconds["empty page"], " ".join("%.1f" % v for v in os.getloadavg())))
            if not os.path.exists(png):
                problems.append("no screenshot of the page of 2,001 desks")
            else:
                width, height, pixels = page_checks.read_png(png)
                left, top, right, bottom = page_checks.PLOT_BOX
                if not any(all(abs(a - b) <= 8 for a, b in zip(pixels[y][x], page_checks.SERIES_COLOUR))
                           for y in range(top, min(bottom, height)) for x in range(left, min(right, width))):
                    problems.append("the first chart of the page of 2,001 desks shows no curve")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("graph report groups: the page grows with its groups; MAXGROUPS= keeps the whole book")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
