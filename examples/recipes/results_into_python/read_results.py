#!/usr/bin/env python3
"""Reads the recipe's CSV files with the standard library: the summary with csv (the whole book's
row has desk "+"), the position values into sqlite3, queried there. pandas reads the same files
with pd.read_csv("out/summary.csv", parse_dates=["BaseDate"])."""
import csv
import datetime
import sqlite3

for row in csv.DictReader(open("out/summary.csv", newline="")):
    desk = "(whole book)" if row["desk"] == "+" else row["desk"]
    day = datetime.date.fromisoformat(row["BaseDate"])
    print("summary  %-13s %s  MtM %.2f  positions %s" % (desk, day.isoformat(), float(row["MtM"]), row["NInst"]))

rows = csv.reader(open("out/instvals.csv", newline=""))
head = next(rows)
db = sqlite3.connect(":memory:")
db.execute("CREATE TABLE instvals (%s)" % ", ".join('"%s" NUMERIC' % c for c in head))
db.executemany("INSERT INTO instvals VALUES (%s)" % ",".join("?" * len(head)),
               ([v or None for v in r] for r in rows))
for inst, day, value in db.execute('SELECT InstID, BaseDate, "Value" FROM instvals ORDER BY "Value" DESC'):
    print("sqlite3  %-13s %s  value %.2f" % (inst, day, value))
long_value, short_value = db.execute(
    'SELECT SUM(CASE WHEN "Value" > 0 THEN "Value" END), SUM(CASE WHEN "Value" < 0 THEN "Value" END) FROM instvals').fetchone()
print("sqlite3  long %.2f  short %.2f" % (long_value, short_value))
