#!/usr/bin/env python3
"""Compares the data sets (*.qor7bdat) under two run directories, paired by their path below
each: the same members, and each pair the same bit for bit apart from the creation and
modification times in the header (bytes 32 to 47). A pair that differs is named with its first
differing row and column, read with the Python client's data set reader. The identifiers a run
makes afresh for the objects it registers, and the paths of its WORK directory, differ from run to
run whatever the pricing does: the ID and PATH columns of a CNTAINER member are left out.

With --way=parts the second directory is that of a run taking each whole project run the long way
round (QOR_RUNPROJECT: parts combined by RESULTS, or a VALUELIB= rerun). Such a run reads every
position back into one run, so what it writes is the whole run's bit for bit; the data sets a
combine or rerun does not write (UNWRITTEN below, each with the page that says so) may be missing
from it, and nothing else.

usage: compare_datasets.py [--way=reprice|parts] DIR_A DIR_B CLIENT_DIR (the build's clients/python)
       compare_datasets.py --ways-not-taken CASE (the ways of NOT_TAKEN the case skips)"""
import os
import struct
import sys

vc = None  # the Python client's data set reader, imported from CLIENT_DIR by main()

TIMES = slice(32, 48)
# Per member name, the columns every run fills afresh (or with its WORK directory's path).
FRESH = {"cntainer.qor7bdat": {"ID", "PATH"}}
# The data sets a run that reads the prices back does not write, with the page that says so.
# Member names in lower case, without their extension.
UNWRITTEN = {
    # Portfolio parts combined by RESULTS: the flows are in the parts' members.
    "parts": {
        "instcfs": "docs/results.md (the INSTCFS members of the parts that priced them)",
    },
    # A VALUELIB= rerun: its data sets replace the whole run's in the whole run's output, and
    # what it does not write stays the whole run's there (QOR_RUNPROJECT in docs/engine-pricing.md).
    "valuelib": {},
}
# The cases (program or scenario) a way cannot take: a later step reads a data set of a run
# taken that way which such a run does not write (UNWRITTEN), so the step itself fails.
NOT_TAKEN = {
    "parts": {
        "cashflow_instcfs": "it prints INSTCFS of a whole run: the parts' members hold it (docs/results.md)",
        "cashflow_combined_instcfs": "it counts the rows of INSTCFS of a whole run (docs/results.md)",
        "cashflow_short_durations": "it prints INSTCFS of a whole run: the parts' members hold it (docs/results.md)",
        "currency_conversion": "it sums the flows of INSTCFS of a whole run against INSTVALS (docs/results.md)",
        "counterparty_bad_pair": "every run of it fails (an unknown mitigation type): the whole run keeps what it "
                                 "wrote before failing (598/4798), the parts leave the combine no prices to read",
        "sensitivity_derivatives": "a run reading prices back has none of the derivatives the methods supply "
                                   "(docs/analyses-derivatives.md)",
    },
    "valuelib": {
        "sensitivity_derivatives": "a run reading prices back has none of the derivatives the methods supply "
                                   "(docs/analyses-derivatives.md)",
        "cross_classified_run": "it reads back the CSV file a run exports beside its output: the rerun exports it "
                                "beside the library it writes its data sets into before they replace the whole run's",
    },
}


def members(root):
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".qor7bdat"):
                path = os.path.join(folder, name)
                found[os.path.relpath(path, root)] = path
    return found


def without_times(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[TIMES] = bytes(TIMES.stop - TIMES.start)
    return bytes(data)


def same_cell(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return struct.pack("<d", a) == struct.pack("<d", b)
    return a == b


def descriptors(path):
    """The header (times cleared) and variable descriptors of a data set."""
    data = without_times(path)
    (nvars,) = struct.unpack_from("<I", data, 28)
    return data[:512 + 384 * nvars]


def first_difference(path_a, path_b, fresh=()):
    """The first difference of two data sets, or None when they differ only in `fresh` columns."""
    try:
        names_a, rows_a = vc.read_dataset(path_a)
        names_b, rows_b = vc.read_dataset(path_b)
    except ValueError as e:
        return str(e)
    if names_a != names_b:
        return "columns %s against %s" % (names_a, names_b)
    if len(rows_a) != len(rows_b):
        return "%d rows against %d" % (len(rows_a), len(rows_b))
    for i, (row_a, row_b) in enumerate(zip(rows_a, rows_b)):
        for name, a, b in zip(names_a, row_a, row_b):
            if name not in fresh and not same_cell(a, b):
                return "row %d, %s: %r against %r" % (i + 1, name, a, b)
    if descriptors(path_a) != descriptors(path_b):
        return "the descriptors or labels"
    return None if fresh else "the record bytes"


def member_name(name):
    return os.path.splitext(os.path.basename(name))[0].lower()


def unwritten(way, name):
    """Why the run of `way` does not write member `name`, or None when it must."""
    return UNWRITTEN.get(way, {}).get(member_name(name))


def ways_not_taken(case):
    """The ways of the long way round that case (a program's or scenario's name) does not take."""
    return sorted(way for way, cases in NOT_TAKEN.items() if case in cases)


def main():
    global vc
    if sys.argv[1:2] == ["--ways-not-taken"]:
        print(" ".join(ways_not_taken(sys.argv[2])))
        return 0
    way = "reprice"
    if sys.argv[1].startswith("--way="):
        way = sys.argv.pop(1)[len("--way="):]
    sys.path.insert(0, sys.argv[3])
    import velmora_client
    vc = velmora_client
    # The long way round is compared once per way of taking it (the directory's name).
    long_way = os.path.basename(os.path.normpath(sys.argv[2])) if way == "parts" else way
    a, b = members(sys.argv[1]), members(sys.argv[2])
    failed = 0
    for name in sorted(set(a) | set(b)):
        if name in a and name not in b and unwritten(long_way, name) is not None:
            continue
        if name not in a or name not in b:
            print("%s: only in %s" % (name, sys.argv[1] if name in a else sys.argv[2]))
            failed = 1
        elif without_times(a[name]) != without_times(b[name]):
            why = first_difference(a[name], b[name], FRESH.get(os.path.basename(name).lower(), ()))
            if why is not None:
                print("%s differs: %s" % (name, why))
                failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
