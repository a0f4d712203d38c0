"""What the analyses' reference scripts share: each closed-form value printed beside the number the
run wrote, and whether every one of them is within its tolerance; the printed tables of an
expected file; and a run of an e2e program through qor whose exported files a script reads."""
import csv
import math
import os
import shutil
import subprocess
import tempfile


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


def empirical_quantile(sorted_x, p):
    """The interpolated empirical quantile (the default definition): m = n p, the m-th value,
    interpolated towards the next by the fraction of m."""
    n = len(sorted_x)
    m = n * p
    i = math.floor(m + min(n * 1.110223024625157e-13, 1e-6))
    g = m - i
    if g <= min(n * 1.110223024625157e-13, 1e-6):
        g = 0.0
    lo = sorted_x[min(max(i, 1), n) - 1]
    hi = sorted_x[min(max(i + 1, 1), n) - 1]
    return (1 - g) * lo + g * hi


def run_program(qor, e2e, program):
    """Runs tests/e2e/<program> through qor as run_e2e.sh does: in a fresh directory holding a copy
    of the e2e data with an empty data/scratch, the engine's start-up variables unset and QORUSER
    inside the run. Returns qor's exit code and the directory (the caller removes it)."""
    qor, e2e = os.path.abspath(qor), os.path.abspath(e2e)
    work = tempfile.mkdtemp()
    shutil.copytree(os.path.join(e2e, "data"), os.path.join(work, "data"))
    shutil.rmtree(os.path.join(work, "data", "scratch"), ignore_errors=True)
    os.makedirs(os.path.join(work, "data", "scratch"))
    env = dict(os.environ, QORUSER=os.path.join(work, "qoruser"))
    for var in ("RISKSAMP", "QORROOT", "DEZERIVO", "SEARCH_PATH", "AUDIT_FILE", "PWPATH"):
        env.pop(var, None)
    code = subprocess.call([qor, "--msgids", "--log", os.path.join(work, "log"), "--print",
                            os.path.join(work, "print"), os.path.join(e2e, program)],
                           cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return code, work


def csv_rows(path):
    """The rows of an exported CSV file, as dicts by column name."""
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


# The failed checks of a script that prints one line per check.
failures = []


def check(ok, what):
    """Prints the check's line, ok or FAILED, and keeps it among the failures when it fails."""
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failures.append(what)


def report():
    """Prints the count of failed checks and answers the script's exit code: 1 when one failed."""
    print(f"{len(failures)} failures")
    return 1 if failures else 0


def checked_run(qor, e2e, program, checks):
    """Runs tests/e2e/<program> through qor (as run_program does), hands its exit code and its
    directory to checks(code, work), removes the directory, prints the count of failed checks and
    answers the script's exit code: 1 when one failed."""
    code, work = run_program(qor, e2e, program)
    try:
        checks(code, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report()


def close(got, want, tolerance=1e-12):
    """Whether got equals want to a relative tolerance (absolute below 1)."""
    return abs(got - want) <= tolerance * max(1.0, abs(want))


def csv_table(path):
    """A CSV file's rows as lists of texts, the header first."""
    with open(path, newline="") as f:
        return list(csv.reader(f))


def first_difference(whole, other):
    """A short text naming the first row and columns where two tables (header first) differ."""
    if whole[:1] != other[:1]:
        return f"columns {other[:1]} for {whole[:1]}"
    if len(whole) != len(other):
        return f"{len(other) - 1} rows for {len(whole) - 1}"
    for i, (a, b) in enumerate(zip(whole, other)):
        if a != b:
            cols = [f"{whole[0][k]} {b[k]} for {a[k]}" for k in range(min(len(a), len(b))) if a[k] != b[k]]
            return f"row {i}: " + "; ".join(cols[:3])
    return ""


def check_variants(out, cases, keyed=(), width=5):
    """Checks every data set each variant of a run exported (out/<variant>_<name>.csv, cases:
    variant -> names) against the whole run's (out/whole_<name>.csv): row for row and value for
    value, the sets named in `keyed` in key order (merged by their key, not in the order the whole
    run made them). `width` pads the variant's name in the printed lines."""
    for variant, sets in cases.items():
        for name in sets:
            mine, whole = os.path.join(out, f"{variant}_{name}.csv"), os.path.join(out, f"whole_{name}.csv")
            if not os.path.exists(mine) or not os.path.exists(whole):
                check(False, f"{variant:{width}} {name:10} was not written")
                continue
            a, b = csv_table(whole), csv_table(mine)
            if name in keyed:
                a, b = a[:1] + sorted(a[1:]), b[:1] + sorted(b[1:])
            check(len(a) > 1 and a == b, f"{variant:{width}} {name:10} equals the whole run's ({len(a) - 1} rows) "
                                         f"{first_difference(a, b)}".rstrip())
