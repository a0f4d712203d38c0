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
