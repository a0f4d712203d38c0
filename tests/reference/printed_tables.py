"""What the simulation reference scripts share: the rows of a data set as an expected file prints
it, and a list of named checks that prints each one and tells whether any failed."""


def printed_table(lines, title):
    """The rows of the printed data set `title` as lists of words. A wide data set is printed in
    blocks of columns, each with its header line: a row is its lines of every block joined."""
    start = lines.index(f"Data set {title}")
    blocks, block = [], None
    for line in lines[start + 1:]:
        if line.startswith(("Data set ", "--- ", "NOTE", "ERROR")):
            break
        if not line.strip():
            block = None
            continue
        if block is None:
            block = []
            blocks.append(block)
            continue            # the block's header line
        block.append(line.split())
    return [sum((b[i] for b in blocks), []) for i in range(len(blocks[0]))]


class Checks:
    """Named checks, each printed with ok or FAIL; `result` is the exit code."""

    def __init__(self):
        self.failures = []

    def check(self, what, ok, detail=""):
        print(f"{'ok  ' if ok else 'FAIL'} {what} {detail}")
        if not ok:
            self.failures.append(what)

    def result(self):
        if self.failures:
            print(f"{len(self.failures)} checks failed")
            return 1
        print("all checks passed")
        return 0
