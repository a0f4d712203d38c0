#!/usr/bin/env python3
"""Runs the graph page demo into a fresh directory, then either checks the page and its SVG files
with tests/e2e/graph_report_check.py ("check"), or takes a headless chromium screenshot of the
page and looks at the first chart's plot box ("screenshot"): at least 2% of its pixels are not
background, and the first series colour is among them. The plot box's place on the page is the
fixed layout of docs/graphs.md ("Rendering").

    page_checks.py check|screenshot GRAPH_PAGE_DEMO

Exit 77 (counted as skipped) with "SKIPPED: chromium not installed" when no chromium is found.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import graph_report_check  # noqa: E402

# The first chart's plot box in page pixels: the SVG starts 16 px from the left and below the
# header (64 px), the navigation bar (48 px) and the BY line (24 px); its plot box is x 90-870,
# y 80-440 within it.
PLOT_BOX = (16 + 90, 136 + 80, 16 + 870, 136 + 440)
SERIES_COLOUR = (0x1F, 0x5F, 0xBF)
BACKGROUND = (255, 255, 255)


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG, non-interlaced."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("PNG form not read here: depth %d colour %d interlace %d" % (depth, colour, interlace))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[k:k + 3]) for k in range(0, stride, channels)])
        previous = line
    return width, height, rows


def run_demo(demo, directory):
    subprocess.run([demo, directory], check=True)


def check(demo):
    with tempfile.TemporaryDirectory() as directory:
        run_demo(demo, directory)
        expect = json.load(open(os.path.join(directory, "expect.json"), encoding="utf-8"))
        problems, count = graph_report_check.check(os.path.join(directory, "var.html"), directory, expect)
        for problem in problems:
            print("FAIL:", problem)
        if problems:
            return 1
        print("graph report: page and %d SVG files checked" % count)
        return 0


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def screenshot(demo):
    browser = find_chromium()
    if browser is None:
        print("SKIPPED: chromium not installed")
        return 77
    with tempfile.TemporaryDirectory() as directory:
        run_demo(demo, directory)
        png = os.path.join(directory, "p.png")
        profile = os.path.join(directory, "profile")
        command = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + profile, "--hide-scrollbars", "--force-device-scale-factor=1",
                   "--window-size=1280,2000", "--screenshot=" + png,
                   "file://" + os.path.join(directory, "var.html")]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
        if not os.path.exists(png):
            print("FAIL: no screenshot; chromium said:\n" + result.stdout.decode(errors="replace")[-2000:])
            return 1
        width, height, rows = read_png(png)
        left, top, right, bottom = PLOT_BOX
        if width < right or height < bottom:
            print("FAIL: screenshot %dx%d smaller than the plot box" % (width, height))
            return 1
        drawn, total, series = 0, 0, 0
        for y in range(top + 2, bottom - 1):
            for x in range(left + 2, right - 1):
                pixel = rows[y][x]
                total += 1
                if pixel != BACKGROUND:
                    drawn += 1
                if all(abs(a - b) <= 8 for a, b in zip(pixel, SERIES_COLOUR)):
                    series += 1
        share = drawn / total
        print("first plot box: %.1f%% drawn, %d pixels of the series colour" % (100 * share, series))
        if share < 0.02 or series == 0:
            print("FAIL: the first chart is not drawn in its plot box")
            return 1
        return 0


def main(argv):
    if len(argv) != 3 or argv[1] not in ("check", "screenshot"):
        print(__doc__)
        return 2
    return check(argv[2]) if argv[1] == "check" else screenshot(argv[2])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
