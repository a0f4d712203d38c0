#!/usr/bin/env python3
"""Runs the graph page demo into a fresh directory, then one of:
- "check": the page and its SVG files pass tests/e2e/graph_report_check.py, and the checker
  fails on a copy with one point moved by a pixel, one with an outside address, and one with a
  navigation row changed;
- "screenshot": a headless chromium screenshot of the page shows the first chart in its plot box
  (the first series' colour and the VaR markers' colour present, nothing more; the box's place
  is the fixed layout of docs/graphs.md, "Rendering"), and the page's script, given moves in the
  address, shows the group and message the navigation table names, the group's chart made live.

    page_checks.py check|screenshot GRAPH_PAGE_DEMO

Exit 77 (counted as skipped) with "SKIPPED: chromium not installed" when no chromium is found.
"""
import html.parser
import json
import os
import re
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
MARKER_COLOUR = (0xC9, 0x2A, 0x2A)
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


def replace_once(path, old, new):
    """Replaces the first match of the pattern `old` by `new` (a text or a function of the match)."""
    text = open(path, encoding="utf-8").read()
    changed, count = re.subn(old, new, text, count=1)
    if count != 1:
        raise ValueError("%s: %r not found" % (path, old))
    open(path, "w", encoding="utf-8").write(changed)


def one_pixel_right(match):
    return match.group(1) + repr(float(match.group(2)) + 1.0)


def check(demo):
    with tempfile.TemporaryDirectory() as directory:
        run_demo(demo, directory)
        page = os.path.join(directory, "var.html")
        expect = json.load(open(os.path.join(directory, "expect.json"), encoding="utf-8"))
        problems, count = graph_report_check.check(page, directory, expect)
        for problem in problems:
            print("FAIL:", problem)
        if problems:
            return 1
        print("graph report: page and %d SVG files checked" % count)
        # the checker sees a fault of each kind it is there for
        faults = [
            ("a curve point one pixel off", os.path.join(directory, "plcurve_1.svg"),
             r'(class="line" d="M)([0-9.]+)', one_pixel_right),
            ("a bar one pixel longer", os.path.join(directory, "algaps_1.svg"),
             r'(class="bar" x="[0-9.]+" y=")([0-9.]+)', one_pixel_right),
            ("a NaN in a line", os.path.join(directory, "plcurve_1.svg"), r'(class="line" d="M)', r'\1NaN '),
            ("an address in the page", page, "<header>", '<header><img src="https://example.invalid/x.png"/>'),
            # group 1's fourth move (BYLAST) leads to group 2 instead of 3
            ("a navigation target changed", page, r'(data-moves="(?:\S+ ){3})3\.', r'\g<1>2.'),
        ]
        failed = 0
        for what, path, old, new in faults:
            saved = open(path, encoding="utf-8").read()
            replace_once(path, old, new)
            found, _ = graph_report_check.check(page, directory, expect)
            open(path, "w", encoding="utf-8").write(saved)
            if not found:
                print("FAIL: the checker missed %s" % what)
                failed = 1
        return failed


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def take_screenshot(browser, page, png, profile, size="1280,2000"):
    """A headless screenshot of the page (a file) into png: None, or what chromium said when it
    wrote none. docs/tutorial-report.png is taken this way too (tests/examples/tutorial_picture.py)."""
    command = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--hide-scrollbars", "--force-device-scale-factor=1",
               "--window-size=" + size, "--screenshot=" + png, "file://" + page]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
    if not os.path.exists(png):
        return result.stdout.decode(errors="replace")[-2000:]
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
        said = take_screenshot(browser, os.path.join(directory, "var.html"), png, profile)
        if said is not None:
            print("FAIL: no screenshot; chromium said:\n" + said)
            return 1
        width, height, rows = read_png(png)
        left, top, right, bottom = PLOT_BOX
        if width < right or height < bottom:
            print("FAIL: screenshot %dx%d smaller than the plot box" % (width, height))
            return 1
        # Only what must be there: the density's curve and its VaR markers in the first plot box.
        series, markers = 0, 0
        for y in range(top + 2, bottom - 1):
            for x in range(left + 2, right - 1):
                pixel = rows[y][x]
                if all(abs(a - b) <= 8 for a, b in zip(pixel, SERIES_COLOUR)):
                    series += 1
                if all(abs(a - b) <= 24 for a, b in zip(pixel, MARKER_COLOUR)):
                    markers += 1
        print("first plot box: %d pixels of the series colour, %d of the markers'" % (series, markers))
        if series == 0 or markers == 0:
            print("FAIL: the first chart is not drawn in its plot box")
            return 1
        return navigation_in_browser(browser, directory, profile)


class _DomReader(html.parser.HTMLParser):
    """The first graph section's shown group and message, and whether the script ran to its end."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.current, self.message, self.ready, self._in_message = None, "", False, False
        self._section = None
        self.selector_buttons = []   # the actions of the first section's selector bars
        self.live_charts = set()     # the first section's groups whose chart is live (not in a template)
        self._group, self._templates = None, 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "button" and self._section == "1" and (a.get("data-action") or "").startswith("SEL"):
            self.selector_buttons.append(a.get("data-action"))
        if tag == "div" and "group" in (a.get("class") or "").split():
            self._group = a.get("data-group")
        if tag == "template":
            self._templates += 1
        if tag == "svg" and self._section == "1" and self._templates == 0:
            self.live_charts.add(self._group)
        if tag == "body":
            self.ready = a.get("data-ready") == "1"
        if tag == "section":
            self._section = a.get("data-section")
            if self._section == "1":
                self.current = a.get("data-current")
        if tag == "span" and "message" in (a.get("class") or "").split() and self._section == "1":
            self._in_message = True

    def handle_endtag(self, tag):
        if tag == "span":
            self._in_message = False
        if tag == "template":
            self._templates -= 1

    def handle_data(self, data):
        if self._in_message:
            self.message += data


def page_after_moves(browser, directory, profile, moves):
    """The DOM of the page after the moves named in its address, as the first section reads."""
    address = "file://" + os.path.join(directory, "var.html") + "#moves=" + moves
    result = subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                             "--no-first-run", "--disable-background-networking", "--disable-component-update",
                             "--disable-sync", "--user-data-dir=" + profile, "--dump-dom", address],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=180)
    reader = _DomReader()
    reader.feed(result.stdout.decode("utf-8", errors="replace"))
    return reader


def navigation_in_browser(browser, directory, profile):
    """Moves given in the address run through the page's script: Next three times from group 1
    of 3 stands on group 3 with the message of the last, refused, move; the selector's Next of
    desk twice from group 1 stands on group 2 with the selector's refusal, and the selector bar
    of desk has its five buttons."""
    cases = [("1/BYNEXT,1/BYNEXT,1/BYNEXT", "3", "No next group."),
             ("1/SELNEXT1,1/SELNEXT1", "2", "The last value is already shown."),
             ("1/SELNEXT1,1/SELTOTAL1", "3", "Moved to the total.")]
    for moves, group, message in cases:
        reader = page_after_moves(browser, directory, profile, moves)
        if not reader.ready or reader.current != group or reader.message != message:
            print("FAIL: after %s the page shows group %r with message %r (script ran: %s)" %
                  (moves, reader.current, reader.message, reader.ready))
            return 1
        # a hidden group's chart waits in a template; the group shown has its chart made live
        if group not in reader.live_charts:
            print("FAIL: after %s group %s is shown without its chart (live charts: %r)"
                  % (moves, group, sorted(reader.live_charts)))
            return 1
        buttons = ["SELFIRST1", "SELPREV1", "SELNEXT1", "SELLAST1", "SELTOTAL1"]
        if reader.selector_buttons != buttons:
            print("FAIL: the selector bar of desk has the buttons %r" % reader.selector_buttons)
            return 1
        print("navigation in the browser: %s gives group %s, %r" % (moves, group, reader.message))
    return 0


def main(argv):
    if len(argv) != 3 or argv[1] not in ("check", "screenshot"):
        print(__doc__)
        return 2
    return check(argv[2]) if argv[1] == "check" else screenshot(argv[2])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
