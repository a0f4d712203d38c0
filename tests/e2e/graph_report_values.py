#!/usr/bin/env python3
"""Runs tests/e2e/graph_report.qor and checks the report it writes against the rows the same run
exports (PROC EXPORT ... RAW), computed here independently of the engine:

- every SVG parses and the page refers to nothing outside itself (graph_report_check.check);
- densities: the points are (Profit / scale, max(0, PDF * 0.97 / peak PDF)) of the group, the
  markers minus SIMSTAT's VaR, VaR_L and VaR_U over the scale, the bars SIMRFIM's RI;
- P/L curves: (Factor1, PL / scale), the scale that of the group the graph opened on (the total),
  and the title carries the scale's words, never a message number;
- P/L surfaces: 3 x 4 cells (Factor1, Factor2, PL / scale) per group;
- gaps: the cumulative amount over DATE as a line and BucketAmt as bars, per desk and A/L type;
- the yield curve's two points;
- the simulation over time: VaR, VaR_L and VaR_U over the simulation's date, each group scaled
  by the rule below applied to VaR_U;
- the page's navigation table of the P/L curve equals what the NAVIGATE statement logged when
  it made each move of the page's buttons from each group.

The scale is the power of 1000 that brings the largest absolute value into range: 1 for values
from 1 up to 1000, 1000 above that up to 10^6 and so on; below 1 one step further down (0.5
gives 10^-6).

    graph_report_values.py QOR SOURCE_DIR [screenshot]

With "screenshot", a headless chromium takes a picture of the page instead, and the first
chart's plot box (the fixed layout of docs/graphs.md) must show the curve's colour and the VaR
markers' colour; without chromium the test prints "SKIPPED: chromium not installed" and exits 77.
"""
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import graph_report_check as report  # noqa: E402

MARKER_COLOUR = (0xC9, 0x2A, 0x2A)
SCALE_WORDS = {1e-12: "trillionths", 1e-9: "billionths", 1e-6: "millionths", 1e-3: "thousandths",
               1e3: "thousands", 1e6: "millions", 1e9: "billions", 1e12: "trillions"}


def scale_of(values):
    values = [abs(v) for v in values if v is not None]
    if not values:
        return 1.0
    largest = max(values)
    if largest <= 2.0 ** -53:
        return 1.0
    if largest >= 1:
        e = max(0, math.ceil(math.log10(largest) / 3 - 1e-12) - 1)
    else:
        e = math.floor(math.log10(largest) / 3) - 1
    return 10.0 ** (3 * e)


def number(text):
    return float(text) if text not in ("", ".", None) else None


def rows_of(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def groups_of(rows, keys):
    """Rows grouped by the values of keys, groups in the order they first appear."""
    groups = {}
    for row in rows:
        groups.setdefault(tuple(row[k] for k in keys), []).append(row)
    return list(groups.items())


def run(qor, source):
    work = tempfile.mkdtemp(prefix="graph_report_")
    shutil.copytree(os.path.join(source, "tests/e2e/data"), os.path.join(work, "data"))
    shutil.rmtree(os.path.join(work, "data/scratch"), ignore_errors=True)
    os.makedirs(os.path.join(work, "data/scratch"))
    shutil.copy(os.path.join(source, "tests/e2e/graph_report.qor"), work)
    env = {k: v for k, v in os.environ.items() if k not in ("RISKSAMP", "QORROOT", "AUDIT_FILE")}
    env["QORUSER"] = os.path.join(work, "user")
    status = subprocess.call([qor, "--msgids", "--log", "log", "--print", "print", "graph_report.qor"],
                             cwd=work, env=env)
    # The program's navigation past the last group logs an error, so its step ends with code 1
    # (tests/e2e/graph_report.status): the run succeeded when it ends with that code.
    with open(os.path.join(source, "tests/e2e/graph_report.status")) as f:
        expected = int(f.read().strip() or 0)
    return work, 0 if status == expected else (status or -1)


def log_records(path):
    """The log's messages, a wrapped line joined to the message it continues."""
    records = []
    for line in open(path, encoding="utf-8", errors="replace").read().split("\n"):
        if re.match(r"^(\d+/\d+ )?(NOTE|ERROR|WARNING):", line) or not records:
            records.append(line)
        elif line.strip():
            records[-1] += " " + line
    return records


def navigation_from_log(records, section):
    """The page rows [section, group, action, target, code, message] of the NAVIGATE statement
    whose actions are BYGROUPg followed by a page move (a BY move, or a selector move of a
    navigation variable such as SELNEXT2)."""
    moves = [r for r in records if "7405 NOTE: NAVIGATE" in r]
    pattern = re.compile(r'NAVIGATE (\S+): code (-?\d+), group (\d+), message "(.*)", BY line')
    parsed = [pattern.search(m).groups() for m in moves]
    rows = []
    for k in range(len(parsed) - 1):
        first, second = parsed[k], parsed[k + 1]
        if first[0].startswith("BYGROUP") and not second[0].startswith("BYGROUP") and \
                second[0].startswith(("BY", "SEL")):
            g = int(first[0][len("BYGROUP"):])
            code, reached = int(second[1]), int(second[2])
            target = reached if code in (0, -1) and reached != g else 0
            rows.append([section, g, second[0], target, code, second[3]])
    return rows


MARKER_WORDS = ["VaR", "VaR lower bound", "VaR upper bound"]


def label_boxes(root, css_class):
    """The boxes of the texts of a class, from their position, anchor, font size and length (at
    0.62 of the size a character, the widest of the common glyphs)."""
    boxes = []
    for text in root.iter(report.SVG + "text"):
        if css_class not in text.attrib.get("class", "").split():
            continue
        size, x, y = float(text.attrib["font-size"]), float(text.attrib["x"]), float(text.attrib["y"])
        width = 0.62 * size * len(text.text or "")
        anchor = text.attrib.get("text-anchor", "start")
        left = x if anchor == "start" else x - width if anchor == "end" else x - width / 2
        boxes.append((text.text, left, left + width, y - size, y + 0.25 * size))
    return boxes


def meet(a, b):
    return a[1] < b[2] and b[1] < a[2] and a[3] < b[4] and b[3] < a[4]


def read_as_a_person(svgdir):
    """What a person reads: the density markers in words, their labels apart from one another and
    from the plot (which holds the curve), checked from the SVG text; markers within a label's
    width of each other in some group; no title with "( " or " )"; the P/L curve's legend in the
    column's label; the surface's hover texts with at most 6 significant digits."""
    import xml.etree.ElementTree as ET
    problems, close = [], False
    for name in sorted(os.listdir(svgdir)):
        root = ET.parse(os.path.join(svgdir, name)).getroot()
        for title in root.iter(report.SVG + "text"):
            classes = title.attrib.get("class", "").split()
            if ("title" in classes or "axis-title" in classes) and ("( " in title.text or " )" in title.text):
                problems.append("%s: the title %r has a blank inside its parentheses" % (name, title.text))
        if name.startswith("simdens_"):
            labels = label_boxes(root, "marker-label")
            if [b[0] for b in labels] != MARKER_WORDS:
                problems.append("%s: the markers read %r" % (name, [b[0] for b in labels]))
            plot = next(g for g in root.iter(report.SVG + "g") if g.attrib.get("class") == "plot")
            area = ("plot", float(plot.attrib["data-left"]), float(plot.attrib["data-right"]),
                    float(plot.attrib["data-top"]), float(plot.attrib["data-bottom"]))
            for i, a in enumerate(labels):
                if meet(a, area):
                    problems.append("%s: the label %r lies over the plot" % (name, a[0]))
                for b in labels[i + 1:]:
                    if meet(a, b):
                        problems.append("%s: the labels %r and %r overlap" % (name, a[0], b[0]))
            xs = sorted(float(line.attrib["x1"]) for line in root.iter(report.SVG + "line")
                        if "marker-line" in line.attrib.get("class", ""))
            widest = max((b[2] - b[1] for b in labels), default=0)
            close = close or any(b - a < widest for a, b in zip(xs, xs[1:]))
        if name.startswith("plcurve_"):
            # The curve's legend names its column by the column's label, as a reader says it.
            legend = [t.text for t in root.iter(report.SVG + "text") if "legend" in t.attrib.get("class", "").split()]
            if legend != ["Profit/Loss"]:
                problems.append("%s: the legend reads %r, the column's label 'Profit/Loss' expected" % (name, legend))
        if name.startswith("plsurf_"):
            for rect in root.iter(report.SVG + "rect"):
                title = rect.find(report.SVG + "title")
                if title is None:
                    continue
                for figure in re.findall(r"-?[\d.]+(?:e[-+]\d+)?", title.text.replace(",", "")):
                    digits = len(figure.lstrip("-").split("e")[0].replace(".", "").lstrip("0"))
                    if digits > 6:
                        problems.append("%s: the hover text %r has %s" % (name, title.text, figure))
                        break
    if not close:
        problems.append("no density has markers within a label's width of each other: the case is not drawn")
    return problems


def screenshot(qor, source):
    sys.path.insert(0, os.path.join(source, "tests/graphs"))
    import page_checks  # noqa: E402
    browser = page_checks.find_chromium()
    if browser is None:
        print("SKIPPED: chromium not installed")
        return 77
    work, status = run(qor, source)
    try:
        if status != 0:
            print("FAIL: qor ended with %d" % status)
            return 1
        png = os.path.join(work, "p.png")
        command = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + os.path.join(work, "profile"), "--hide-scrollbars",
                   "--force-device-scale-factor=1", "--window-size=1280,2000", "--screenshot=" + png,
                   "file://" + os.path.join(work, "data/scratch/report/var.html")]
        subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
        if not os.path.exists(png):
            print("FAIL: no screenshot")
            return 1
        width, height, rows = page_checks.read_png(png)
        left, top, right, bottom = page_checks.PLOT_BOX
        # Only what must be there: the density's curve and its VaR markers in the first plot box.
        series = markers = 0
        for y in range(top + 2, min(bottom - 1, height)):
            for x in range(left + 2, min(right - 1, width)):
                pixel = rows[y][x]
                series += all(abs(a - b) <= 8 for a, b in zip(pixel, page_checks.SERIES_COLOUR))
                markers += all(abs(a - b) <= 24 for a, b in zip(pixel, MARKER_COLOUR))
        print("first plot box: %d pixels of the curve's colour, %d of the markers'" % (series, markers))
        return 0 if series > 0 and markers > 0 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    if len(argv) == 4 and argv[3] == "screenshot":
        return screenshot(argv[1], argv[2])
    if len(argv) != 3:
        print(__doc__)
        return 2
    work, status = run(argv[1], argv[2])
    problems = []
    try:
        if status != 0:
            print(open(os.path.join(work, "log"), encoding="utf-8", errors="replace").read())
            print("FAIL: qor ended with %d" % status)
            return 1
        scratch = os.path.join(work, "data/scratch")
        svgdir = os.path.join(scratch, "report/svg")
        files = {}

        # Densities, with their statistics and risk-factor importance.
        stats = {row["desk"]: row for row in rows_of(os.path.join(scratch, "simstat.csv"))}
        importance = dict(groups_of(rows_of(os.path.join(scratch, "simrfim.csv")), ["desk"]))
        for g, ((desk,), rows) in enumerate(groups_of(rows_of(os.path.join(scratch, "simdens.csv")), ["desk"]), 1):
            profit = [number(r["Profit"]) for r in rows]
            pdf = [number(r["PDF"]) for r in rows]
            scale = scale_of(profit)
            peak = max(p for p in pdf if p is not None)
            points = [[x / scale, max(0.0, p * 0.97 / peak)] for x, p in zip(profit, pdf) if x is not None]
            s = stats[desk]
            markers = [-number(s[name]) / scale for name in ("VaR", "VaR_L", "VaR_U")]
            bars = [number(r["RI"]) for r in importance[(desk,)]]
            files["simdens_%d.svg" % g] = {"plots": [{"series": [points], "markers": markers}, {"bars": bars}]}

        # P/L curves: one scale, that of the total the graph opens on.
        curve_groups = groups_of(rows_of(os.path.join(scratch, "plcurve.csv")), ["desk"])
        total = [number(r["PL"]) for (desk,), rows in curve_groups if desk == "+" for r in rows]
        curve_scale = scale_of(total)
        for g, (_, rows) in enumerate(curve_groups, 1):
            files["plcurve_%d.svg" % g] = {"plots": [{"series": [[[number(r["Factor1"]), number(r["PL"]) / curve_scale]
                                                                  for r in rows]]}]}
        title = open(os.path.join(svgdir, "plcurve_1.svg"), encoding="utf-8").read()
        # The run names no currency: the scale's words alone, no currency the book lacks.
        words = "(%s)" % SCALE_WORDS[curve_scale] if curve_scale != 1 else ""
        if words not in title or re.search(r"\d+/\d{3,4} ", title) or "USD" in title:
            problems.append("the P/L curve's title does not read %r alone" % words)

        # P/L surfaces: a 3 x 4 grid per group, each with its own scale.
        for g, (_, rows) in enumerate(groups_of(rows_of(os.path.join(scratch, "plsurf.csv")), ["desk"]), 1):
            scale = scale_of([number(r["PL"]) for r in rows])
            if len(rows) != 12:
                problems.append("surface group %d has %d rows, 12 expected" % (g, len(rows)))
            cells = [[number(r["Factor1"]), number(r["Factor2"]), number(r["PL"]) / scale] for r in rows]
            files["plsurf_%d.svg" % g] = {"plots": [{"cells": cells}]}

        # Gaps by desk and A/L type.
        for g, (_, rows) in enumerate(groups_of(rows_of(os.path.join(scratch, "algaps.csv")), ["desk", "ALtype"]), 1):
            files["algaps_%d.svg" % g] = {"plots": [{
                "series": [[[number(r["DATE"]), number(r["CumBucketAmt"])] for r in rows]],
                "bars": [number(r["BucketAmt"]) for r in rows]}]}

        files["curve_1.svg"] = {"plots": [{"series": [[[1, 0.031], [10, 0.041]]]}]}

        # The simulation over time: VaR, VaR_L and VaR_U at the date, scaled as VaR_U.
        for g, (_, rows) in enumerate(groups_of(rows_of(os.path.join(scratch, "simstat.csv")), ["desk"]), 1):
            scale = scale_of([number(r["VaR_U"]) for r in rows])
            files["simtime_%d.svg" % g] = {"plots": [{"series": [
                [[number(r["_date_"]), number(r[name]) / scale] for r in rows] for name in ("VaR", "VaR_L", "VaR_U")]}]}

        problems += read_as_a_person(svgdir)

        page = os.path.join(scratch, "report/var.html")
        found, count = report.check(page, svgdir, {"files": files})
        problems += found
        # 21: the gap graphs include the whole book's asset and liability groups beside the desks'.
        if count != 21:
            problems.append("%d SVG files written, 21 expected" % count)

        # The page's moves of the P/L curve (section 2) are those NAVIGATE made: from each of the
        # 3 groups the 5 BY moves and the 5 selector moves of each of the 3 navigation variables
        # (NAVIGATE makes the BY moves and the selector moves in two statements, the page's table
        # lists them by group: compared as sets of rows).
        want = navigation_from_log(log_records(os.path.join(work, "log")), 2)
        got = [row for row in report.page_navigation(open(page, encoding="utf-8").read()) if row[0] == 2]
        if len(want) != 60 or sorted(got) != sorted(want):
            missing = [row for row in want if row not in got]
            extra = [row for row in got if row not in want]
            problems.append("navigation of the P/L curve: the page lacks %r and has besides %r (%d rows, "
                            "NAVIGATE logged %d)" % (missing, extra, len(got), len(want)))
        # The page has a selector bar per navigation variable whose moves it lists.
        text = open(page, encoding="utf-8").read()
        for action in ("SELFIRST1", "SELPREV2", "SELNEXT3", "SELLAST1", "SELTOTAL2"):
            if 'data-action="%s"' % action not in text:
                problems.append("no %s button on the page" % action)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("graph report values: every drawn value equals the exported rows")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
