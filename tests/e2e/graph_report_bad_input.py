#!/usr/bin/env python3
"""PROC GRAPHREPORT on bad and awkward input, a table of cases: each runs a small qor program in a
fresh directory and must end with the stated code, log the stated messages, and leave a page
only where one is due, every SVG well-formed XML; some cases check what is drawn as well.

    graph_report_bad_input.py QOR SOURCE_DIR
"""
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import graph_report_check as report  # noqa: E402

PAGE = "data/scratch/r/var.html"
HEAD = "options generic;\nlibname h 'data/scratch/h';\n"
CURVE = "data work.c; m=1; r=0.03; output; m=10; r=0.04; output; run;\n"


def rows(values, name="x1"):
    """A P/L curve data set of one group: (Factor1, PL) pairs, '.' for missing."""
    lines = ["data h.plcurve; length Name $16 ResultName $8; ResultName='pc';"]
    for name_value, f, pl in values:
        lines.append("  Name='%s'; Factor1=%s; PL=%s; output;" % (name_value, f, pl))
    lines.append("run;")
    return "\n".join(lines) + "\n"


def report_step(statements, options=""):
    return "proc graphreport out='%s' %s;\n%s\nrun;\n" % (PAGE, options, statements)


# A book of desks A and B priced with x1 and x2, opened in a new environment: the runs below
# go on from it.
BOOK = """proc import datafile="data/sim_desk_pos.csv" out=work.pos dbms=csv replace; run;
proc import datafile="data/sim_cov_mkt.csv" out=work.covmkt dbms=csv replace; run;
proc import datafile="data/sim_indep_cov.csv" out=work.cov dbms=csv replace; run;
proc zozu;
  environment new=rep 'data/scratch' autosave;
  declare rfvars=(x1 x2) num var instvars=(qty) num var instvars=(desk) char var;
  method m1 kind=price; _value_ = qty * (x1 + x2); endmethod;
  instrument On1 variables=(qty desk) methods=(price m1);
  instdata pos file=work.pos type=On1 format=simple;  sources book pos;  read book out=bookfile;
  marketdata cur file=work.covmkt type=current;
"""

NO_CROSSCLASS = BOOK + """  plcurves pc x1 (min=-0.2 max=0.2 n=5) abs;
  project p1 portfolio=bookfile analysis=(pc) marketdata=(cur) rundate='15MAR2021'd out=res outpath='data/scratch';
  runproject p1;
run;
libname res 'data/scratch/res';
"""

# A run of several results per member: two simulations (SIMDENS) and two P/L curves (PLCURVE),
# classified by desk, so that each member holds a whole-book group per result; the groups run
# desk A, B, then the totals, each over the two results.
SEVERAL_RESULTS = BOOK + """  marketdata cov file=work.cov type=covariance variables=(x1 x2);
  simulation mc1 method=covariance data=cov nrep=200 seed=99 pl;
  simulation mc2 method=covariance data=cov nrep=200 seed=7 pl;
  plcurves pc1 x1 (min=-0.2 max=0.2 n=3) abs;
  plcurves pc2 x2 (min=-0.2 max=0.2 n=3) abs;
  crossclass byDesk desk;
  project p1 portfolio=bookfile analysis=(mc1 mc2 pc1 pc2) crossclass=byDesk marketdata=(cur cov)
          rundate='15MAR2021'd out=res outpath='data/scratch' simdens;
  runproject p1;
run;
libname res 'data/scratch/res';
"""

# The rows of the long group: a million, or fewer where the environment says so (the sanitizer
# builds, tests/CMakeLists.txt), as long as they stay far above the drawing limit (MAXPOINTS=
# 4,000), so that the group is decimated all the same.
BIG_ROWS = max(int(os.environ.get("QOR_GRAPH_BIG_ROWS", "1000000")), 20000)
BIG = """data h.plcurve; length Name $8 ResultName $8; Name='x1'; ResultName='pc';
  do i = 1 to %d; Factor1 = i; PL = sin(i / 5000) * 1000 + mod(i, 7); output; end; drop i; run;
""" % BIG_ROWS

# name, program, exit code, message ids logged, page written, extra check
CASES = [
    ("empty member", HEAD + "data h.plcurve; length Name $8 ResultName $8; Name='x1'; ResultName='pc'; Factor1=1;"
     " PL=1; if 0 then output; run;\n" + CURVE + report_step("graph data=h.plcurve; yieldcurve data=work.c x=m y=r;"),
     1, ["598/7019", "598/7403", "598/7400"], True, "one_graph"),
    ("every PL missing", HEAD + rows([("x1", 1, "."), ("x1", 2, "."), ("x1", 3, ".")]) +
     report_step("graph data=h.plcurve;"), 0, ["598/7408", "598/7400"], True, "no_values"),
    ("one group of two with every PL missing", HEAD + rows([("x1", 1, 4), ("x1", 2, 5), ("x2", 1, "."), ("x2", 2, ".")]) +
     report_step("graph data=h.plcurve;"), 0, ["598/7408", "598/7400"], True, None),
    ("one point", HEAD + rows([("x1", 2, 5)]) + report_step("graph data=h.plcurve;"), 0, ["598/7400"], True,
     "padded"),
    ("unsorted BY values", HEAD + rows([("x1", 1, 1), ("x2", 1, 2), ("x1", 2, 3)]) +
     report_step("graph data=h.plcurve;"), 1, ["598/7019", "598/7403"], True, None),
    ("unknown member kind", HEAD + CURVE + report_step("graph data=work.c;"), 1, ["598/7404", "598/7403"], True, None),
    ("BY value needing escapes", HEAD + rows([("A&B <x>", 1, 1), ("A&B <x>", 2, 2), ("C", 1, 3)]) +
     report_step("graph data=h.plcurve;"), 0, ["598/7400"], True, "escaped"),
    ("a run without a cross-classification", HEAD + NO_CROSSCLASS + report_step("graph data=res.plcurve;"), 0,
     ["598/7400"], True, None),
    ("unwritable OUT=", HEAD + rows([("x1", 1, 1), ("x1", 2, 2)]) +
     "proc graphreport out='data/scratch/blocker/var.html' svgdir='data/scratch/svg'; graph data=h.plcurve; run;\n",
     1, ["598/7406"], False, "no_leftovers"),
    ("syntax error", HEAD + rows([("x1", 1, 1)]) + report_step("graph data=h.plcurve colour=red;"), 22, [], False,
     None),
    ("no OUT=", HEAD + rows([("x1", 1, 1)]) + "proc graphreport; graph data=h.plcurve; run;\n", 22, ["598/7407"],
     False, None),
    ("MAXGROUPS= below the groups", HEAD + rows([("x1", 1, 1), ("x2", 1, 2), ("x3", 1, 3)]) +
     report_step("graph data=h.plcurve;", "maxgroups=2"), 0, ["598/7402", "598/7400"], True, "two_groups"),
    ("MAXGROUPS= below the groups of several results", HEAD + SEVERAL_RESULTS +
     report_step("graph data=res.simdens; graph data=res.plcurve;", "maxgroups=2"), 0, ["598/7402", "598/7400"], True,
     "first_result_whole_book"),
    ("%d rows in a group" % BIG_ROWS, HEAD + BIG + report_step("graph data=h.plcurve;"), 0, ["598/7400"], True,
     "decimated"),
]


def svg_files(work):
    directory = os.path.join(work, "data/scratch/r")
    return [os.path.join(directory, f) for f in sorted(os.listdir(directory)) if f.endswith(".svg")] \
        if os.path.isdir(directory) else []


def extra_check(kind, work):
    """Problems found by a case's own check."""
    files = svg_files(work)
    page = os.path.join(work, PAGE)
    if kind == "one_graph":
        text = open(page, encoding="utf-8").read()
        return [] if text.count('class="graph"') <= 1 and len(files) == 1 else ["the empty member was drawn"]
    if kind == "no_values":
        text = open(files[0], encoding="utf-8").read()
        return [] if "no values in this group" in text else ["no 'no values in this group' in the plot"]
    if kind == "padded":
        plot = report.read_svg(files[0])[0]
        axes, series = plot["axes"], plot["series"]
        problems = []
        if not (axes.x_min < 2 < axes.x_max and axes.y_min < 5 < axes.y_max):
            problems.append("the single point's axes are not padded around it")
        if not series or len(series[0]) != 1:
            problems.append("the single point is not drawn")
        return problems
    if kind == "escaped":
        text = open(page, encoding="utf-8").read()
        return [] if "A&amp;B &lt;x&gt;" in text else ["the BY value is not escaped in the page"]
    if kind == "no_leftovers":
        scratch = os.path.join(work, "data/scratch")
        left = [f for f in os.listdir(scratch) if ".tmp-" in f or f == "var.html"]
        return ["files left behind: %r" % left] if left else []
    if kind == "two_groups":
        return [] if len(files) == 2 else ["%d SVG files, 2 expected" % len(files)]
    if kind == "first_result_whole_book":
        # Each graph opens on the whole book of its first result, where Total leads from the first
        # group (desk A of that result): that group is the one kept beside the first.
        text = open(page, encoding="utf-8").read()
        rows = report.page_navigation(text)
        problems = []
        for number, body in enumerate(re.findall(r'<section class="graph".*?</section>', text, re.S), 1):
            captions = [html.unescape(c) for c in re.findall(r'<div class="byline">(.*?)</div>', body)]
            current = int(re.search(r'data-current="(\d+)"', body).group(1))
            total = [r[3] for r in rows if r[0] == number and r[1] == 1 and r[2] == "BYTOTAL"]
            result = [re.search(r'ResultName="([^"]*)"', c).group(1) for c in captions]
            if len(captions) != 2 or total != [2] or current != 2:
                problems.append("graph %d: groups %r, Total from group 1 leads to %r, the page opens on %d; "
                                "2 groups, Total to group 2 and the page on it expected" % (number, captions, total,
                                                                                            current))
            elif not captions[1].startswith("Whole book") or result[1] != result[0]:
                problems.append("graph %d: the group kept is %r, not the whole book of %r"
                                % (number, captions[1], result[0]))
        return problems
    if kind == "decimated":
        problems = []
        size = os.path.getsize(files[0])
        if size >= 2 * 1024 * 1024:
            problems.append("the SVG of %d points is %d bytes" % (BIG_ROWS, size))
        text = open(files[0], encoding="utf-8").read()
        if "of %d points drawn" % BIG_ROWS not in text:
            problems.append("no 'n of %d points drawn'" % BIG_ROWS)
        # Per pixel column the drawn minimum and maximum equal the data's.
        plot = report.read_svg(files[0])[0]
        axes = plot["axes"]
        columns = int(round(axes.right - axes.left))
        import math
        want = {}
        for i in range(1, BIG_ROWS + 1):
            x = float(i)
            # P/L reaches 1006: drawn in thousands.
            y = (math.sin(i / 5000) * 1000 + i % 7) / 1000
            c = min(int((x - axes.x_min) / axes.x_span() * columns), columns - 1)
            lo, hi = want.get(c, (y, y))
            want[c] = (min(lo, y), max(hi, y))
        got = {}
        for x, y in plot["series"][0]:
            # Read back to about 0.1 of a unit: the data's x are whole numbers.
            x = float(round(x))
            c = min(int((x - axes.x_min) / axes.x_span() * columns), columns - 1)
            lo, hi = got.get(c, (y, y))
            got[c] = (min(lo, y), max(hi, y))
        tolerance = 1e-6 * axes.y_span()
        wrong = [c for c in want if c not in got or abs(got[c][0] - want[c][0]) > tolerance or
                 abs(got[c][1] - want[c][1]) > tolerance]
        if wrong:
            problems.append("%d pixel columns whose drawn range differs from the data's (first %d)" %
                            (len(wrong), wrong[0]))
        return problems
    return []


def run_case(qor, source, name, program, code, ids, page_due, kind):
    work = tempfile.mkdtemp(prefix="graph_bad_")
    try:
        shutil.copytree(os.path.join(source, "tests/e2e/data"), os.path.join(work, "data"))
        shutil.rmtree(os.path.join(work, "data/scratch"), ignore_errors=True)
        os.makedirs(os.path.join(work, "data/scratch/h"))
        open(os.path.join(work, "data/scratch/blocker"), "w").write("a file where a directory is wanted\n")
        open(os.path.join(work, "p.qor"), "w").write(program)
        env = {k: v for k, v in os.environ.items() if k not in ("RISKSAMP", "QORROOT", "AUDIT_FILE")}
        env["QORUSER"] = os.path.join(work, "user")
        status = subprocess.call([qor, "--msgids", "--log", "log", "--print", "print", "p.qor"], cwd=work, env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        log = open(os.path.join(work, "log"), encoding="utf-8", errors="replace").read()
        problems = []
        if status != code:
            problems.append("exit %d, expected %d" % (status, code))
        for message in ids:
            if message not in log:
                problems.append("%s not logged" % message)
        if "internal fault" in log or "stopped by" in log:
            problems.append("the step stopped by a fault")
        if os.path.exists(os.path.join(work, PAGE)) != page_due:
            problems.append("page %s" % ("missing" if page_due else "written"))
        for path in svg_files(work):
            try:
                ET.parse(path)
            except ET.ParseError as error:
                problems.append("%s: %s" % (os.path.basename(path), error))
        if page_due and os.path.exists(os.path.join(work, PAGE)) and not problems:
            problems += extra_check(kind, work)
        elif kind == "no_leftovers":
            problems += extra_check(kind, work)
        if problems:
            problems.append("log:\n" + log[-3000:])
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    failed = 0
    for name, program, code, ids, page_due, kind in CASES:
        problems = run_case(argv[1], argv[2], name, program, code, ids, page_due, kind)
        for problem in problems:
            print("FAIL: %s: %s" % (name, problem))
        failed |= bool(problems)
        if not problems:
            print("ok: %s" % name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
