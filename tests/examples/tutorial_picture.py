#!/usr/bin/env python3
"""Takes docs/tutorial-report.png, the picture of the worked example's graph page that
docs/tutorial.md shows ("Look at the results"): runs examples/book_risk.qor in a copy of the
folder, then has headless Chromium take a screenshot of the page it draws, as the graph page check
does (tests/graphs/page_checks.py), and keeps the picture only when its first chart is drawn; the
page's visible texts go beside it (docs/tutorial-report.texts), which the example test compares
with the page it draws (tests/examples/page_texts.py).

    tutorial_picture.py QOR EXAMPLES_DIR PNG        (make graph-picture)"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "graphs"))
import page_checks  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_texts  # noqa: E402

PAGE = os.path.join("results", "report", "var.html")   # what book_risk.qor's PROC GRAPHREPORT writes


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    qor, examples, png = (os.path.abspath(a) for a in argv[1:4])
    browser = page_checks.find_chromium()
    if browser is None:
        print("chromium is not installed: no picture taken")
        return 1
    work = tempfile.mkdtemp()
    try:
        run = os.path.join(work, "examples")
        shutil.copytree(examples, run)
        for name in os.listdir(os.path.join(run, "results")):
            if name != ".gitignore":
                path = os.path.join(run, "results", name)
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
        env = dict(os.environ, QORUSER=os.path.join(work, "qoruser"))
        done = subprocess.run([qor, "--log", os.path.join(work, "log"), "book_risk.qor"], cwd=run, env=env,
                              stdout=subprocess.DEVNULL)
        if done.returncode != 0:
            print(open(os.path.join(work, "log")).read())
            print("book_risk.qor ended with code %d" % done.returncode)
            return 1
        shot = os.path.join(work, "page.png")
        said = page_checks.take_screenshot(browser, os.path.join(run, PAGE), shot, os.path.join(work, "profile"),
                                           size="1280,1100")
        if said is not None:
            print("no screenshot; chromium said:\n" + said)
            return 1
        width, height, rows = page_checks.read_png(shot)
        left, top, right, bottom = page_checks.PLOT_BOX
        drawn = sum(1 for y in range(top + 2, bottom - 1) for x in range(left + 2, right - 1)
                    if rows[y][x] != page_checks.BACKGROUND)
        if drawn < 0.02 * (right - left - 3) * (bottom - top - 3):
            print("the first chart of the page is not drawn: no picture kept")
            return 1
        shutil.copyfile(shot, png)
        # The page's texts beside the picture: the example test compares the page it draws with them.
        texts = os.path.splitext(png)[0] + ".texts"
        with open(texts, "w", encoding="utf-8") as f:
            f.write("\n".join(page_texts.visible_texts(os.path.join(run, PAGE))) + "\n")
        print("%s: %dx%d, its texts in %s" % (png, width, height, texts))
        return 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
