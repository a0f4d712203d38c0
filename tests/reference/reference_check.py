"""What the analyses' reference scripts share: each closed-form value printed beside the number the
run wrote, and whether every one of them is within its tolerance."""


def compare(want, got):
    """want: name -> (value, relative tolerance); got: name -> the run's number (None: missing).
    Prints one line per value; returns True when one is off. With got empty, prints the values."""
    failed = False
    for name, (value, tolerance) in want.items():
        line = "%-18s %.16g" % (name, value)
        if got:
            x = got.get(name)
            ok = x is not None and abs(x - value) <= tolerance * max(1.0, abs(value))
            failed = failed or not ok
            line += "  run %s  %s" % (x, "ok" if ok else "OFF")
        print(line)
    return failed


def printed_tables(path):
    """The data sets a program printed into its expected file: LIB.NAME -> rows (dicts by column
    name, merged over the print's blocks). The programs print only columns whose values are
    single words ('.' when missing)."""
    result, name, header = {}, None, None
    for line in open(path):
        words = line.split()
        if line.startswith("Data set "):
            name = words[2]
            result[name] = {}
        elif name and words and words[0] == "Obs":
            header = words
        elif name and header and words and words[0].isdigit() and len(words) == len(header):
            result[name].setdefault(int(words[0]), {}).update(zip(header, words))
    return {k: [rows[i] for i in sorted(rows)] for k, rows in result.items()}


def number(text):
    """A printed number; None for the missing value."""
    return None if text == "." else float(text.replace(",", ""))
