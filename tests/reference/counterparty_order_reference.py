#!/usr/bin/env python3
"""Runs tests/e2e/counterparty_order.qor through qor in a fresh directory and checks that a cell's
exposure does not depend on where a position without value sits in the book:

- by hand, in the base case of both orders (netting on, value V = notional (x1 - strike) at
  x1 = 1; a deal's exposure max(V, 0), its signed exposure max(V, 0) + min(V, 0) = V; a netting
  set's exposure max(sum of signed exposures, 0); E2 has no notional, so no value: it counts in
  NInst and NMissing and nowhere else):
  A (A1 +100, A2 -150 in NA1): Exposure max(-50, 0) = 0, ExpNoNet 100, MtM -50;
  E (E1 +13.5; E2 none, in NE1): Exposure 13.5, ExpNoNet 13.5, MtM 13.5, NInst 2, NMissing 1;
  B (B1 +60, no set): 60, 60, 60; total: Exposure 73.5, ExpNoNet 173.5, MtM 23.5;
- every column of every row of SUMMARY, SIMSTAT and SIMDENS is the same in the two orders (to
  1e-12 relative: only the order in which the engine adds may differ), a missing value where
  the other has one.

Usage: counterparty_order_reference.py QOR E2E_DIR"""
import os
import sys

from reference_check import check, checked_run, close, csv_rows

# Cell (counterparty, netting set; "+" a total) -> (MtM, Exposure, ExpNoNet, NInst, NMissing). The
# cross-classification nests the netting set in the counterparty: the run writes each counterparty,
# each netting set over the counterparties, and the total.
BY_HAND = {
    ("A", "+"): (-50.0, 0.0, 100.0, 2, 0), ("E", "+"): (13.5, 13.5, 13.5, 2, 1),
    ("B", "+"): (60.0, 60.0, 60.0, 1, 0),
    ("+", "NA1"): (-50.0, 0.0, 100.0, 2, 0), ("+", "NE1"): (13.5, 13.5, 13.5, 2, 1),
    ("+", ""): (60.0, 60.0, 60.0, 1, 0), ("+", "+"): (23.5, 73.5, 173.5, 5, 1),
}


def key_of(row):
    def clean(text):
        text = (text or "").strip()
        return "+" if text.startswith("+") else text
    return clean(row.get("CounterpartyID")), clean(row.get("NettingSetID"))


def number(text):
    text = (text or "").strip()
    if text in ("", "."):
        return None
    try:
        return float(text)
    except ValueError:
        return text


def same(a, b):
    if a is None or b is None or isinstance(a, str) or isinstance(b, str):
        return a == b
    return close(a, b, 1e-12)


def checks(code, work):
    # A run with a position without value ends with code 1 (598/2732), its results written.
    check(code == 1, f"the program ran to its end, its runs with code 1 (exit code {code})")
    scratch = os.path.join(work, "data", "scratch")
    for order in ("given", "back"):
        rows = csv_rows(os.path.join(scratch, f"{order}_summary.csv"))
        cells = {key_of(r): r for r in rows}
        check(sorted(cells) == sorted(BY_HAND) and len(rows) == len(cells),
              f"{order}: one summary row for each cell ({len(rows)} rows: {sorted(cells)})")
        for key, want in BY_HAND.items():
            row = cells.get(key)
            if row is None:
                continue
            got = tuple(number(row[k]) for k in ("MtM", "Exposure", "ExpNoNet", "NInst", "NMissing"))
            check(all(g is not None and close(g, w, 1e-12) for g, w in zip(got, want)),
                  f"{order} {key}: MtM, Exposure, ExpNoNet, NInst, NMissing {got}, by hand {want}")
    for name in ("summary", "simstat", "simdens"):
        given = csv_rows(os.path.join(scratch, f"given_{name}.csv"))
        back = csv_rows(os.path.join(scratch, f"back_{name}.csv"))
        check(len(given) == len(back) and len(given) > 0, f"{name}: {len(given)} rows in the given order, {len(back)} reversed")
        differ = []
        for i, (a, b) in enumerate(zip(given, back)):
            for column in a:
                if not same(number(a[column]), number(b.get(column))):
                    differ.append(f"row {i + 1} {key_of(a)} {column}: {a[column]} given, {b.get(column)} reversed")
        check(not differ, f"{name}: every cell the same in both orders" + (f" ({len(differ)} differ; {differ[:3]})" if differ else ""))


if __name__ == "__main__":
    sys.exit(checked_run(sys.argv[1], sys.argv[2], "counterparty_order.qor", checks))
