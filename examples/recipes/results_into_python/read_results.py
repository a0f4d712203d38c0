#!/usr/bin/env python3
"""Reads the recipe's CSV files with the standard library: the summary with csv (the total row's
desk is empty), the position values into sqlite3 and summed by desk there. pandas reads the same
files with pd.read_csv("out/summary.csv", parse_dates=["BaseDate"])."""
import csv
import datetime
import sqlite3

for row in csv.DictReader(open("out/summary.csv", newline="")):
    desk = row["desk"] or "(whole book)"
    day = datetime.date.fromisoformat(row["BaseDate"])
    print("summary  %-13s %s  MtM %.2f  positions %s" % (desk, day.isoformat(), float(row["MtM"]), row["NInst"]))

rows = csv.reader(open("out/instvals.csv", newline=""))
head = next(rows)
db = sqlite3.connect(":memory:")
db.execute("CREATE TABLE instvals (%s)" % ", ".join('"%s" NUMERIC' % c for c in head))
db.executemany("INSERT INTO instvals VALUES (%s)" % ",".join("?" * len(head)),
               ([v or None for v in r] for r in rows))
for desk, value, count in db.execute(
        'SELECT desk, SUM("Value"), COUNT(*) FROM instvals GROUP BY desk ORDER BY desk'):
    print("sqlite3  %-13s value %.2f  positions %d" % (desk, value, count))
