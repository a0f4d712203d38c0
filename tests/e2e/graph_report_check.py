#!/usr/bin/env python3
"""Checks a graph report: every SVG parses as XML; the points, bars, markers and cells drawn,
inverted back to values through the axis ranges each plot states in its data- attributes, equal
the expected values to 1e-6 of the axis span; the page refers to nothing outside itself; and its
navigation table equals the expected one.

    graph_report_check.py PAGE SVGDIR [EXPECT.json]

EXPECT.json: {"files": {"<name>.svg": {"plots": [{"series": [[[x, y], ...], ...],
"markers": [x, ...], "bars": [v, ...], "cells": [[x, z, v], ...]}, ...]}, ...},
"navigation": [[section, group, action, target, code, message], ...]}
Each plot lists only what it checks; plots are taken in document order. Without EXPECT.json the
structural checks alone run. The functions are for other checkers to import (read_svg,
compare_plot, page_navigation, page_addresses).
"""
import html.parser
import json
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
# attributes that hold numbers (pixel positions, sizes, path data, the stated ranges)
NUMERIC_ATTRIBUTES = {"x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "width", "height", "d",
                      "data-left", "data-right", "data-top", "data-bottom", "data-zero",
                      "data-v-min", "data-v-max", "data-x-min", "data-x-max", "data-y-min", "data-y-max"}
TOLERANCE = 1e-6


class Axes:
    """The mapping of one plot's pixels back to values."""

    def __init__(self, g):
        a = g.attrib
        self.x_min, self.x_max = float(a["data-x-min"]), float(a["data-x-max"])
        self.y_min, self.y_max = float(a["data-y-min"]), float(a["data-y-max"])
        self.left, self.right = float(a["data-left"]), float(a["data-right"])
        self.top, self.bottom = float(a["data-top"]), float(a["data-bottom"])

    def x(self, px):
        return self.x_min + (px - self.left) / (self.right - self.left) * (self.x_max - self.x_min)

    def y(self, py):
        return self.y_min + (self.bottom - py) / (self.bottom - self.top) * (self.y_max - self.y_min)

    def x_span(self):
        return self.x_max - self.x_min

    def y_span(self):
        return self.y_max - self.y_min


def classes(element):
    return element.attrib.get("class", "").split()


def path_points(d):
    """The subpaths of an "M x y L x y ... [Z]" path as lists of (x, y) pixels."""
    runs = []
    for command, x, y in re.findall(r"([ML])\s*(-?[0-9.e+-]+)\s+(-?[0-9.e+-]+)", d):
        if command == "M":
            runs.append([])
        runs[-1].append((float(x), float(y)))
    return runs


def read_plot(g):
    """What one plot group draws, as values: series (lists of runs, point markers appended as runs
    of one), markers, bars and cells."""
    axes = Axes(g)
    plot = {"axes": axes, "kind": g.attrib.get("data-kind"), "series": [], "markers": [], "bars": [], "cells": []}
    for series in g.iter(SVG + "g"):
        if "series" in classes(series):
            points = []
            for path in series.iter(SVG + "path"):
                if "line" in classes(path):
                    for run in path_points(path.attrib["d"]):
                        points.extend((axes.x(px), axes.y(py)) for px, py in run)
            for circle in series.iter(SVG + "circle"):
                point = (axes.x(float(circle.attrib["cx"])), axes.y(float(circle.attrib["cy"])))
                if not any(abs(point[0] - p[0]) <= TOLERANCE * axes.x_span() and
                           abs(point[1] - p[1]) <= TOLERANCE * axes.y_span() for p in points):
                    points.append(point)
            plot["series"].append(sorted(points))
        elif "marker" in classes(series):
            line = series.find(SVG + "line")
            plot["markers"].append(axes.x(float(line.attrib["x1"])))
    for rect in g.iter(SVG + "rect"):
        c = classes(rect)
        x, y = float(rect.attrib["x"]), float(rect.attrib["y"])
        w, h = float(rect.attrib["width"]), float(rect.attrib["height"])
        if "bar" in c:
            zero = float(rect.attrib["data-zero"])
            if g.attrib.get("data-kind") == "hbar":  # value along x from the zero line
                end = x + w if abs(x - zero) < 1e-3 else x
                plot["bars"].append(axes.x(end))
            else:  # value along y from the zero line
                end = y if abs(y + h - zero) < 1e-3 else y + h
                plot["bars"].append(axes.y(end))
        elif "cell" in c:
            # the exact value is data-value; the hover text shows a person's 6 digits
            value = float(rect.attrib["data-value"]) if "data-value" in rect.attrib else None
            plot["cells"].append((axes.x(x + w / 2), axes.y(y + h / 2), value))
    return plot


def read_svg(path):
    """The plots of one SVG file in document order; raises ET.ParseError when it is not XML."""
    root = ET.parse(path).getroot()
    if root.tag != SVG + "svg":
        raise ValueError("%s: the root element is not svg" % path)
    for element in root.iter():
        for name, value in element.attrib.items():
            if name in NUMERIC_ATTRIBUTES:
                numbers = [value] if name != "d" else re.findall(r"[^MLZ ,]+", value)
                for number in numbers:
                    if not math.isfinite(float(number)):
                        raise ValueError("%s: %s=%r is not a finite number" % (path, name, value))
        if "tick-label" in classes(element) and re.search(r"nan|inf", element.text or "", re.IGNORECASE):
            raise ValueError("%s: tick label %r" % (path, element.text))
    return [read_plot(g) for g in root.iter(SVG + "g") if "plot" in classes(g)]


def near(a, b, span):
    return abs(a - b) <= TOLERANCE * max(abs(span), 1e-300)


def compare_plot(name, plot, expected):
    """Differences between a plot read back and its expected values, as texts."""
    axes = plot["axes"]
    problems = []
    for k, want in enumerate(expected.get("series", [])):
        got = plot["series"][k] if k < len(plot["series"]) else []
        want = sorted(tuple(p) for p in want)
        if len(got) != len(want):
            problems.append("%s series %d: %d points drawn, %d expected" % (name, k + 1, len(got), len(want)))
            continue
        for (gx, gy), (wx, wy) in zip(got, want):
            if not (near(gx, wx, axes.x_span()) and near(gy, wy, axes.y_span())):
                problems.append("%s series %d: point (%r, %r) drawn, (%r, %r) expected" %
                                (name, k + 1, gx, gy, wx, wy))
                break
    if "markers" in expected:
        got, want = plot["markers"], expected["markers"]
        if len(got) != len(want) or not all(near(g, w, axes.x_span()) for g, w in zip(got, want)):
            problems.append("%s markers %r, expected %r" % (name, got, want))
    if "bars" in expected:
        got, want = plot["bars"], expected["bars"]
        span = axes.x_span() if plot["kind"] == "hbar" else axes.y_span()
        if len(got) != len(want) or not all(near(g, w, span) for g, w in zip(got, want)):
            problems.append("%s bars %r, expected %r" % (name, got, want))
    if "cells" in expected:
        got, want = plot["cells"], expected["cells"]
        if len(got) != len(want):
            problems.append("%s: %d cells drawn, %d expected" % (name, len(got), len(want)))
        else:
            for (gx, gz, gv), (wx, wz, wv) in zip(got, want):
                if not (near(gx, wx, axes.x_span()) and near(gz, wz, axes.y_span()) and
                        gv is not None and abs(gv - wv) <= TOLERANCE * max(1.0, abs(wv))):
                    problems.append("%s cell (%r, %r, %r), expected (%r, %r, %r)" % (name, gx, gz, gv, wx, wz, wv))
                    break
    return problems


class _PageReader(html.parser.HTMLParser):
    """The page's addresses and its navigation table, which the page keeps compact: a section names
    its actions once (data-actions, separated by "|"), lists each (code, message) once (ol.navigation), and each
    group gives its moves in the order of those actions as "target.message" ("-": none)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.addresses = []
        self._section = None    # [number, actions, [(group, moves text)], [(code, message)]]
        self._sections = []
        self._message = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for name, value in attrs:
            if name in ("src", "href", "xlink:href", "action") and value:
                self.addresses.append(value)
        if tag == "section" and "data-section" in a:
            self._section = [int(a["data-section"]), [action for action in (a.get("data-actions") or "").split("|") if action], [], []]
            self._sections.append(self._section)
        elif tag == "div" and "data-moves" in a and self._section is not None:
            self._section[2].append((int(a["data-group"]), a["data-moves"]))
        elif tag == "li" and "data-code" in a and self._section is not None:
            self._message = [int(a["data-code"]), ""]
            self._section[3].append(self._message)

    def handle_data(self, data):
        if self._message is not None:
            self._message[1] += data

    def handle_endtag(self, tag):
        if tag == "li":
            self._message = None

    def close(self):
        super().close()
        for number, actions, groups, messages in self._sections:
            for group, moves in groups:
                tokens = moves.split()
                if len(tokens) != len(actions):
                    raise ValueError("section %d group %d: %d moves for %d actions"
                                     % (number, group, len(tokens), len(actions)))
                for action, token in zip(actions, tokens):
                    if token == "-":
                        continue
                    target, message = (int(part) for part in token.split("."))
                    code, text = messages[message - 1]
                    self.rows.append([number, group, action, target, code, text])


def page_navigation(text):
    """The page's navigation table: [section, group, action, target, code, message] rows."""
    reader = _PageReader()
    reader.feed(text)
    reader.close()
    return reader.rows


def page_addresses(text):
    """Every reference out of the page: http(s) texts and src/href attributes."""
    reader = _PageReader()
    reader.feed(text)
    return re.findall(r"https?:", text, re.IGNORECASE) + reader.addresses


def check(page, svgdir, expect=None):
    problems = []
    text = open(page, encoding="utf-8").read()
    for address in page_addresses(text):
        problems.append("the page refers outside itself: %r" % address)
    svgs = sorted(f for f in os.listdir(svgdir) if f.endswith(".svg"))
    if not svgs:
        problems.append("no SVG file in %s" % svgdir)
    read = {}
    for name in svgs:
        try:
            read[name] = read_svg(os.path.join(svgdir, name))
        except (ET.ParseError, ValueError, KeyError, IndexError) as error:
            problems.append("%s: %s" % (name, error))
    if expect is not None:
        for name, want in expect.get("files", {}).items():
            if name not in read:
                problems.append("%s: not written" % name)
                continue
            for k, plot in enumerate(want["plots"]):
                if k >= len(read[name]):
                    problems.append("%s: plot %d missing" % (name, k + 1))
                    continue
                problems += compare_plot("%s plot %d" % (name, k + 1), read[name][k], plot)
        if "navigation" in expect:
            try:
                got = page_navigation(text)
            except (ValueError, IndexError) as error:
                got = "unreadable (%s)" % error
            want = [list(row) for row in expect["navigation"]]
            if got != want:
                problems.append("navigation table %r, expected %r" % (got, want))
    return problems, len(read)


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__)
        return 2
    expect = json.load(open(argv[3], encoding="utf-8")) if len(argv) == 4 else None
    problems, count = check(argv[1], argv[2], expect)
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print("graph report: page and %d SVG files checked" % count)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
