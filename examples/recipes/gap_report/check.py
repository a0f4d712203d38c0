"""Recomputes the two gap tables from the recipe's inputs, without the engine, and compares them
with what the run wrote to out/. Each flow goes wholly into the first bucket whose cut point
(the run date, then one, two and three years on) is on or after its date (CFDIST=FORWARD); a
flow after the last cut point is in no bucket. Rows: each product's A and L rows and their sum
'ALGap', then the book's ('+'); the swap, which has no flows, has rows of zeros."""
import csv
import datetime
import sys

CUTS = [datetime.date(2025, 1, 1), datetime.date(2026, 1, 1), datetime.date(2027, 1, 1), datetime.date(2028, 1, 1)]
EPOCH = datetime.date(1960, 1, 1)


def bucket(day):
    for j, cut in enumerate(CUTS):
        if day <= cut:
            return j
    return None


def gaps(flow_file):
    table = {}   # (product, ALtype) -> amounts per bucket

    def row(product, al):
        return table.setdefault((product, al), [0.0] * len(CUTS))

    for r in csv.DictReader(open(flow_file)):
        j = bucket(EPOCH + datetime.timedelta(days=int(r["_CFDATE_"])))
        for product in (r["product"], "+"):
            amounts = row(product, r["ALtype"])
            row(product, "ALGap")
            if j is not None:
                amounts[j] += float(r["_CFAMNT_"])
    for r in csv.DictReader(open("swaps.csv")):
        row(r["product"], r["ALtype"])
        row(r["product"], "ALGap")
    for (product, al), amounts in list(table.items()):
        if al != "ALGap":
            total = table[(product, "ALGap")]
            for j, a in enumerate(amounts):
                total[j] += a
    return table


def written(out_file):
    table = {}
    for r in csv.DictReader(open(out_file)):
        table.setdefault((r["product"], r["ALtype"]), []).append((float(r["BucketAmt"]), float(r["CumBucketAmt"])))
    return table


def main():
    failed = 0
    for flows, out in (("maturity_flows.csv", "out/maturity_gaps.csv"), ("repricing_flows.csv", "out/repricing_gaps.csv")):
        want, got = gaps(flows), written(out)
        if sorted(want) != sorted(got):
            print("%s: rows %s, expected %s" % (out, sorted(got), sorted(want)))
            failed = 1
            continue
        for key, amounts in want.items():
            cumulative, running = [], 0.0
            for a in amounts:
                running += a
                cumulative.append(running)
            if [g for g in got[key]] != list(zip(amounts, cumulative)):
                print("%s %s: %s, expected %s" % (out, key, got[key], list(zip(amounts, cumulative))))
                failed = 1
    print("gaps match" if not failed else "gaps differ")
    return failed


if __name__ == "__main__":
    sys.exit(main())
